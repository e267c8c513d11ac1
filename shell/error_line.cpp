#include "shell/error_line.h"

#include <cstdio>

namespace wj {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The lead bytes of UTF-8 sequences longer than one byte, and the smallest code point each length may
// carry (a smaller one in a longer form is overlong, not well-formed).
struct SequenceForm {
  unsigned char first_lead, last_lead;
  std::size_t length;
  unsigned int lowest;
};
constexpr SequenceForm sequence_forms[] = {
    {0xC2, 0xDF, 2, 0x80},     //
    {0xE0, 0xEF, 3, 0x800},    //
    {0xF0, 0xF4, 4, 0x10000},  //
};

// The length of the well-formed UTF-8 sequence at text[at] (2 to 4), or 0 when there is none or it
// encodes a C1 control.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  for (const SequenceForm& form : sequence_forms) {
    if (lead < form.first_lead || lead > form.last_lead) continue;
    if (at + form.length > text.size()) return 0;
    unsigned int code_point = lead & (0x7F >> form.length);
    for (std::size_t i = 1; i < form.length; ++i) {
      const auto byte = static_cast<unsigned char>(text[at + i]);
      if (!is_continuation(byte)) return 0;
      code_point = code_point << 6 | (byte & 0x3F);
    }
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    const bool c1_control = code_point <= 0x9F;
    if (code_point < form.lowest || code_point > 0x10FFFF || surrogate || c1_control) return 0;
    return form.length;
  }
  return 0;
}

void append_escaped(std::string& out, unsigned char byte) {
  constexpr char hex[] = "0123456789abcdef";
  out += "\\x";
  out += hex[byte >> 4];
  out += hex[byte & 15];
}

}  // namespace

std::string printable_text(std::string_view message) {
  std::string shown;
  shown.reserve(message.size());
  for (std::size_t at = 0; at < message.size();) {
    const auto byte = static_cast<unsigned char>(message[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += static_cast<char>(byte);
      ++at;
    } else if (const std::size_t length = byte >= 0x80 ? utf8_sequence_length(message, at) : 0; length > 0) {
      shown.append(message.substr(at, length));
      at += length;
    } else {
      append_escaped(shown, byte);
      ++at;
    }
  }
  return shown;
}

void write_error_line(const char* program, std::string_view message) {
  std::fprintf(stderr, "%s: %s\n", program, printable_text(message).c_str());
}

}  // namespace wj
