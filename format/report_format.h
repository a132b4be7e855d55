// The report's format: every record the program writes on unit 6 besides
// the deck-error records, as the layouts it writes them by, and the texts
// and item positions that a reader of reports checks them against.
//
// A report is: the dialogue's console output when the report is the console
// (the prompts among it), the report heading, then for every card its copy,
// and for every run card the run's report: the method line, e, b and d, the
// equation, the table's headings, kRows rows and the page eject.
#ifndef OSKA_FORMAT_REPORT_FORMAT_H_
#define OSKA_FORMAT_REPORT_FORMAT_H_

#include <cstddef>
#include <string_view>

#include "format/deck_format.h"
#include "runtime/record.h"

namespace oska {

// The copy of a card.
inline constexpr Item kCardCopy[] = {Blank(1), Text(kCardWidth)};

// The dialogue's two prompts on the console.
inline constexpr std::string_view kInputPrompt = "Enter Input File Name......... ";
inline constexpr std::string_view kOutputPrompt = "Enter Output File or Device... ";
inline constexpr Item kPromptInput[] = {Blank(5), Lit(kInputPrompt)};
inline constexpr Item kPromptOutput[] = {Blank(5), Lit(kOutputPrompt)};

// The report heading: the program's version, the run date and time (texts
// of kStampWidth), then three empty records.
inline constexpr int kStampWidth = 16;
namespace heading_item {
inline constexpr size_t kVersionLabel = 1, kVersion = 2, kDateGap = 3, kDateLabel = 4, kDate = 5,
                        kTimeGap = 6, kTimeLabel = 7, kTime = 8, kEnd = 9;
}  // namespace heading_item
inline constexpr Item kHeading[] = {
    Blank(1), Lit("OSKA - Version: "), Real(4, 2), Blank(2), Lit("RUN DATE: "), Text(kStampWidth),
    Blank(1), Lit("TIME: "), Text(kStampWidth), Slash(), Slash(), Slash(),
};

// The run's report, in the order written.
inline constexpr std::string_view kMethodLabel = "Method Specified = ";
inline constexpr std::string_view kRainMethod = "RAIN - Calculated e,b,d";
inline constexpr std::string_view kEbdMethod = "EBD  - e,b,d given";
inline constexpr Item kRainLine[] = {Slash(), Slash(), Blank(1), Lit(kMethodLabel),
                                     Lit(kRainMethod), Slash(), Slash()};
inline constexpr Item kEbdLine[] = {Slash(), Slash(), Blank(1), Lit(kMethodLabel),
                                    Lit(kEbdMethod), Slash(), Slash()};

// The coefficient lines: item 1 the label, item 2 the value's field.
inline constexpr Item kELine[] = {Blank(1), Lit("e ="), Real(10, 3)};
inline constexpr Item kBLine[] = {Blank(1), Lit("b ="), Real(8, 1)};
inline constexpr Item kDLine[] = {Blank(1), Lit("d ="), Real(8, 1), Slash(), Slash()};
inline constexpr size_t kCoefficientLabel = 1, kCoefficientValue = 2;

inline constexpr std::string_view kEquationText = "For use in the equation: I = b / (tc+d)**e";
inline constexpr Item kEquation[] = {Blank(1), Lit(kEquationText), Slash(), Slash()};

// The three column headings of the table, kHeadWidth columns each, written
// by kHeadings as three records (items kHeadingText[k] take heading k + 1).
inline constexpr int kHeadWidth = 64;
inline constexpr std::string_view kTableHeadings[3] = {
    "                Calculated               Given",
    "Duration     Rainfall Intensity     Rainfall Intensity",
    "(minutes)       (inches/hr)           (inches/hr)",
};
inline constexpr Item kHeadings[] = {Blank(5), Text(kHeadWidth), Slash(),
                                     Blank(4), Text(kHeadWidth), Slash(),
                                     Blank(4), Text(kHeadWidth), Slash()};
inline constexpr size_t kHeadingText[3] = {1, 4, 7};

// The table: a row for each of the durations 1 to kRows minutes; a row that
// shows a given point, and one that does not.
inline constexpr int kRows = 60;
namespace row_item {
inline constexpr size_t kDuration = 1, kDurationGap = 2, kCalculated = 3, kCalculatedGap = 4,
                        kGiven = 5, kPctLabel = 6, kPct = 7;
}  // namespace row_item
inline constexpr std::string_view kPctLabel = "   % DIFFERENCE=";
inline constexpr Item kMatchedRow[] = {Blank(1),  Real(10, 0), Blank(8), Real(10, 2),
                                       Blank(11), Real(10, 2), Lit(kPctLabel),
                                       Real(6, 2)};
inline constexpr Item kPlainRow[] = {Blank(1), Real(10, 0), Blank(8), Real(10, 2), Blank(11)};

// The page eject after the table.
inline constexpr Item kEject[] = {Lit("1")};

// Where item `k` of a one-record layout begins in the record's printed text
// (the text after the line control), and that text's length.
constexpr size_t TextOffset(Layout layout, size_t k) {
  return static_cast<size_t>(ItemColumn(layout, k) - 2);
}
constexpr size_t TextLength(Layout layout) { return TextOffset(layout, layout.size()); }

}  // namespace oska

#endif  // OSKA_FORMAT_REPORT_FORMAT_H_
