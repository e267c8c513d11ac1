/*
 * Checks how the screensaver's arguments become an Options value and how mixed_seed separates runs
 * started in the same second. Accepted lists are parsed and their fields compared; refused lists
 * go through error_of, which turns the UsageError into text so that the wording itself is tested.
 * The seed test skips the parser and calls mixed_seed directly with a fixed second and varied
 * windows and process ids.
 */
#include "shell/saver_options.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace wj::saver {
namespace {

// Returns "(accepted)" when nothing is thrown, so a bad list that gets through shows up as a
// readable mismatch. Exceptions of other types are not caught here.
std::string error_of(const std::vector<std::string>& args) {
  try {
    parse_options(args);
  } catch (const UsageError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(SaverOptions, Defaults) {
  const Options o = parse_options({});
  EXPECT_EQ(o.cycle_seconds, 20);
  EXPECT_EQ(o.palette_seconds, 30);
  EXPECT_FALSE(o.screen);
  EXPECT_FALSE(o.rate);
  EXPECT_FALSE(o.seed);
  EXPECT_FALSE(o.root);
  EXPECT_FALSE(o.window_id);
}

TEST(SaverOptions, ValuesInEverySpelling) {
  // Mixes one and two dashes, and values after = or in the next argument. Several numbers sit on
  // their limits (0, 86400, screen 7, seed 4294967295), so a limit off by one would refuse them.
  const Options o = parse_options({"--cycle", "0", "--palette=86400", "-screen", "7", "-rate=0", "--seed",
                                   "4294967295", "-root", "--window-id", "0x1e00003"});
  EXPECT_EQ(o.cycle_seconds, 0);
  EXPECT_EQ(o.palette_seconds, 86400);
  EXPECT_EQ(o.screen, 7);
  EXPECT_EQ(o.rate, 0);
  EXPECT_EQ(o.seed, 4294967295u);
  EXPECT_TRUE(o.root);
  EXPECT_EQ(o.window_id, 0x1e00003u);
  // 31457283 is 0x1e00003 in decimal: both notations must give the same id.
  EXPECT_EQ(parse_options({"-window-id", "31457283"}).window_id, 31457283u);
  EXPECT_EQ(parse_options({"--window-id=0XFFFFFFFF"}).window_id, 0xFFFFFFFFu);
  EXPECT_TRUE(parse_options({"--help"}).help);
  EXPECT_TRUE(parse_options({"-version"}).version);
  EXPECT_TRUE(parse_options({"-terminal", "--cycle", "5"}).terminal);
  EXPECT_FALSE(parse_options({}).terminal);
}

TEST(SaverOptions, BadInputNamesTheFault) {
  // Numbers just outside a limit (-1, 86401, 8, 10001, 4294967296) must be refused, not clamped or
  // wrapped. 7x must not be read as 7, nor 12ab as hex without its 0x.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--"}, "unexpected argument '--'"},
      {{"--cycle"}, "--cycle needs a value"},
      {{"--cycle", "-1"}, "--cycle: '-1' is not a whole number from 0 to 86400"},
      {{"--palette", "86401"}, "--palette: '86401' is not a whole number from 0 to 86400"},
      {{"--screen", "8"}, "--screen: '8' is not a whole number from 0 to 7"},
      {{"--rate", "10001"}, "--rate: '10001' is not a whole number from 0 to 10000"},
      {{"--rate", "7x"}, "--rate: '7x' is not a whole number from 0 to 10000"},
      {{"--seed", "4294967296"}, "--seed: '4294967296' is not a whole number from 0 to 4294967295"},
      {{"--root=1"}, "--root takes no value"},
      {{"--terminal=yes"}, "--terminal takes no value"},
      {{"--terminal", "--root"}, "--terminal draws in the terminal, not in the window of --root"},
      {{"--window-id", "7", "--terminal"}, "--terminal draws in the terminal, not in the window of --window-id"},
      {{"--window-id", "0"}, "--window-id: '0' is not a window id (1..4294967295, decimal or 0x hex)"},
      {{"--window-id", "0x"}, "--window-id: '0x' is not a window id (1..4294967295, decimal or 0x hex)"},
      {{"--window-id", "0x100000000"},
       "--window-id: '0x100000000' is not a window id (1..4294967295, decimal or 0x hex)"},
      {{"--window-id", "12ab"}, "--window-id: '12ab' is not a window id (1..4294967295, decimal or 0x hex)"},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(error_of(args), message) << args[0];
}

// Modules a daemon starts on several screens in the same second differ only in their window and
// their process id; the random draw takes the low 16 bits of the seed.
TEST(MixedSeed, EachScreenAndProcessItsOwnRunAndTheSameInputsTheSameRun) {
  constexpr std::uint32_t second = 1'800'000'000u;
  EXPECT_EQ(mixed_seed(second, 0x1e00003, 4242), mixed_seed(second, 0x1e00003, 4242));
  std::set<std::uint32_t> low_bits;
  int runs = 0;
  // Neighbouring windows and process ids are the hard case: with a plain sum, 0x1e00003 + 1001 and
  // 0x1e00004 + 1000 would collide.
  for (const std::uint32_t window : {0u, 0x1e00003u, 0x1e00004u, 0x2200003u}) {
    for (std::uint32_t process = 1000; process < 1032; ++process) {
      // Seeds that differ only above bit 15 count as the same run here.
      low_bits.insert(mixed_seed(second, window, process) & 0xFFFFu);
      ++runs;
    }
  }
  // 128 draws of 65536 values: a repeat is unlikely (about one chance in eight), two are far less.
  EXPECT_GE(low_bits.size(), static_cast<std::size_t>(runs - 1));
  // A restart one second later, with window and process id unchanged, must draw differently too.
  EXPECT_NE(mixed_seed(second, 0, 1000) & 0xFFFFu, mixed_seed(second + 1, 0, 1000) & 0xFFFFu);
}

}  // namespace
}  // namespace wj::saver
