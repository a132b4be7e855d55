#include "oskafit/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "format/deck_format.h"
#include "runtime/lines.h"

namespace oskafit {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// True when `s` is a plain decimal number.
bool Plain(std::string_view s) {
  // Stricter than the field reader, which takes the sign in 4.7996-6 as an exponent; in a cell
  // such a text is refused.
  size_t k = 0;
  if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
  size_t digits = 0;
  while (k < s.size() && Digit(s[k])) ++k, ++digits;
  if (k < s.size() && s[k] == '.') {
    ++k;
    while (k < s.size() && Digit(s[k])) ++k, ++digits;
  }
  if (digits == 0) return false;
  if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
    ++k;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    size_t exp = 0;
    while (k < s.size() && Digit(s[k])) ++k, ++exp;
    if (exp == 0) return false;
  }
  return k == s.size();
}

// The field's forms of a %g or %f text: no leading zero before the point,
// the exponent as E and its digits without '+' or leading zeros.
std::string Compact(std::string s) {
  std::string out;
  const size_t e = s.find_first_of("eE");
  std::string mant = e == std::string::npos ? s : s.substr(0, e);
  if (mant.rfind("0.", 0) == 0) mant.erase(0, 1);
  if (mant.rfind("-0.", 0) == 0) mant.erase(1, 1);
  out = mant;
  if (e != std::string::npos) {
    // stoi takes the plus sign and leading zeros: 1.2346e+08 becomes 1.2346E8, and 1e-05 becomes
    // 1E-5.
    int x = std::stoi(s.substr(e + 1));
    out += "E" + std::to_string(x);
  }
  return out;
}

// Every text of at most kFieldWidth characters that %g and %f make of
// `value`, shortest first.
std::vector<std::string> Candidates(double value) {
  std::vector<std::string> out;
  char b[64];
  for (int p = 1; p <= 9; ++p) {
    std::snprintf(b, sizeof b, "%.*g", p, value);
    out.push_back(Compact(b));
    std::snprintf(b, sizeof b, "%.*e", p - 1, value);
    const std::string e = Compact(b);
    out.push_back(e);
    // The field reader's other exponent: a sign straight after the digits.
    const size_t at = e.find('E');
    if (at != std::string::npos) {
      const std::string x = e.substr(at + 1);
      // 4.7996E-6 has 9 characters, 4.7996-6 only 8.
      out.push_back(e.substr(0, at) + (x[0] == '-' ? x : "+" + x));
    }
  }
  for (int p = 0; p <= oska::kFieldWidth; ++p) {
    std::snprintf(b, sizeof b, "%.*f", p, value);
    out.push_back(Compact(b));
  }
  std::vector<std::string> fit;
  for (std::string& s : out) {
    // A %f text cut short by the size of b is still far wider than the field, so it drops out
    // here.
    if (s.size() <= static_cast<size_t>(oska::kFieldWidth)) fit.push_back(std::move(s));
  }
  std::stable_sort(fit.begin(), fit.end(),
                   [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  return fit;
}

}  // namespace

float ReadBack(std::string_view text) {
  const oska::Field f = oska::ReadField(text, 1, static_cast<int>(text.size()));
  // A NaN fails both == and <, so an unreadable text neither matches in FieldFor nor wins in
  // ClosestField.
  return f.error == 0 ? f.value : NAN;
}

bool ParseNumber(std::string_view cell, float& value, std::string& why) {
  while (!cell.empty() && Blank(cell.front())) cell.remove_prefix(1);
  while (!cell.empty() && Blank(cell.back())) cell.remove_suffix(1);
  if (cell.empty()) {
    why = "empty";
    return false;
  }
  if (!Plain(cell)) {
    why = cell.find(',') != std::string_view::npos
              ? "not a number (write a decimal point, not a comma)"
              : "not a number";
    return false;
  }
  const oska::Field f = oska::ReadField(cell, 1, static_cast<int>(cell.size()));
  if (f.error != 0) {
    why = "not a number";
    return false;
  }
  // 1e39 becomes infinite and is refused; 1e-50 falls to 0 and is accepted.
  if (!std::isfinite(f.value)) {
    why = "beyond single precision";
    return false;
  }
  value = f.value;
  return true;
}

FieldText FieldFor(float value) {
  // No field holds a value that is not finite.
  if (!std::isfinite(value)) return {std::string(), false};
  // The fewest significant digits that read back exactly, in the shorter
  // of the exponent and the plain form; the whole search only when no
  // such text fits.
  char b[64];
  for (int p = 1; p <= 9; ++p) {
    std::snprintf(b, sizeof b, "%.*e", p - 1, static_cast<double>(value));
    const std::string sci = Compact(b);
    const int exp10 = std::atoi(std::strchr(b, 'e') + 1);
    std::snprintf(b, sizeof b, "%.*f", std::max(0, p - 1 - exp10), static_cast<double>(value));
    const std::string plain = Compact(b);
    const std::string& s = plain.size() <= sci.size() ? plain : sci;
    if (s.size() > static_cast<size_t>(oska::kFieldWidth)) continue;
    const float back = ReadBack(s);
    if (back == value && std::signbit(back) == std::signbit(value)) return {s, true};
  }
  for (const std::string& s : Candidates(value)) {
    const float back = ReadBack(s);
    if (back == value && std::signbit(back) == std::signbit(value)) return {s, true};
  }
  return {ClosestField(value), false};
}

std::string ClosestField(double value) {
  std::string best;
  double best_err = INFINITY;
  for (const std::string& s : Candidates(value)) {
    const double err = std::fabs(static_cast<double>(ReadBack(s)) - value);
    // Strictly less, so on a tie the shorter text, which came first, stays.
    if (err < best_err) best = s, best_err = err;
  }
  return best;
}

std::string Shortest(float value) {
  char b[64];
  // Passed as a float, 4.3f gives 4.3; widened to double it would show more digits. to_chars
  // writes no NUL, so r.ptr marks the end.
  const auto r = std::to_chars(b, b + sizeof b, value);
  return std::string(b, r.ptr);
}

std::string Shortest(double value) {
  char b[64];
  const auto r = std::to_chars(b, b + sizeof b, value);
  return std::string(b, r.ptr);
}

}  // namespace oskafit
