// Files written whole or not at all: the one way the tools make a file.
//
// OutputFiles is the set of files one run of a tool writes. Each file is
// written first under a temporary name of its own, beside its final name:
// a dot, the final name less its last eight bytes, and seven characters
// drawn from a secret key and the file's number ("rain.dat" is written as
// ".k3jd8a2", "OSKA-run-1.svg" as ".OSKA-r1k3jd8a"). The temporary name is
// as long as the final one (eight bytes when the final one is shorter), so
// that whatever final name the system can make, it can make the temporary
// one too, and it cannot be told from the names already seen. It is
// created new: never through a symbolic link, never over anything that
// stands there, with mode 0666 less the umask.
//
// Commit gives every file its final name, and only when every final name
// holds a regular file or nothing (AtFinalName says whether a symbolic link
// to a regular file counts as one: the link is then replaced, never the file
// it points to); otherwise, or when any write or close fails, or when the
// set is abandoned or destroyed uncommitted, the temporary files are
// removed and every old file stays as it was. A close that the system
// refuses (a write that a network file system or a quota took and could
// not keep) fails the file like a failed write. Once CatchStops has been
// called, Ctrl-C, a hang-up or a termination removes the temporary files
// of every set alive, then ends the program as the signal would have.
//
// Two kinds of file: named ones (Create, each with a path of its own; up
// to kMaxNamed, several open at once), and numbered ones (a prefix, a
// number and one of a few suffixes, written whole in the order of their
// numbers), of which only the count is kept, so that memory does not grow
// with the number of files.
//
// Calls that fail return false (or -1) and leave the reason in
// FailedName() and Reason().
#ifndef OSKA_SYSTEM_OUTPUT_FILE_H_
#define OSKA_SYSTEM_OUTPUT_FILE_H_

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "system/env.h"

namespace oska::sys {

// What may stand at a final name for a file to take it, besides nothing: a
// regular file only, or also a symbolic link that leads to one (the link is
// replaced by the file, and what it points to is left alone).
enum class AtFinalName { kRegularFile, kRegularFileOrLinkToOne };

// True when a file may take the name `path` under `rule`.
bool MayTakeName(Env& env, const char* path, AtFinalName rule);

class OutputFiles {
 public:
  using Key = std::array<uint64_t, 2>;
  // The longest path of a file, final or temporary.
  static constexpr size_t kMaxPath = 4096;
  static constexpr int kMaxNamed = 4;
  static constexpr int kMaxSuffixes = 4;
  static constexpr size_t kMaxSuffix = 15;

  // Files of `env`, with a key from its random source.
  explicit OutputFiles(Env& env, AtFinalName rule = AtFinalName::kRegularFile);
  // A given key (tests, which need to know the temporary names).
  OutputFiles(Env& env, AtFinalName rule, Key key);
  ~OutputFiles();  // removes what was not committed
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // ---- named files ----
  // Creates the temporary file of `final_path`; the file's handle, or -1.
  int Create(std::string_view final_path);
  // Appends `bytes` to file `file`.
  bool Write(int file, std::string_view bytes);
  // Appends all of the file open on `fd`, from its first byte.
  bool WriteFrom(int file, int fd);
  // Closes file `file`, the system's verdict on the writes included.
  bool Close(int file);
  std::string FinalName(int file) const;
  std::string TemporaryName(int file) const;

  // ---- numbered files ----
  // File i of the numbered files is `prefix`, the number i / n + 1 and
  // suffix i % n, n the count of `suffixes` ("out/OSKA-run-", 1, ".svg").
  // Set once, before the first numbered file.
  void NumberFiles(std::string_view prefix, std::initializer_list<std::string_view> suffixes);
  // Writes `bytes` as numbered file `index`, which must be the count of
  // numbered files written so far.
  bool WriteNumbered(long index, std::string_view bytes);
  std::string NumberedName(long index) const;
  std::string NumberedTemporaryName(long index) const;

  // ---- the set ----
  // True when every final name of the files written holds what AtFinalName
  // allows, every named file closed.
  bool Check();
  // Check, then renames every file to its final name.
  bool Commit();
  // Closes what is open and removes every temporary file.
  void Abandon();

  // The final name of the file whose call failed, and why in a few words:
  // the system's text ("No space left on device"), "not a regular file" or
  // "its temporary name is taken".
  const std::string& FailedName() const { return failed_name_; }
  std::string Reason() const;

  // From now on SIGINT, SIGTERM and SIGHUP of `env` remove the temporary
  // files of every set alive at the time, then end the program as the
  // signal would have. A signal ignored at start stays ignored.
  static void CatchStops(Env& env);

 private:
  enum class Fault { kNone, kSystem, kTaken, kNotRegular };
  struct Named {
    char final_path[kMaxPath];
    char temp_path[kMaxPath];
    int fd;
  };

  bool Fail(std::string name, Fault fault, int code);
  bool FailNamed(int file, int code);
  bool CheckName(const char* final_path);
  // The numbered file's final or temporary path into `out` (room for
  // kMaxPath bytes); its length, or 0 when it does not fit.
  // Async-signal-safe.
  size_t NumberedPath(long index, bool temporary, char* out) const;
  void RemoveTemporaries() const;
  static void OnStop(int sig);

  Env* env_;
  AtFinalName rule_;
  Key key_;
  int slot_ = -1;  // this set's place among those a stopping signal cleans
  // The numbered files: their prefix and suffixes kept in place for the
  // handler.
  char prefix_[kMaxPath] = {};
  char suffixes_[kMaxSuffixes][kMaxSuffix + 1] = {};
  int suffix_count_ = 0;
  // Files 0 .. created_ - 1 have been created under their temporary
  // names, and 0 .. renamed_ - 1 of them have their final names; the same
  // for the named ones.
  volatile std::sig_atomic_t numbered_created_ = 0, numbered_renamed_ = 0;
  Named named_[kMaxNamed] = {};
  volatile std::sig_atomic_t named_created_ = 0, named_renamed_ = 0;
  bool done_ = false;

  std::string failed_name_;
  Fault fault_ = Fault::kNone;
  int code_ = 0;
};

// Writes `bytes` as the whole of the file `path`, through OutputFiles: the
// file holds them all, or keeps what it held. False when it could not;
// `reason` then says why.
bool WriteWholeFile(Env& env, const std::string& path, std::string_view bytes, std::string* reason = nullptr);

// True when two outputs would end as one file: the same file already, or
// the same final name in the same folder however the folder is spelled
// (through a link to it, or not yet made). The tools check every pair of
// their outputs, and each output against each input, before writing any.
bool SameDestination(Env& env, const std::string& a, const std::string& b);

}  // namespace oska::sys

#endif  // OSKA_SYSTEM_OUTPUT_FILE_H_
