// Helpers for the tests of oska-plot: fixture files and whole-report reads.
#ifndef OSKA_PLOT_TEST_UTIL_H_
#define OSKA_PLOT_TEST_UTIL_H_

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plot/byte_input.h"
#include "plot/report_reader.h"

namespace plot::testing {

// OSKA_SOURCE_DIR must be defined as a string literal when the tests are compiled.
inline std::string SourcePath(const std::string& rel) { return std::string(OSKA_SOURCE_DIR) + "/" + rel; }

// Binary mode keeps line ends and control bytes as they are on disk. A file that cannot be opened
// gives an empty string, not an error.
inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline std::vector<std::string> DeckFixtures() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(SourcePath("tests/decks"))) {
    names.push_back(e.path().filename().string());
  }
  // Directory order is unspecified; sorting makes the tests visit the decks in the same order
  // everywhere.
  std::sort(names.begin(), names.end());
  return names;
}

struct Read {
  std::vector<Run> runs;
  std::string deck_error;
};

// All runs of `report`; throws BadReport.
inline Read ReadAll(const std::string& report) {
  ByteInput in(report);
  ReportReader reader(in);
  Read out;
  Run run;
  while (reader.Next(run)) out.runs.push_back(run);
  // Taken after the loop, once the reader has gone through the whole report.
  out.deck_error = reader.deck_error();
  return out;
}

}  // namespace plot::testing

#endif  // OSKA_PLOT_TEST_UTIL_H_
