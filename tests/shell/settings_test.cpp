/*
 * Feeds made-up settings to read_settings and checks either the Settings it returns or the
 * SettingError it throws. Each case is a small map of names to values, which the read helper turns
 * into the lookup function that read_settings asks for, so the process environment needs no
 * changes. Good values are compared by field; bad ones run in try blocks that report a failure
 * when nothing is thrown and otherwise inspect the message.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace wj {
namespace {

// A name missing from the map gives a null pointer, standing for an unset variable; an empty value
// gives a pointer to an empty string. The pointers refer into the map, which outlives the call.
Settings read(const std::map<std::string, std::string>& values) {
  return read_settings([&](const char* name) -> const char* {
    const auto it = values.find(name);
    return it == values.end() ? nullptr : it->second.c_str();
  });
}

TEST(Settings, DefaultsWhenUnsetOrEmpty) {
  for (const auto& env : {std::map<std::string, std::string>{},
                          {{"WOBBLEJAR_OUTPUT", ""}, {"WOBBLEJAR_RATE", ""}, {"WOBBLEJAR_FULLSCREEN", ""}}}) {
    const Settings settings = read(env);
    EXPECT_EQ(settings.output, OutputChoice::automatic);
    EXPECT_EQ(settings.rate, 70);
    EXPECT_FALSE(settings.fullscreen);
  }
}

TEST(Settings, AcceptedValues) {
  EXPECT_EQ(read({{"WOBBLEJAR_OUTPUT", "window"}}).output, OutputChoice::window);
  EXPECT_EQ(read({{"WOBBLEJAR_OUTPUT", "terminal"}}).output, OutputChoice::terminal);
  EXPECT_EQ(read({{"WOBBLEJAR_RATE", "0"}}).rate, 0);
  EXPECT_EQ(read({{"WOBBLEJAR_RATE", "10000"}}).rate, 10000);
  EXPECT_TRUE(read({{"WOBBLEJAR_FULLSCREEN", "1"}}).fullscreen);
  EXPECT_FALSE(read({{"WOBBLEJAR_FULLSCREEN", "0"}}).fullscreen);
}

TEST(Settings, RendererIsAutomaticUnlessForced) {
  EXPECT_EQ(read({}).renderer, RendererChoice::automatic);
  EXPECT_EQ(read({{"WOBBLEJAR_RENDERER", ""}}).renderer, RendererChoice::automatic);
  EXPECT_EQ(read({{"WOBBLEJAR_RENDERER", "auto"}}).renderer, RendererChoice::automatic);
  EXPECT_EQ(read({{"WOBBLEJAR_RENDERER", "software"}}).renderer, RendererChoice::software);
  EXPECT_EQ(read({{"WOBBLEJAR_RENDERER", "gpu"}}).renderer, RendererChoice::gpu);
  for (const char* bad : {"GPU", "opengl", "hardware"}) {
    try {
      // If this returns, ADD_FAILURE records the failure without ending the test, so the remaining
      // words are still tried. Case matters: GPU is refused, gpu accepted.
      read({{"WOBBLEJAR_RENDERER", bad}});
      ADD_FAILURE() << bad << " was accepted";
    } catch (const SettingError& e) {
      EXPECT_NE(std::string(e.what()).find("auto, software, gpu"), std::string::npos) << e.what();
    }
  }
}

TEST(Settings, TerminalGraphicsAndSeed) {
  EXPECT_EQ(read({}).terminal_graphics, GraphicsChoice::automatic);
  EXPECT_EQ(read({{"WOBBLEJAR_TERMINAL_GRAPHICS", "auto"}}).terminal_graphics, GraphicsChoice::automatic);
  EXPECT_EQ(read({{"WOBBLEJAR_TERMINAL_GRAPHICS", "cells"}}).terminal_graphics, GraphicsChoice::cells);
  EXPECT_EQ(read({{"WOBBLEJAR_TERMINAL_GRAPHICS", "kitty"}}).terminal_graphics, GraphicsChoice::kitty);
  EXPECT_EQ(read({{"WOBBLEJAR_TERMINAL_GRAPHICS", "sixel"}}).terminal_graphics, GraphicsChoice::sixel);
  EXPECT_FALSE(read({}).seed.has_value());
  EXPECT_FALSE(read({{"WOBBLEJAR_SEED", ""}}).seed.has_value());
  // An empty optional equals no number, so this also tells a seed of 0 from no seed.
  EXPECT_EQ(read({{"WOBBLEJAR_SEED", "0"}}).seed, 0u);
  EXPECT_EQ(read({{"WOBBLEJAR_SEED", "1234"}}).seed, 1234u);
  EXPECT_EQ(read({{"WOBBLEJAR_SEED", "4294967295"}}).seed, 4294967295u);
}

TEST(Settings, BadValuesNameTheSettingAndWhatItAccepts) {
  // Numbers are tried just outside their limits: 10001 and -1 for the rate, 4294967296 for the
  // seed, one past the largest 32-bit value. The rate -0 is refused although it equals 0.
  const struct {
    const char* name;
    const char* value;
    const char* accepted;
  } cases[] = {
      {"WOBBLEJAR_OUTPUT", "screen", "window, terminal"}, {"WOBBLEJAR_OUTPUT", "Window", "window, terminal"},
      {"WOBBLEJAR_RATE", "10001", "0..10000"},            {"WOBBLEJAR_RATE", "-1", "0..10000"},
      {"WOBBLEJAR_RATE", "-0", "0..10000"},               {"WOBBLEJAR_RATE", " 70", "0..10000"},
      {"WOBBLEJAR_RATE", "70fps", "0..10000"},            {"WOBBLEJAR_RATE", "99999999999", "0..10000"},
      {"WOBBLEJAR_FULLSCREEN", "yes", "0, 1"},
      {"WOBBLEJAR_TERMINAL_GRAPHICS", "pixels", "auto, cells, kitty, sixel, iterm"},
      {"WOBBLEJAR_TERMINAL_GRAPHICS", "Kitty", "auto, cells, kitty, sixel, iterm"},
      {"WOBBLEJAR_SEED", "4294967296", "0..4294967295"}, {"WOBBLEJAR_SEED", "-1", "0..4294967295"},
      {"WOBBLEJAR_SEED", "12ab", "0..4294967295"},       {"WOBBLEJAR_SEED", "+5", "0..4294967295"},
  };
  for (const auto& c : cases) {
    try {
      read({{c.name, c.value}});
      ADD_FAILURE() << c.name << "=" << c.value << " was accepted";
    } catch (const SettingError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.name), std::string::npos) << message;
      // A plain search works because these values are short and hold nothing the message would
      // escape.
      EXPECT_NE(message.find(c.value), std::string::npos) << message;
      EXPECT_NE(message.find(c.accepted), std::string::npos) << message;
    }
  }
}

// The cut counts bytes before escaping: 40 nines appear whole, 41 become 40 and three dots, and
// 100000 ESC bytes become 40 escapes of four characters, then the dots. Quotes and backslashes are
// escaped too, so neither can be mistaken for the message's own.
TEST(Settings, ABadValueIsShownEscapedAndCut) {
  const struct {
    std::string value;
    std::string shown;  // between the quotes of the error line
  } cases[] = {
      {"\x1B]0;owned\x07\x1B[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
      {"a\nb\rc\x7F", "a\\x0ab\\x0dc\\x7f"},
      {"it's \\", "it\\x27s \\x5c"},
      {"caf\xC3\xA9", "caf\\xc3\\xa9"},
      {std::string(40, '9'), std::string(40, '9')},
      {std::string(41, '9'), std::string(40, '9') + "..."},
      {std::string(100000, '\x1B'), [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "\\x1b";
         return s + "...";
       }()},
  };
  for (const auto& c : cases) {
    try {
      read({{"WOBBLEJAR_RATE", c.value}});
      ADD_FAILURE() << c.shown << " was accepted";
    } catch (const SettingError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message, "WOBBLEJAR_RATE='" + c.shown + "' is not valid; accepted values: 0..10000");
      for (const char ch : message) {
        // Where char is signed, 0xC3 would be -61; the cast makes it 195, and int{byte} prints it
        // as a number.
        const auto byte = static_cast<unsigned char>(ch);
        EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << "byte " << int{byte} << " in " << c.shown;
      }
    }
  }
}

}  // namespace
}  // namespace wj
