// A run of the input-output layer from a fresh start: unit 5 on standard
// input, unit 6 unattached, no other unit, no line pending, and the maximum
// record length, the message file and the system as the settings say. The
// session constructs the run-time's state (runtime/state.h) and makes it
// current while it lives. The program makes one in main; each test, and
// each fuzz input, makes its own, so that nothing of an earlier one
// remains. Sessions nest: while an inner one lives, its state is current;
// when it ends, the state of the one around it is current again, as it
// was.
#ifndef OSKA_RUNTIME_SESSION_H_
#define OSKA_RUNTIME_SESSION_H_

#include "runtime/record_length.h"
#include "runtime/state.h"
#include "system/env.h"

namespace oska {

struct Settings {
  int max_record = kMaxRecordDefault;
  // The message file: null for the one the program finds beside itself,
  // empty for none. The text must outlive the session.
  const char* message_file = nullptr;
  // The system the session runs on: null for the real one. It must
  // outlive the session.
  sys::Env* env = nullptr;
};

class Session {
 public:
  explicit Session(const Settings& settings = {});
  // Every unit is let go without a word: a pending line end is not written.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  RunState state_;
  RunState* outer_;
};

}  // namespace oska

#endif  // OSKA_RUNTIME_SESSION_H_
