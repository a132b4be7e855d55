// Run-time support: program units and their call chain, the normal stop, the
// console break, and the run-time error reports on standard error.
//
// Once the program's end is decided (Stop(), a fatal error, a message file
// that cannot serve), everything has been written: no output is ever held
// back. The end then goes to the end hook, which the program installs to end
// the process at once. Without a hook (the tests), the end is thrown as
// ProgramExit, for the caller to catch. The break handler always ends the
// process directly.
#ifndef OSKA_RUNTIME_RUNTIME_H_
#define OSKA_RUNTIME_RUNTIME_H_

#include <string_view>

namespace oska {

// Exit statuses.
constexpr int kExitStop = 0;
constexpr int kExitRefused = 1;  // a deck error: the deck was refused
constexpr int kExitUsage = 2;    // the command line refused, before anything was written
constexpr int kExitMessageFile = 252;
constexpr int kExitBreak = 254;
constexpr int kExitError = 255;
// Every status the program can end with.
constexpr int kAllExits[] = {kExitStop,  kExitRefused, kExitUsage,
                             kExitMessageFile, kExitBreak, kExitError};

struct ProgramExit {
  int status;
};

// Installs `end` as the end hook: called with the exit status, it must not
// return. Null removes it, so that the end is thrown again.
void SetProgramEnd(void (*end)(int status));

// While alive, the program is inside unit `name` (at most 8 characters),
// called from the enclosing unit at `site` (printed as "Called at" + 0x...).
// The outermost unit, OSKA, is never entered: it is the unit the program is
// in while no other is.
class UnitScope {
 public:
  UnitScope(const char* name, unsigned site);
  ~UnitScope();
  UnitScope(const UnitScope&) = delete;
  UnitScope& operator=(const UnitScope&) = delete;
};

// Name of the unit the program is in ("OSKA" when none has been entered).
const char* CurrentUnit();

// Normal stop: the final line end, then exit status `status` (0, or
// kExitRefused after a deck error). A final line end that cannot be
// written is error 3032 instead.
[[noreturn]] void Stop(int status = kExitStop);

// Fatal error of input-output statement `stmt` of the current unit:
// "Error at line <stmt> in <unit>  Error number <number>", the message, the
// call chain; then the final line end and exit status 255.
[[noreturn]] void IoError(int stmt, int number);
// The same, with `hint` after the message: what the program found wrong,
// lines separated by '\n', each written as a line of its own, indented
// like the message.
[[noreturn]] void IoError(int stmt, int number, std::string_view hint);

// Fatal error outside input and output: "Error in <unit>  Error number ...".
[[noreturn]] void UnitError(int number);

// Non-fatal error of a mathematical function: "Error in F@<tag>  Error
// number <number>", the message, "Called at <current unit> + 0x<site>" and
// the rest of the chain. The program goes on.
void MathError(const char* tag, int number, unsigned site);

// The final line end of the output, written whenever the program ends:
// `final` at a stop or a fatal error (false when it could not be written),
// `on_break` from the break handler (async-signal-safe). The output layer
// registers them; until it does there is no line to end.
void SetFinalLineEnd(bool (*final)(), void (*on_break)());

// Where the message texts are read from (a Session's setting): null for
// the default, oska.msg beside the executable or ../share/oska/oska.msg
// from it; an empty path for no file.
void SetMessageFile(const char* path);

// Console break (SIGINT) handler: CR LF "Execution terminated because of
// CTRL-BREAK" CR LF on standard error, the final line end, exit 254.
// Async-signal-safe.
void OnBreak(int signal);

}  // namespace oska

#endif  // OSKA_RUNTIME_RUNTIME_H_
