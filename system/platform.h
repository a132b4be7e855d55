// The platform layer: the few system services the input-output layer needs,
// on POSIX. Nothing here allocates; paths and names are bounded texts.
#ifndef OSKA_SYSTEM_PLATFORM_H_
#define OSKA_SYSTEM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace oska::sys {

// A byte stream that a unit reads or writes.
class Stream {
 public:
  virtual ~Stream() = default;
  // Reads up to n bytes into buf. Returns the count, 0 at the end, -1 when
  // the system reports a failure.
  virtual long Read(char* buf, long n) = 0;
  // Writes the n bytes, retrying short writes. Returns how many were
  // written: n, or fewer when the rest could not be written (what went out
  // before the failure stays written).
  virtual long Put(const char* buf, long n) = 0;
  // Put, true when all n bytes were written.
  bool Write(const char* buf, long n) { return Put(buf, n) == n; }
  // The descriptor behind the stream, or -1 (used by the break handler).
  virtual int Fd() const { return -1; }
};

// A stream over a file descriptor. Close() releases it unless it is 0, 1, 2.
// The caller may have left a standard stream non-blocking: a read or write
// that would block waits until it can go on (poll), an interrupted one is
// retried, and only the system's real failures count as failures.
class FdStream : public Stream {
 public:
  explicit FdStream(int fd = -1) : fd_(fd) {}
  long Read(char* buf, long n) override;
  long Put(const char* buf, long n) override;
  int Fd() const override { return fd_; }
  void Close();

 protected:
  int fd_;
};

// Standard output at a UTF-8 terminal shows bytes 128-255 as the code page
// 437 characters they stand for. At a terminal in any other locale, which
// cannot show them, the banner's frame is drawn with ASCII (FrameToAscii)
// and every other byte passes unchanged. To a file or pipe all bytes pass
// unchanged.
class ConsoleOut : public FdStream {
 public:
  ConsoleOut() : FdStream(1) {}
  long Put(const char* buf, long n) override;
  // Decides once, from the descriptor and the locale, how to show bytes.
  void Setup();

 private:
  enum class Shown { kBytes, kUtf8, kAsciiFrame };
  Shown shown_ = Shown::kBytes;
};

// The ASCII stand-in for a code page 437 double-line frame character: '+'
// for the corners and T-pieces (201 203 187 200 202 188), '=' for the
// horizontal line (205), '|' for the vertical (186); any other byte itself.
char FrameToAscii(char c);

// A stream over caller-owned memory, for tests and fuzzing: reads come from
// `in`, writes go to `out` up to its capacity (a full buffer fails the
// write, like a full disk).
class MemoryStream : public Stream {
 public:
  MemoryStream(std::string_view in, char* out, size_t capacity)
      : in_(in), out_(out), cap_(capacity) {}
  long Read(char* buf, long n) override;
  long Put(const char* buf, long n) override;
  std::string_view Written() const { return {out_, len_}; }

 private:
  std::string_view in_;
  size_t pos_ = 0;
  char* out_;
  size_t cap_;
  size_t len_ = 0;
};

// UTF-8 bytes of code page 437 character `c`, written to out (room for 3);
// returns their count.
int Cp437ToUtf8(unsigned char c, char* out);

bool IsTerminal(int fd);

// The program's console: its one stream on standard input and its one on
// standard output.
Stream& StandardInput();
ConsoleOut& StandardOutput();

// The directory of the running executable, without a trailing slash; empty
// when it cannot be found.
std::string_view ExeDir();

// The value of the environment variable whose name equals `name` without
// regard to letter case; null when there is none.
const char* FindEnvCaseless(std::string_view name);

// True when `path` names an existing regular file.
bool IsRegularFile(const char* path);

// True when both paths name the same existing file (device and inode).
bool SameFile(const char* a, const char* b);

// True when descriptors `a` and `b` are open on the same file.
bool SameOpenFile(int a, int b);
// True when descriptor `fd` is open on the file that `path` names.
bool SameOpenFile(int fd, const char* path);

// True when `fd` is open on a regular file or a pipe (FIFO), the kinds of
// standard input that another descriptor can reach behind its back; false
// for a terminal or another device.
bool IsFileOrPipe(int fd);
// True when `fd` is open on a character or block device.
bool IsDevice(int fd);

// Open flags for OpenFile.
enum class Open { kRead, kReadRegular, kCreate, kWrite };

// What opening a file met: nothing (the file is open); no such file (the
// name, or a directory on its way, does not exist, or symbolic links loop);
// or any other refusal of the system.
enum class OpenError { kNone, kNoSuchFile, kRefused };
struct Opened {
  int fd;  // the open descriptor; -1 unless error is kNone
  OpenError error;
};

// Opens `path` for reading (kRead); for reading only when it is a regular
// file, without waiting for a FIFO's writer (kReadRegular; anything else is
// refused); for writing, creating it (mode 0666 before the umask) when it
// does not exist but never emptying it (kCreate); or an existing file or
// device for writing (kWrite). A descriptor below 3 (the caller closed
// standard input, output or error) is moved above 2, so that nothing the
// program opens stands in for a standard stream.
Opened OpenFile(const char* path, Open how);

// Empties `fd` when it is a regular file; anything else is left as it is.
// False when the system refuses.
bool EmptyFile(int fd);

// Takes the exclusive advisory lock of `fd` (flock) without waiting: the
// lock of a file being written. False only when another open file holds a
// lock of either kind on it; a file system without locks counts as locked.
bool LockFile(int fd);

// Takes the shared advisory lock of `fd` without waiting: the lock of a
// file being read, which other readers share. False only when another open
// file holds the exclusive lock; a file system without locks counts as
// locked.
bool LockFileShared(int fd);

void CloseFile(int fd);

// Broken-down local time of the moment of the call.
struct LocalTime {
  int year, month, day, hour, minute, second, hundredth;
};
LocalTime Now();

// A short wait so that a message on a terminal can be read; no wait when
// standard output is not a terminal.
void Pause();

// Installs `handler` for SIGINT (async-signal-safe handlers only), unless
// the caller started the program with SIGINT ignored (a background job),
// and makes writes to a closed pipe, or past a file size limit, fail
// instead of ending the process.
void InstallSignals(void (*handler)(int));

// Ends the process at once with `status`: nothing is flushed, no handler
// runs. Async-signal-safe.
[[noreturn]] void ExitNow(int status);

// Async-signal-safe write of all n bytes, waiting like FdStream::Write;
// errors are ignored.
void RawWrite(int fd, const char* buf, size_t n);

}  // namespace oska::sys

#endif  // OSKA_SYSTEM_PLATFORM_H_
