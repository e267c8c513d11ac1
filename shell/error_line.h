#pragma once
// The one line a program writes to standard error for a fault, made safe for the terminal that shows
// it: the message may carry what the user typed or the environment held (an option's value, a file
// name, a window id), and a control byte in it would be acted on by the terminal instead of shown.
#include <string>
#include <string_view>

namespace wj {

// The message with every byte a terminal could act on written as \xNN: the C0 controls and DEL, the C1
// controls (as bytes and as UTF-8), and any byte that is not part of well-formed UTF-8. Everything else,
// other scripts included, stays as it is.
std::string printable_text(std::string_view message);

// "program: message" and a newline on standard error, the message made printable.
void write_error_line(const char* program, std::string_view message);

}  // namespace wj
