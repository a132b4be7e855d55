// The confidence band of the least-squares fit: its level and the minutes
// it covers, shared by the fit and the quantiles of Student's t.
#ifndef OSKA_LSQ_BAND_LEVEL_H_
#define OSKA_LSQ_BAND_LEVEL_H_

namespace oska::lsq {

// The band: its confidence level and the minutes it covers at least (the
// report's table); it goes on to the longest duration measured.
inline constexpr double kBandLevel = 0.90;
inline constexpr int kBandFirstMinute = 1;
inline constexpr int kBandLastMinute = 60;
inline constexpr int kBandMinutes = kBandLastMinute - kBandFirstMinute + 1;
// The band goes no further than a week, however long the longest duration.
inline constexpr int kBandFurthestMinute = 7 * 24 * 60;

}  // namespace oska::lsq

#endif  // OSKA_LSQ_BAND_LEVEL_H_
