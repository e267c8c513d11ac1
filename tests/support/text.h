#pragma once
// Small readers for tests: a row of the emulated text screen, and a whole file.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "display/display.h"

namespace wj::test {

// Row 0..24 of the text screen, without its trailing blanks.
inline std::string text_row(int row) {
  const auto& cells = the_display.text.cells;
  std::string line(cells.begin() + row * TextScreen::columns, cells.begin() + (row + 1) * TextScreen::columns);
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace wj::test
