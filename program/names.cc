// The names typed at the prompts, made ready for the system: an alias for
// the value of an environment variable, unless it is one of the system's
// own variables.
#include "program/names.h"

#include <algorithm>

#include "runtime/state.h"
#include "system/ascii.h"
#include "system/env.h"

namespace oska {
namespace {

// The variables that the system and the login session set for every
// program, whoever runs it: never aliases of a typed name, so that a typed
// `shell`, `mail` or `home` names a file of that name and not the shell,
// the mailbox or the home folder. A variable a user sets for the program
// (RAINDECK=decks/storm.dat) is none of them. The README and the manual
// page list the same names.
constexpr std::string_view kSystemVariables[] = {
    // Described for every program by POSIX.
    "HOME", "LANG", "LOGNAME", "PATH", "PWD", "SHELL", "TERM", "TMPDIR", "TZ", "USER",
    "COLUMNS", "LINES", "MSGVERBS", "NLSPATH", "DATEMSK",
    // Set by login shells and terminals.
    "OLDPWD", "SHLVL", "_", "MAIL", "MAILPATH", "HOSTNAME", "HOSTTYPE", "EDITOR", "VISUAL",
    "PAGER", "BROWSER", "DISPLAY", "WAYLAND_DISPLAY", "COLORTERM", "LS_COLORS", "XAUTHORITY",
};
// Every name that begins so (LC_ALL, LC_CTYPE, ... among them).
constexpr std::string_view kSystemPrefixes[] = {"XDG_", "SSH_", "SUDO_", "DBUS_", "LC_"};

}  // namespace

bool IsSystemVariable(std::string_view name) {
  for (std::string_view v : kSystemVariables) {
    if (EqualCaseless(name, v)) return true;
  }
  for (std::string_view p : kSystemPrefixes) {
    if (name.size() >= p.size() && EqualCaseless(name.substr(0, p.size()), p)) return true;
  }
  return false;
}

std::span<const std::string_view> SystemVariables() { return kSystemVariables; }
std::span<const std::string_view> SystemVariablePrefixes() { return kSystemPrefixes; }

bool FileName(std::string_view typed, std::span<char> path) {
  size_t end = typed.find_last_not_of(' ');
  std::string_view name = end == std::string_view::npos ? std::string_view() : typed.substr(0, end + 1);
  if (path.empty()) return false;
  // A NUL would end the name early for the system: such a name names no file.
  if (name.find('\0') != std::string_view::npos) {
    path[0] = '\0';
    return false;
  }
  const char* value = IsSystemVariable(name) ? nullptr : System().FindEnvCaseless(name);
  if (value != nullptr) {
    while (*value == ' ') ++value;
    name = value;
  }
  if (name.size() >= path.size()) {
    path[0] = '\0';
    return false;
  }
  std::copy(name.begin(), name.end(), path.begin());
  path[name.size()] = '\0';
  return true;
}

}  // namespace oska
