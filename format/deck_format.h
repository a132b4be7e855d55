// The deck's format: the width of a card, the most points a run holds, and
// the methods that the method cards choose.
#ifndef OSKA_FORMAT_DECK_FORMAT_H_
#define OSKA_FORMAT_DECK_FORMAT_H_

#include <cstdint>

namespace oska {

constexpr int kCardWidth = 80;
constexpr int kMaxPoints = 20;

constexpr int32_t kMethodNone = 0;
constexpr int32_t kMethodRain = 1;
constexpr int32_t kMethodEbd = 2;

}  // namespace oska

#endif  // OSKA_FORMAT_DECK_FORMAT_H_
