// Series turned into text on several threads and handed on in the order
// they were read, in bounded memory: a few batches of series per thread are
// in flight at once, however long the table.
#ifndef OSKA_OSKAFIT_JOBS_H_
#define OSKA_OSKAFIT_JOBS_H_

#include <functional>
#include <string>

#include "oskafit/series.h"

namespace oskafit {

// The most threads --jobs takes.
inline constexpr int kMaxJobs = 256;

// The processors this process may run on (its affinity), at least 1.
int ProcessorsAvailable();

// What one series, or a run of series, gives: the text for standard output
// and for each deck.
struct SeriesTexts {
  std::string out, deck, ebd;
  void Clear() { out.clear(), deck.clear(), ebd.clear(); }
};

// Series are read by next(series) until it returns false, on the calling
// thread. Each is given to work(worker, series, texts) (which may change
// the series), worker in
// [0, jobs), which appends its texts; work runs on `jobs` threads of its
// own (jobs > 1) or on the calling thread (jobs 1), never on two threads
// with the same worker. emit(texts) receives, on the calling thread, the
// texts of consecutive series in the order read, and returns false to
// stop: then no more series are read and InOrder returns false once the
// threads have finished what they hold. With jobs 1 every series is
// emitted on its own, as soon as it is made.
bool InOrder(int jobs, const std::function<bool(Series&)>& next,
             const std::function<void(int, Series&, SeriesTexts&)>& work,
             const std::function<bool(SeriesTexts&)>& emit);

}  // namespace oskafit

#endif  // OSKA_OSKAFIT_JOBS_H_
