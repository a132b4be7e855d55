// The results of each series, as an aligned table for people or as CSV or
// JSON for scripts, written a series at a time so that any number of series
// streams through.
#ifndef OSKA_OSKAFIT_OUTPUT_H_
#define OSKA_OSKAFIT_OUTPUT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lsq/lsq.h"
#include "oskafit/compare.h"
#include "oskafit/series.h"

namespace oskafit {

namespace lsq = ::oska::lsq;

enum class Format { kTable, kCsv, kJson };

// The columns of a CSV or JSON record, in their order; b_mm only with
// intensities in mm/hr.
enum class Column {
  kSeries,
  kFit,
  kRefusal,
  kProgramText,
  kE,
  kB,
  kD,
  kBMm,
  kSeE,
  kSeB,
  kSeD,
  kDAtEdge,
  kMaxAbsPct,
  kWorstUnderPct,
  kRmsPct,
  kDifferencesPct,
  kRoundedE,
  kRoundedB,
  kRoundedD,
  kRoundedMaxAbsPct,
  kRoundedWorstUnderPct,
  kRoundedRmsPct,
  kBandLo,
  kBandHi,
  kNotes,
};
inline constexpr int kColumns = static_cast<int>(Column::kNotes) + 1;
inline constexpr uint32_t kAllColumns = (uint32_t{1} << kColumns) - 1;

// The column's name in the CSV header and as a JSON key ("band_lo").
const char* ColumnName(Column c);

// The columns named in `list` (names separated by commas, in any order; a
// name twice is once), as a set of bits 1 << Column; false with `why` set
// for an empty list or a name that is no column with these units.
bool ParseColumns(std::string_view list, Units units, uint32_t& columns, std::string& why);

struct OutputOptions {
  Format format = Format::kTable;
  Units units = Units::kInches;
  lsq::Model model = lsq::Model::kIntensity;
  // The columns of CSV and JSON records that are written, in their own
  // order whatever the order named (the table for people has them all).
  uint32_t columns = kAllColumns;
};

// Each call appends its text to `out`.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual void Begin(std::string& out) = 0;
  virtual void Write(const Series& s, const SeriesFits& fits, std::string& out) = 0;
  virtual void End(std::string& out) = 0;
  // A writer in this one's state (past the header once that is written),
  // to write series on another thread as this one would.
  virtual std::unique_ptr<Writer> Clone() const = 0;
};

std::unique_ptr<Writer> MakeWriter(const OutputOptions& options);

// The fit's name in CSV and JSON: "program", "least_squares" (of I) or
// "least_squares_log" (of ln I).
const char* LeastSquaresName(lsq::Model model);

}  // namespace oskafit

#endif  // OSKA_OSKAFIT_OUTPUT_H_
