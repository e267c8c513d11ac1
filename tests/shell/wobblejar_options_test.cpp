// wobblejar's command line: what each argument list asks for, the help text's shape, and the
// program's answers as a person sees them (statuses, the lines on each stream).
#include "shell/wobblejar_options.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/settings.h"

namespace wj {
namespace {

TEST(WobblejarArguments, EachListAsksForOneThing) {
  struct Case {
    // The list leaves out the program's own name, so its first entry is already a user's argument.
    std::vector<std::string> arguments;
    WobblejarRequest request;
  };
  const Case cases[] = {
      {{}, WobblejarRequest::run},
      {{"anything", "at all"}, WobblejarRequest::run},  // not options: ignored, as always
      {{"--help"}, WobblejarRequest::help},
      {{"--version"}, WobblejarRequest::version},
      {{"--version", "--help"}, WobblejarRequest::version},  // the first decides
      {{"word", "--help"}, WobblejarRequest::help},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_wobblejar_arguments(c.arguments), c.request) << c.arguments.size();
}

TEST(WobblejarArguments, AnyOtherOptionIsBadInput) {
  // The whole list is checked before the first option decides: --help followed by --bogus still
  // throws. A lone dash counts as an option too.
  const std::vector<std::vector<std::string>> bad = {
      {"-h"}, {"--fullscreen"}, {"-"}, {"--"}, {"--help=yes"}, {"--help", "--bogus"}, {"--bogus", "--help"}};
  for (const auto& arguments : bad) EXPECT_THROW(parse_wobblejar_arguments(arguments), UsageError) << arguments[0];
}

TEST(WobblejarUsage, OneScreenfulNamingEverySetting) {
  const std::string text = wobblejar_usage_text();
  std::istringstream lines(text);
  int count = 0;
  // At most 79 columns and 24 lines, so the text fits an 80 by 24 terminal without wrapping.
  for (std::string line; std::getline(lines, line); ++count) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_LE(count, 24);
  for (const SettingInfo& setting : setting_table()) {
    // The two spaces before and one after make the name match as a whole entry, not as the start
    // of a longer name.
    EXPECT_NE(text.find(std::string("  ") + setting.name + " "), std::string::npos) << setting.name;
  }
  for (const char* part : {"SPACE", "Exit status", "window", "terminal"}) EXPECT_NE(text.find(part), std::string::npos);
}

// The program itself, run with its standard output and error read back.
struct Answer {
  // The exit status, or -1 when the shell did not exit normally.
  int status;
  std::string out, err;
};

// The arguments go into a shell command unquoted, so a caller must quote them itself and may use
// shell substitutions. With out_redirect given, the output goes there and Answer::out stays empty.
Answer run_wobblejar(const std::string& arguments, const std::string& out_redirect = "") {
  const std::string dir = ::testing::TempDir();
  // Named for this process: CTest runs this file's tests at once, each in its own process.
  const std::string stem = dir + "/wobblejar-options-" + std::to_string(::getpid());
  const std::string err_file = stem + ".err", out_file = stem + ".out";
  // Removing both display variables and reading from /dev/null leaves the program no display and
  // no terminal input, whatever the machine running the tests has.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(WJ_BUILD_DIR) + "/wobblejar " +
                              arguments + " < /dev/null 2> " + err_file + " > " +
                              (out_redirect.empty() ? out_file : out_redirect);
  const int raw = std::system(command.c_str());
  // A file that cannot be opened reads as empty text.
  auto slurp = [](const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      std::array<char, 4096> buffer{};
      for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) text.append(buffer.data(), n);
      std::fclose(f);
    }
    return text;
  };
  Answer answer{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out_redirect.empty() ? slurp(out_file) : "", slurp(err_file)};
  std::remove(err_file.c_str());
  std::remove(out_file.c_str());
  return answer;
}

TEST(WobblejarProgram, AnswersHelpVersionAndBadOptionsWithoutStarting) {
  const Answer help = run_wobblejar("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, wobblejar_usage_text());
  EXPECT_EQ(help.err, "");

  const Answer version = run_wobblejar("--version");
  EXPECT_EQ(version.status, 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(version.out.rfind("wobblejar ", 0), 0u);
  EXPECT_EQ(version.out.back(), '\n');

  const Answer bad = run_wobblejar("--fullscreen");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "wobblejar: unknown option '--fullscreen'\nTry 'wobblejar --help' for more information.\n");
  // The shell's printf turns \033 into a real ESC byte. The dash is passed as the %s argument so
  // that the format itself does not begin with one, and the outer double quotes keep the result a
  // single argument.
  const Answer escape = run_wobblejar("\"$(printf '%s\\033[31mX' -)\"");  // ESC, then [31mX
  EXPECT_EQ(escape.status, 2);
  EXPECT_EQ(escape.err.rfind("wobblejar: unknown option '-\\x1b[31mX'\n", 0), 0u) << escape.err;

  // On Linux, writes to /dev/full fail as if the disk were full, so even --help must end with
  // status 1, apart from the 2 given for bad options.
  const Answer full = run_wobblejar("--help", "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("cannot write"), std::string::npos) << full.err;
}

TEST(WobblejarProgram, NowhereToShowNamesWhatWasTried) {
  // No arguments asks for a normal run. Standard input is /dev/null and standard output a file, so
  // the terminal is ruled out as well as the display, and the program ends with an error instead
  // of animating.
  const Answer nowhere = run_wobblejar("");
  EXPECT_EQ(nowhere.status, 2);
  EXPECT_EQ(nowhere.err,
            "wobblejar: nowhere to show the animation: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is "
            "set), and standard input and output are not a terminal\n");
}

}  // namespace
}  // namespace wj
