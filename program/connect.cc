#include "program/connect.h"

#include <string>

#include "program/shell_word.h"
#include "runtime/state.h"
#include "runtime/units.h"

namespace oska {
namespace {

// True when the open output `fd` is a file the program reads: the deck at
// `deck_path` (whatever name, link or descriptor led to it), or standard
// input when the names are read from it and it is a file or a pipe.
bool OutputIsInput(const char* deck_path, int fd, bool names_piped) {
  const bool deck_open = DeckFd() >= 0;
  sys::Env& system = System();
  if (deck_open ? system.SameOpenFile(fd, DeckFd()) : system.SameOpenFile(fd, deck_path)) {
    return true;
  }
  const int in = Keyboard().Fd();
  return names_piped && system.IsFileOrPipe(in) && system.SameOpenFile(fd, in);
}

// Unit 6 on the console (CON).
Connection ConnectConsole() {
  sys::ConsoleOut& console = Console();
  console.Setup();
  ConnectUnit6(&console);
  return {Connected::kYes};
}

}  // namespace

DeckOpened OpenDeck(const char* path) {
  sys::Env& system = System();
  sys::Opened opened = system.OpenFile(path, sys::Open::kRead);
  if (opened.error == sys::OpenError::kNone && !system.LockFile(opened.fd, sys::Lock::kShared)) {
    system.CloseFile(opened.fd);
    return {{-1, sys::OpenError::kNone}, true};
  }
  State().deck = sys::FdStream(system, opened.fd);
  return {opened};
}

void ConnectOpenDeck(const char* path) {
  RunState& s = State();
  s.deck_lf_hint =
      "The line holds an LF with no CR before it: a deck needs CR LF\n"
      "Convert it: sed -i 's/$/\\r/' ";
  s.deck_lf_hint += ShellWord(path);
  ConnectUnit5(&s.deck, false, s.deck_lf_hint);
}

int DeckFd() { return State().deck.Fd(); }

Connection ConnectReportAt(const char* path, Device device, const char* node, const char* deck_path,
                           bool names_piped) {
  if (device == Device::kConsole) return ConnectConsole();
  const bool file = device == Device::kNone;
  sys::Env& system = System();
  sys::Opened opened =
      system.OpenFile(file ? path : node, file ? sys::Open::kCreate : sys::Open::kWrite);
  if (opened.error != sys::OpenError::kNone) return {Connected::kCannotOpen, opened.code};
  const int fd = opened.fd;
  Connected refused = Connected::kYes;
  if (OutputIsInput(deck_path, fd, names_piped)) {
    refused = Connected::kIsInput;
  } else if (!system.IsDevice(fd) && !system.LockFile(fd, sys::Lock::kExclusive)) {
    refused = Connected::kInUse;
  } else if (!system.EmptyFile(fd)) {
    refused = Connected::kCannotOpen;
  }
  if (refused != Connected::kYes) {
    system.CloseFile(fd);
    return {refused};
  }
  RunState& s = State();
  s.report = sys::FdStream(system, fd);
  ConnectUnit6(&s.report);
  return {Connected::kYes};
}

}  // namespace oska
