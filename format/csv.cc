#include "format/csv.h"

#include <cstdint>
#include <cstring>

namespace oska::csv {

std::string_view LineEndText(LineEnd end) { return end == LineEnd::kCrLf ? "\r\n" : "\n"; }

bool NeedsQuotes(std::string_view s) {
  // A loop, not find_first_of, which looks each byte up in the set by a
  // call of memchr.
  for (char c : s) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

namespace {

bool IsControl(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }

}  // namespace

bool BeginsFormula(std::string_view s) {
  return !s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@');
}

bool NeedsGuard(std::string_view s) {
  if (BeginsFormula(s)) return true;
  for (char c : s) {
    if (IsControl(c)) return true;
  }
  return false;
}

bool IsPlainText(std::string_view s) {
  if (BeginsFormula(s)) return false;
  // Eight bytes at a time: the high bit of a byte of `any` is set when some
  // byte of the eight is below 32 (a control character, CR and LF among
  // them), a double quote, a comma or DEL (the tests of "a byte below n"
  // for n up to 128, exact for whether any byte is; bytes of 128 and above,
  // UTF-8's, are none of these).
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  const auto below = [](uint64_t x, uint64_t n) { return (x - kOnes * n) & ~x & kHighs; };
  const auto has = [&](uint64_t x, unsigned char c) { return below(x ^ (kOnes * c), 1); };
  size_t k = 0;
  for (; k + 8 <= s.size(); k += 8) {
    uint64_t x;
    std::memcpy(&x, s.data() + k, 8);
    if (below(x, 32) | has(x, '"') | has(x, ',') | has(x, 127)) return false;
  }
  for (; k < s.size(); ++k) {
    if (IsControl(s[k]) || s[k] == '"' || s[k] == ',') return false;
  }
  return true;
}

namespace {

// Appends `s` (after `lead`, when it is not empty) as one field.
void Append(std::string& out, std::string_view lead, std::string_view s) {
  if (!NeedsQuotes(s)) {
    out.append(lead);
    out.append(s);
    return;
  }
  out += '"';
  out.append(lead);
  // Every double quote doubled.
  for (size_t k = 0; k < s.size();) {
    const size_t q = s.find('"', k);
    if (q == std::string_view::npos) {
      out.append(s.substr(k));
      break;
    }
    out.append(s.substr(k, q + 1 - k));
    out += '"';
    k = q + 1;
  }
  out += '"';
}

}  // namespace

void AppendField(std::string& out, std::string_view s) { Append(out, {}, s); }

void AppendTextField(std::string& out, std::string_view s) {
  if (!NeedsGuard(s)) return Append(out, {}, s);
  std::string shown(s);
  for (char& c : shown) {
    if (IsControl(c)) c = '?';
  }
  Append(out, BeginsFormula(s) ? "'" : "", shown);
}

std::string Field(std::string_view s) {
  std::string out;
  AppendField(out, s);
  return out;
}

std::string TextField(std::string_view s) {
  std::string out;
  AppendTextField(out, s);
  return out;
}

void Writer::Separate() {
  if (in_row_) out_ += ',';
  in_row_ = true;
}

Writer& Writer::Cell(std::string_view s) {
  Separate();
  AppendField(out_, s);
  return *this;
}

Writer& Writer::Text(std::string_view s) {
  Separate();
  AppendTextField(out_, s);
  return *this;
}

void Writer::EndRow() {
  out_.append(LineEndText(end_));
  in_row_ = false;
}

}  // namespace oska::csv
