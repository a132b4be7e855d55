#include "runtime/lines.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "runtime/errors.h"
#include "runtime/record_length.h"
#include "runtime/runtime.h"

namespace oska {

namespace {

constexpr char kCtrlZ = 26;

// Refills the buffer from the stream. False at the end of the source.
bool Fill(Source& src, int stmt) {
  if (src.stream == nullptr) return false;
  long n = src.stream->Read(src.buf, sizeof src.buf);
  if (n < 0) IoError(stmt, errors::kReadFailed);
  src.pos = 0;
  src.len = static_cast<int>(n);
  return n > 0;
}

// The first byte of [p, e) that may end the line: CR, or also LF on a
// terminal. `e` when there is none.
const char* FindEnd(const char* p, const char* e, bool lf) {
  if (!lf) {
    const void* cr = std::memchr(p, '\r', static_cast<size_t>(e - p));
    return cr != nullptr ? static_cast<const char*>(cr) : e;
  }
  while (p != e && *p != '\r' && *p != '\n') ++p;
  return p;
}

// Collects the characters of the line: the first ones into the text, all of
// them into the count. When asked to (`look_for_lf`), it notes an LF among
// them: outside a terminal only CR LF ends a line, so such an LF has no CR
// before it.
struct Collector {
  std::span<char> text;
  bool look_for_lf;
  long count = 0;
  bool bare_lf = false;

  void Take(const char* p, long n) {
    long room = static_cast<long>(text.size()) - count;
    if (room > 0) std::memcpy(text.data() + count, p, static_cast<size_t>(n < room ? n : room));
    count += n;
    if (look_for_lf && !bare_lf) bare_lf = std::memchr(p, '\n', static_cast<size_t>(n)) != nullptr;
  }
};

// A line without its line end, or too long: with the source's hint when the
// line holds a bare LF.
[[noreturn]] void LineError(const Source& src, const Collector& line, int stmt, int number) {
  if (line.bare_lf) IoError(stmt, number, src.lf_hint);
  IoError(stmt, number);
}

}  // namespace

long ReadLineText(Source& src, std::span<char> text, int stmt) {
  if (src.refused != 0) IoError(stmt, src.refused);
  if (src.eof) return -1;
  if (src.pos == src.len && !Fill(src, stmt)) {
    src.eof = true;
    return -1;
  }
  if (src.buf[src.pos] == kCtrlZ) {
    src.eof = true;
    return -1;
  }

  const long max = MaxRecord();
  Collector line{text, !src.lf_ends_line && !src.lf_hint.empty()};
  for (;;) {
    if (src.pos == src.len && !Fill(src, stmt)) LineError(src, line, stmt, errors::kNoLineEnd);
    const char* p = src.buf + src.pos;
    const char* e = src.buf + src.len;
    const char* stop = FindEnd(p, e, src.lf_ends_line);
    line.Take(p, stop - p);
    if (line.count > max) LineError(src, line, stmt, errors::kLineTooLong);
    src.pos = static_cast<int>(stop - src.buf);
    if (stop == e) continue;

    ++src.pos;  // the CR, or a terminal's LF
    if (*stop == '\n') break;
    if (src.pos == src.len && !Fill(src, stmt)) LineError(src, line, stmt, errors::kNoLineEnd);
    if (src.buf[src.pos] == '\n') {
      ++src.pos;
      break;
    }
    static const char kCr = '\r';
    line.Take(&kCr, 1);  // a CR on its own is part of the line
    if (line.count > max) LineError(src, line, stmt, errors::kLineTooLong);
  }

  const long size = static_cast<long>(text.size());
  return line.count < size ? line.count : size;
}

bool ReadLine(Source& src, std::span<char> text, int stmt) {
  const long n = ReadLineText(src, text, stmt);
  if (n < 0) return false;
  std::memset(text.data() + n, ' ', text.size() - static_cast<size_t>(n));
  return true;
}

namespace {

constexpr int kMaxDigits = 18;
// Exponent digits saturate here: far beyond any float, far below int's limit.
constexpr int kExponentCap = 100000;

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsSign(char ch) { return ch == '+' || ch == '-'; }
bool IsExponentLetter(char ch) { return ch == 'E' || ch == 'e' || ch == 'D' || ch == 'd'; }

// The significant digits of the field, at most 18, and the power of ten
// that scales them to the number written.
struct Decimal {
  char digits[kMaxDigits] = {};
  int count = 0;
  int scale = 0;

  void Integer(char d) {
    if (count == 0 && d == '0') return;
    if (count < kMaxDigits) {
      digits[count++] = d;
    } else {
      ++scale;
    }
  }
  void Fraction(char d) {
    if (count == 0 && d == '0') {
      --scale;
    } else if (count < kMaxDigits) {
      digits[count++] = d;
      --scale;
    }
  }
};

// The decimal number rounded to the nearest float. Beyond the float range,
// the rounding gives an infinity or a zero.
float ToFloat(const Decimal& dec, bool negative, int exponent) {
  float value = 0.0f;
  if (dec.count > 0) {
    char s[kMaxDigits + 16];
    std::memcpy(s, dec.digits, static_cast<size_t>(dec.count));
    char* p = s + dec.count;
    *p++ = 'e';
    p = std::to_chars(p, s + sizeof s, dec.scale + exponent).ptr;
    auto [end, ec] = std::from_chars(s, p, value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
      // Out of range only when the rounded result is zero or infinite.
      bool large = dec.scale + exponent + dec.count > 0;
      value = large ? std::numeric_limits<float>::infinity() : 0.0f;
    }
  }
  return negative ? -value : value;
}

}  // namespace

Field ReadField(std::string_view text, int c, int w) {
  enum State {
    kLead,        // blanks before the number
    kSign,        // after the sign of the number
    kInteger,     // in the integer digits
    kFraction,    // after the point
    kLetter,      // after an exponent letter
    kLetterSign,  // after the sign that follows an exponent letter
    kBareSign,    // after an exponent sign with no letter
    kExponent,    // in the exponent digits
  };
  State state = kLead;
  bool sign_last = false;  // the sign was the last column taken
  bool negative = false;
  bool exponent_negative = false;
  int exponent = 0;
  Decimal dec;
  int next = c + w;
  const long size = static_cast<long>(text.size());

  for (int col = c; col < c + w; ++col) {
    char ch = col >= 1 && col <= size ? text[static_cast<size_t>(col - 1)] : ' ';
    if (ch == ',') {
      next = col + 1;
      break;
    }
    sign_last = false;
    bool ok = true;
    switch (state) {
      case kLead:
      case kSign:
        if (IsBlank(ch)) {
        } else if (state == kLead && IsSign(ch)) {
          negative = ch == '-';
          sign_last = true;
          state = kSign;
        } else if (IsDigit(ch)) {
          dec.Integer(ch);
          state = kInteger;
        } else if (ch == '.') {
          state = kFraction;
        } else if (IsExponentLetter(ch)) {
          state = kLetter;
        } else {
          ok = false;
        }
        break;
      case kInteger:
      case kFraction:
        if (IsBlank(ch)) {
        } else if (IsDigit(ch)) {
          if (state == kInteger) {
            dec.Integer(ch);
          } else {
            dec.Fraction(ch);
          }
        } else if (ch == '.' && state == kInteger) {
          state = kFraction;
        } else if (IsExponentLetter(ch)) {
          state = kLetter;
        } else if (IsSign(ch)) {
          exponent_negative = ch == '-';
          state = kBareSign;
        } else {
          ok = false;
        }
        break;
      case kLetter:
      case kLetterSign:
      case kBareSign:
      case kExponent:
        if (IsDigit(ch)) {
          exponent = exponent * 10 + (ch - '0');
          if (exponent > kExponentCap) exponent = kExponentCap;
          state = kExponent;
        } else if (IsBlank(ch) && state != kBareSign) {
        } else if (IsSign(ch) && state == kLetter) {
          exponent_negative = ch == '-';
          state = kLetterSign;
        } else {
          ok = false;
        }
        break;
    }
    if (!ok) return {errors::kBadCharacter, 0.0f, next};
  }

  if (state == kLetter || state == kLetterSign || state == kBareSign) {
    return {errors::kBadCharacter, 0.0f, next};
  }
  if (state == kSign && sign_last) return {errors::kSignAtEnd, 0.0f, next};
  float value = ToFloat(dec, negative, exponent_negative ? -exponent : exponent);
  return {0, value, next};
}

float ReadRealField(std::string_view text, int c, int w, int& next, int stmt) {
  Field f = ReadField(text, c, w);
  if (f.error != 0) IoError(stmt, f.error);
  next = f.next;
  return f.value;
}

}  // namespace oska
