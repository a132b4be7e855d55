// Opening the deck and the report, for both doors (the dialogue and the
// command line): the deck under a shared lock, so that no other run takes
// it for its report; the report opened without being emptied, compared as
// an open file with every input of the program, locked, and only then
// emptied. The streams are the session's (runtime/state.h), read and
// written by units 5 and 6 until the program ends.
#ifndef OSKA_CONNECT_H_
#define OSKA_CONNECT_H_

#include "program/devices.h"
#include "system/env.h"

namespace oska {

// What opening the deck met: the system's answer, or the exclusive lock of
// another run that is writing it as its report.
struct DeckOpened {
  sys::Opened opened;
  bool in_use = false;
};

// Opens the deck at `path` for reading, under the shared lock, which it
// holds until the program ends. A deck that another run holds under the
// exclusive lock is that run's report, being written: it is closed again,
// unread.
DeckOpened OpenDeck(const char* path);

// Unit 5 on the deck just opened, whose name is `path` (the error report of
// a line ended by LF alone shows its conversion).
void ConnectOpenDeck(const char* path);

// The open deck's descriptor; -1 before it is open.
int DeckFd();

enum class Connected { kYes, kCannotOpen, kIsInput, kInUse };

// How connecting the report went; `code` is the system's error number when
// the file or device could not be opened (0 when it was something else).
struct Connection {
  Connected outcome;
  int code = 0;
};

// Unit 6 on the report at `path`: the console, a file, or the device `node`
// found by FindDevice. A file or device that is the deck at `deck_path`
// (whatever name, link or descriptor leads to it), or standard input when
// the names are piped (`names_piped`) and it is a file or a pipe, is
// refused; so is one that another run holds locked.
Connection ConnectReportAt(const char* path, Device device, const char* node, const char* deck_path,
                           bool names_piped);

}  // namespace oska

#endif  // OSKA_CONNECT_H_
