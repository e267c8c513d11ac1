// The recorder's --keys parser against the table of keys lists the page's parser is held to as well
// (tests/shell/key_lists.txt; tests/web/module_test.cjs reads it for the page), so that one list
// means the same keys, or the same fault, in both.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/record_options.h"

namespace wj::record {
namespace {

struct ListCase {
  std::string list, expected;  // expected: PASS:BYTE in hex, space-separated, or ! and the fault
};

std::vector<ListCase> read_table() {
  std::ifstream file(WJ_SOURCE_DIR "/tests/shell/key_lists.txt");
  std::vector<ListCase> cases;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    cases.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return cases;
}

std::string keys_given(const std::vector<KeyPress>& keys) {
  std::string text;
  for (const KeyPress& key : keys) {
    char item[32];
    std::snprintf(item, sizeof item, "%s%ld:%02x", text.empty() ? "" : " ", key.pass, key.byte);
    text += item;
  }
  return text;
}

TEST(KeyListTable, TheRecorderTakesEachListAsTheTableSays) {
  const std::vector<ListCase> cases = read_table();
  ASSERT_GT(cases.size(), 10u);
  for (const ListCase& c : cases) {
    std::string got;
    try {
      got = keys_given(parse_key_list(c.list));
    } catch (const UsageError& e) {
      const std::string message = e.what();
      got = "! " + (message.rfind("--keys: ", 0) == 0 ? message.substr(8) : message);
    }
    EXPECT_EQ(got, c.expected) << "--keys '" << c.list << "'";
  }
}

}  // namespace
}  // namespace wj::record
