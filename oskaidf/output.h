// What oska-idf writes: the aligned table for people, CSV and JSON with
// every figure for scripts, and the decks for oska (a RAIN run of each
// return period's quantiles, an EBD run of each least-squares equation).
#ifndef OSKA_OSKAIDF_OUTPUT_H_
#define OSKA_OSKAIDF_OUTPUT_H_

#include <string>
#include <vector>

#include "idf/idf.h"
#include "oskaidf/input.h"

namespace oskaidf {

enum class Format { kTable, kCsv, kJson };

// What the outputs say besides the analysis.
struct Context {
  Units units = Units::kInches;
  idf::Options options;
  bool record = false;          // the maxima come from a record
  idf::RecordSummary summary;   // of the record
  int first_month = 1;          // of the record's years
  std::vector<std::string> notes;  // the tool's own, before the analysis'
  // Why the program refuses each return period's points, in one phrase
  // (empty where it fits them).
  std::vector<std::string> refusals;
  // The annual maxima analysed (inches).
  const idf::AnnualMaxima* maxima = nullptr;
};

std::string TableText(const idf::Analysis& a, const Context& c);
std::string JsonText(const idf::Analysis& a, const Context& c);
std::string CsvText(const idf::Analysis& a, const Context& c);

// "10-year", "2.33-year": the label of a return period, on the decks' first
// comment card of each run and in the outputs.
std::string PeriodLabel(double return_period);

// The decks: every return period a run, then the END card. `notes` gets a
// note for each value that no 8 columns hold exactly.
std::string RainDeck(const idf::Analysis& a, const Context& c, std::vector<std::string>& notes);
std::string EbdDeck(const idf::Analysis& a, const Context& c, std::vector<std::string>& notes);

// The charts of --plot: the intensity-duration-frequency chart, and one
// frequency chart a duration (in the order of the durations).
std::string IdfChartText(const idf::Analysis& a, const Context& c);
std::vector<std::string> FrequencyChartTexts(const idf::Analysis& a, const Context& c);

}  // namespace oskaidf

#endif  // OSKA_OSKAIDF_OUTPUT_H_
