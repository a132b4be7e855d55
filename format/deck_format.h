// The deck's format: cards of 80 columns whose kind is decided by fixed
// columns, the value fields of the e, b, d and point cards, the rule a
// duration obeys, the most points of a run, and the methods.
#ifndef OSKA_FORMAT_DECK_FORMAT_H_
#define OSKA_FORMAT_DECK_FORMAT_H_

#include <cstdint>
#include <string_view>

namespace oska {

// Columns of a card; a shorter line is blank-padded, a longer one cut.
constexpr int kCardWidth = 80;

// The most point cards a run holds: the 21st is refused.
constexpr int kMaxPoints = 20;

// The method that the method cards choose; it carries over from run to run.
constexpr int32_t kMethodNone = 0;
constexpr int32_t kMethodRain = 1;
constexpr int32_t kMethodEbd = 2;

// The kinds of card, by the first test that the card passes, in this order:
// "END" in columns 1-3, "$" in column 1 (a comment), "RUN", "EBD", "RAIN",
// "E=", "B=", "D=" from column 1, "T=" in columns 1-2 with "I=" in columns
// 11-12 (a point card); anything else is not recognised.
enum class CardKind { kEnd, kComment, kRun, kEbd, kRain, kE, kB, kD, kPoint, kUnknown };
CardKind ClassifyCard(std::string_view card);

// The value field of an e, b or d card, and the duration's of a point card:
// columns 3-10 (a comma may end it sooner). The intensity's field of a point
// card begins kIntensityGap columns after the point where the duration's
// field ended (past "I=") and is as wide.
constexpr int kFieldColumn = 3;
constexpr int kFieldWidth = 8;
constexpr int kIntensityGap = 2;

// The longest duration a point card may give, in minutes.
constexpr int kLongestDuration = 60;

// A whole number of minutes from 0 to kLongestDuration; a value outside the
// 32-bit range has no whole part and never passes.
bool GoodDuration(float x);

// The durations that a RAIN run must have among its points.
constexpr float kStandardDurations[] = {5.0f, 10.0f, 15.0f, 30.0f, 60.0f};

}  // namespace oska

#endif  // OSKA_FORMAT_DECK_FORMAT_H_
