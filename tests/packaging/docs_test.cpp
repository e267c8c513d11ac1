// The manual pages and the README name exactly the settings and recorder and screensaver options the programs have:
// a setting or option added, renamed or dropped in the code must show in the documentation too.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "shell/record_options.h"
#include "shell/saver_options.h"
#include "shell/settings.h"

namespace {

std::string read_text(const std::string& relative_path) {
  std::ifstream in(std::string(WJ_SOURCE_DIR) + "/" + relative_path);
  EXPECT_TRUE(in) << relative_path << " cannot be read";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of one section of a manual page, from its .SH line to the next.
std::string manual_section(const std::string& page, const std::string& title) {
  const std::string head = "\n.SH " + title + "\n";
  const std::size_t start = page.find(head);
  if (start == std::string::npos) return "";
  const std::size_t end = page.find("\n.SH ", start + head.size());
  return page.substr(start + head.size(), end == std::string::npos ? std::string::npos : end - start - head.size());
}

std::set<std::string> find_all(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.insert((*it)[1]);
  return found;
}

std::set<std::string> setting_names() {
  std::set<std::string> names;
  for (const wj::SettingInfo& info : wj::setting_table()) names.insert(info.name);
  return names;
}

std::set<std::string> recorder_options() {  // "seed", "passes", ... as the usage text lists them
  return find_all(wj::record::usage_text, std::regex(R"(\n  --([a-z]+))"));
}

std::set<std::string> saver_options() {  // "root", "window-id", ... as the usage text lists them
  return find_all(wj::saver::usage_text, std::regex(R"(\n  --([a-z-]+))"));
}

const std::regex setting_pattern(R"((WOBBLEJAR_[A-Z_]+))");

TEST(Documentation, ManualPageDescribesEverySettingAndNoOther) {
  const std::string environment = manual_section(read_text("docs/wobblejar.6"), "ENVIRONMENT");
  ASSERT_FALSE(environment.empty()) << "wobblejar.6 has no ENVIRONMENT section";
  EXPECT_EQ(find_all(environment, std::regex(R"(\n\.TP\n\.B (WOBBLEJAR_[A-Z_]+)\n)")), setting_names());
  EXPECT_EQ(find_all(read_text("docs/wobblejar.6"), setting_pattern), setting_names());
}

TEST(Documentation, ReadmeNamesEverySettingAndNoOther) {
  const std::string readme = read_text("README.md");
  EXPECT_EQ(find_all(readme, std::regex(R"(\n\| `(WOBBLEJAR_[A-Z_]+)`)")), setting_names()) << "the table of settings";
  // Elsewhere too, every name is a setting, unless it is a CMake cache entry given with -D.
  EXPECT_EQ(find_all(readme, std::regex(R"((?:^|[^D])(WOBBLEJAR_[A-Z_]+))")), setting_names());
}

TEST(Documentation, ManualPageDescribesEveryRecorderOptionAndNoOther) {
  const std::string page = read_text("docs/wobblejar-record.6");
  const std::string options = manual_section(page, "OPTIONS");
  ASSERT_FALSE(options.empty()) << "wobblejar-record.6 has no OPTIONS section";
  ASSERT_GE(recorder_options().size(), 8u) << "the usage text lists fewer options than expected";
  EXPECT_EQ(find_all(options, std::regex(R"(\n\.TP\n\.BI? \\-\\-([a-z]+))")), recorder_options());
  EXPECT_EQ(find_all(page, std::regex(R"(\\-\\-([a-z]+))")), recorder_options());
}

TEST(Documentation, ReadmeDescribesEveryRecorderOptionAndUsesNoOther) {
  const std::string readme = read_text("README.md");
  EXPECT_EQ(find_all(readme, std::regex(R"(\| `--([a-z]+))")), recorder_options()) << "the table of options";
  // Every example command line uses options the recorder has.
  std::istringstream lines(readme);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("wobblejar-record ") == std::string::npos) continue;
    for (const std::string& option : find_all(line, std::regex(R"( --([a-z]+))"))) {
      EXPECT_TRUE(recorder_options().count(option)) << "README.md uses --" << option << ": " << line;
    }
  }
}

TEST(Documentation, ManualPageDescribesEveryScreensaverOptionAndNoOther) {
  const std::string page = read_text("docs/wobblejar-saver.6");
  const std::string options = manual_section(page, "OPTIONS");
  ASSERT_FALSE(options.empty()) << "wobblejar-saver.6 has no OPTIONS section";
  ASSERT_GE(saver_options().size(), 9u) << "the usage text lists fewer options than expected";
  // In the page a dash inside a name is written \-, as the one before it.
  auto unescaped = [](const std::set<std::string>& names) {
    std::set<std::string> out;
    for (const std::string& name : names) out.insert(std::regex_replace(name, std::regex(R"(\\-)"), "-"));
    return out;
  };
  const std::regex option_name(R"(\\-\\-([a-z]+(?:\\-[a-z]+)*))");
  EXPECT_EQ(unescaped(find_all(options, std::regex(R"(\n\.TP\n\.BI? \\-\\-([a-z]+(?:\\-[a-z]+)*))"))), saver_options());
  EXPECT_EQ(unescaped(find_all(page, option_name)), saver_options());
}

TEST(Documentation, ReadmeUsesOnlyTheScreensaversOptions) {
  std::istringstream lines(read_text("README.md"));
  int examples = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("wobblejar-saver ") == std::string::npos) continue;
    for (const std::string& option : find_all(line, std::regex(R"( --([a-z-]+))"))) {
      ++examples;
      EXPECT_TRUE(saver_options().count(option)) << "README.md uses --" << option << ": " << line;
    }
  }
  EXPECT_GT(examples, 0) << "README.md shows no wobblejar-saver command line";
}

}  // namespace
