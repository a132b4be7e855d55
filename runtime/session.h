// A run of the input-output layer from a fresh start: unit 5 on standard
// input, unit 6 unattached, no other unit, no line pending, and the maximum
// record length and the message file as the settings say. The program makes
// one in main; each test, and each fuzz input, makes its own, so that
// nothing of an earlier one remains. Sessions nest: when one ends, the units
// start afresh under the settings of the one around it (or the program's
// defaults).
#ifndef OSKA_RUNTIME_SESSION_H_
#define OSKA_RUNTIME_SESSION_H_

#include "runtime/record_length.h"

namespace oska {

struct Settings {
  int max_record = kMaxRecordDefault;
  // The message file: null for the one the program finds beside itself,
  // empty for none. The text must outlive the session.
  const char* message_file = nullptr;
};

class Session {
 public:
  explicit Session(const Settings& settings = {});
  // Every unit is let go without a word: a pending line end is not written.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  Settings settings_;
  Session* outer_;
};

}  // namespace oska

#endif  // OSKA_RUNTIME_SESSION_H_
