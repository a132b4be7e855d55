/*
 * Checks a name against a list of plain characters to decide on quoting; an empty name becomes ''.
 */
#include "program/shell_word.h"

namespace oska {

std::string ShellWord(std::string_view name) {
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-+/,:@%=";
  std::string word = !name.empty() && name[0] == '-' ? "./" : "";
  if (!name.empty() && name.find_first_not_of(kPlain) == std::string_view::npos) {
    return word.append(name);
  }
  word += '\'';
  for (char c : name) {
    if (c == '\'') {
      // Single quotes allow no escapes, so a'b becomes 'a'\''b'.
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word += '\'';
}

}  // namespace oska
