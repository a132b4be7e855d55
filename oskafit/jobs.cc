#include "oskafit/jobs.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace oskafit {
namespace {

// A batch closes at this many series or points, whichever comes first:
// large enough that handing it over costs little beside its fits, small
// enough that the batches in flight hold little.
constexpr size_t kBatchSeries = 16;
constexpr size_t kBatchPoints = 4096;
// Batches in flight per thread. The output goes in the order read, so a
// batch whose thread the system has set aside holds back those after it:
// with a few batches per thread the others wait, on a busy machine most of
// the time (6 threads gave 1.8 times one thread with 2 a thread, 6 times
// with 8, at the same load).
constexpr size_t kBatchesPerJob = 8;

struct Batch {
  std::vector<Series> series;
  SeriesTexts texts;
  bool done = false;
};

}  // namespace

int ProcessorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

bool InOrder(int jobs, const std::function<bool(Series&)>& next,
             const std::function<void(int, Series&, SeriesTexts&)>& work,
             const std::function<bool(SeriesTexts&)>& emit) {
  if (jobs <= 1) {
    Series s;
    SeriesTexts texts;
    while (next(s)) {
      texts.Clear();
      work(0, s, texts);
      if (!emit(texts)) return false;
    }
    return true;
  }

  std::mutex m;
  std::condition_variable to_work, to_emit;
  std::deque<Batch*> waiting;  // for a thread, in the order read
  bool closing = false;

  // The threads take no signal: a stop is handled on the calling thread.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::vector<std::thread> threads;
  for (int w = 0; w < jobs; ++w) {
    threads.emplace_back([&, w] {
      for (;;) {
        Batch* b;
        {
          std::unique_lock<std::mutex> lock(m);
          to_work.wait(lock, [&] { return closing || !waiting.empty(); });
          if (waiting.empty()) return;
          b = waiting.front();
          waiting.pop_front();
        }
        for (Series& s : b->series) work(w, s, b->texts);
        std::lock_guard<std::mutex> lock(m);
        b->done = true;
        to_emit.notify_one();
      }
    });
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);

  const size_t slots = kBatchesPerJob * static_cast<size_t>(jobs);
  std::vector<std::unique_ptr<Batch>> pool;
  std::vector<Batch*> free;
  std::deque<Batch*> in_flight;  // in the order read
  bool ok = true;

  // Emits the oldest batch in flight, waiting for it when `wait`; false
  // when it is not done (and not waited for) or when emit refused it.
  auto emit_oldest = [&](bool wait) {
    Batch* b = in_flight.front();
    {
      std::unique_lock<std::mutex> lock(m);
      if (!wait && !b->done) return false;
      to_emit.wait(lock, [&] { return b->done; });
    }
    in_flight.pop_front();
    ok = ok && emit(b->texts);
    b->series.clear();
    b->texts.Clear();
    b->done = false;
    free.push_back(b);
    return ok;
  };

  for (bool more = true; more && ok;) {
    if (free.empty() && pool.size() < slots) {
      pool.push_back(std::make_unique<Batch>());
      free.push_back(pool.back().get());
    }
    if (free.empty() && !emit_oldest(true)) break;
    Batch* b = free.back();
    free.pop_back();
    size_t points = 0;
    while (b->series.size() < kBatchSeries && points < kBatchPoints) {
      Series s;
      if (!next(s)) {
        more = false;
        break;
      }
      points += s.t.size();
      b->series.push_back(std::move(s));
    }
    if (b->series.empty()) {
      free.push_back(b);
      break;
    }
    in_flight.push_back(b);
    {
      std::lock_guard<std::mutex> lock(m);
      waiting.push_back(b);
    }
    to_work.notify_one();
    // Whatever is done already goes out now, keeping the output flowing.
    while (ok && !in_flight.empty() && emit_oldest(false)) {
    }
  }
  while (ok && !in_flight.empty()) emit_oldest(true);

  {
    std::lock_guard<std::mutex> lock(m);
    closing = true;
    waiting.clear();  // after a refusal: the batches not begun are dropped
  }
  to_work.notify_all();
  for (std::thread& t : threads) t.join();
  return ok;
}

}  // namespace oskafit
