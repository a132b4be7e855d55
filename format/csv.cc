#include "format/csv.h"

namespace oska::csv {

std::string Field(std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

bool NeedsGuard(std::string_view s) {
  if (s.empty()) return false;
  const unsigned char c = static_cast<unsigned char>(s[0]);
  return c == '=' || c == '+' || c == '-' || c == '@' || c < 32 || c == 127;
}

std::string TextField(std::string_view s) {
  return NeedsGuard(s) ? Field("'" + std::string(s)) : Field(s);
}

void Writer::Separate() {
  if (in_row_) out_ += ',';
  in_row_ = true;
}

Writer& Writer::Cell(std::string_view s) {
  Separate();
  out_ += Field(s);
  return *this;
}

Writer& Writer::Text(std::string_view s) {
  Separate();
  out_ += TextField(s);
  return *this;
}

void Writer::EndRow() {
  out_ += end_ == LineEnd::kCrLf ? "\r\n" : "\n";
  in_row_ = false;
}

}  // namespace oska::csv
