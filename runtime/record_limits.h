// The limits of the maximum record length: its value unless the command
// line sets one, and the most it can be. The run-time's state sizes its
// buffers by them.
#ifndef OSKA_RUNTIME_RECORD_LIMITS_H_
#define OSKA_RUNTIME_RECORD_LIMITS_H_

namespace oska {

constexpr int kMaxRecordDefault = 1024;
constexpr int kMaxRecordLimit = 65527;

}  // namespace oska

#endif  // OSKA_RUNTIME_RECORD_LIMITS_H_
