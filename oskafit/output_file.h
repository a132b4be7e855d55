// A file written whole or not at all: created new (never through a link)
// under a temporary name beside its own, given its name by Commit once
// whole, removed otherwise.
#ifndef OSKA_OSKAFIT_OUTPUT_FILE_H_
#define OSKA_OSKAFIT_OUTPUT_FILE_H_

#include <string>
#include <string_view>

#include "system/env.h"

namespace oskafit {

// Temporary names tried, NAME.oska-fit-0 up, before creating gives up.
inline constexpr int kTemporaryNames = 100;
// The longest path of an output file, temporary suffix included.
inline constexpr size_t kMaxPath = 4096;

// True when an output may take the name `path`: nothing is there, or a
// regular file (through a link or not). A FIFO, a device or a directory is
// never replaced by a deck.
bool CanTakeName(oska::sys::Env& env, const char* path);

class OutputFile {
 public:
  explicit OutputFile(oska::sys::Env& env) : env_(env) {}
  ~OutputFile() { Abandon(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file for `path`; false when none can be made.
  bool Create(const std::string& path);
  // False when the bytes could not all be written (a full disk).
  bool Write(std::string_view bytes);
  // Closes the file and gives it its name; false when the system refuses.
  bool Commit();
  // Closes and removes the temporary file, if any.
  void Abandon();
  // Removes the temporary file with calls a signal handler may make.
  void RemoveNow() const;

 private:
  oska::sys::Env& env_;
  int fd_ = -1;
  std::string path_;
  char temp_[kMaxPath + 32] = {};
};

}  // namespace oskafit

#endif  // OSKA_OSKAFIT_OUTPUT_FILE_H_
