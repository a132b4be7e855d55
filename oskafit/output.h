// The results of each series, as an aligned table for people or as CSV or
// JSON for scripts, written a series at a time so that any number of series
// streams through.
#ifndef OSKA_OSKAFIT_OUTPUT_H_
#define OSKA_OSKAFIT_OUTPUT_H_

#include <memory>
#include <string>

#include "lsq/lsq.h"
#include "oskafit/compare.h"
#include "oskafit/series.h"

namespace oskafit {

namespace lsq = ::oska::lsq;

enum class Format { kTable, kCsv, kJson };

struct OutputOptions {
  Format format = Format::kTable;
  Units units = Units::kInches;
  lsq::Model model = lsq::Model::kIntensity;
};

// Each call appends its text to `out`.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual void Begin(std::string& out) = 0;
  virtual void Write(const Series& s, const SeriesFits& fits, std::string& out) = 0;
  virtual void End(std::string& out) = 0;
};

std::unique_ptr<Writer> MakeWriter(const OutputOptions& options);

// The fit's name in CSV and JSON: "program", "least_squares" (of I) or
// "least_squares_log" (of ln I).
const char* LeastSquaresName(lsq::Model model);

}  // namespace oskafit

#endif  // OSKA_OSKAFIT_OUTPUT_H_
