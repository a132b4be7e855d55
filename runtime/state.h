// The run-time's state: everything the input-output layer keeps from one
// call to the next, in one object. A Session constructs it; the layer's
// functions work on the state of the session that is current (State()).
// Outside any session there is a state of its own on the real system,
// started afresh whenever the outermost session ends.
//
// Only the layer's own files (units, records, run-time support, record
// length, the session) touch the members, and the program's start-up its
// own section; everything else goes through their functions.
#ifndef OSKA_RUNTIME_STATE_H_
#define OSKA_RUNTIME_STATE_H_

#include <atomic>
#include <string>

#include "runtime/source.h"
#include "runtime/record_limits.h"
#include "system/env.h"

namespace oska {

struct RunState {
  explicit RunState(sys::Env& system) : env(system), keyboard(system, sys::kStdin), console(system) {}
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  // The system, and the program's console on it: one stream on standard
  // input and one on standard output.
  sys::Env& env;
  sys::FdStream keyboard;
  sys::ConsoleOut console;

  // ---- units (units.cc) ----
  struct OtherUnit {
    int unit;
    sys::Stream* stream;
  };
  Source unit5;  // on standard input until connected
  bool unit5_ready = false;
  sys::Stream* unit6 = nullptr;  // null while unattached: the first write attaches the console
  OtherUnit others[8] = {};
  // What the break handler needs of unit 6: the descriptor of its
  // destination (-1 when it has none, as for a stream in memory) and the
  // open-line flag, lock-free so that the handler may read them.
  std::atomic<int> unit6_fd = -1;
  std::atomic<int> open_line = 0;

  // ---- the record length (record_length.cc) ----
  int max_record = kMaxRecordDefault;

  // ---- records (record.cc, units.cc) ----
  // The record under construction for a unit (a text variable is filled
  // in place instead).
  char record[kMaxRecordLimit];
  // A record on its way to unit 6: the longest line control, the longest
  // record, a line end.
  char unit6_line[4 + kMaxRecordLimit + 2];

  // ---- run-time support (runtime.cc) ----
  // The chain of units entered; frames beyond the table are counted only.
  struct Frame {
    const char* name;
    unsigned site;
  };
  static constexpr int kMaxFrames = 32;
  Frame frames[kMaxFrames];
  int depth = 0;
  // The final line end, as the output layer registered it; null for none.
  bool (*final_line_end)() = nullptr;
  void (*break_line_end)() = nullptr;
  // The end hook; null while the end is to be thrown.
  void (*program_end)(int) = nullptr;
  // The message file; its path is chosen at the first report unless set.
  char message_path[4096];
  bool message_path_set = false;

  // ---- the program's start-up (the dialogue and the command line) ----
  // The two names as typed at the prompts, whole.
  char typed_deck[kMaxRecordLimit];
  char typed_report[kMaxRecordLimit];
  // The deck and the report, which units 5 and 6 read and write until the
  // program ends.
  sys::FdStream deck;
  sys::FdStream report;
  // Where the heading is written first, so that a heading that cannot be
  // built fails before the report is touched.
  sys::DiscardStream discard;
  // What the error report of a deck's line ended by LF alone adds: its
  // conversion, which names the deck.
  std::string deck_lf_hint;
};
static_assert(std::atomic<int>::is_always_lock_free);

namespace internal {
extern std::atomic<RunState*> current_state;
RunState& FallbackState();
}  // namespace internal

// The state of the current session. Async-signal-safe while a session is
// current.
inline RunState& State() {
  RunState* s = internal::current_state.load(std::memory_order_relaxed);
  return s != nullptr ? *s : internal::FallbackState();
}

// The system of the current session, and its console.
inline sys::Env& System() { return State().env; }
inline sys::Stream& Keyboard() { return State().keyboard; }
inline sys::ConsoleOut& Console() { return State().console; }

}  // namespace oska

#endif  // OSKA_RUNTIME_STATE_H_
