// Where the fit calls the numeric functions: the "Called at" of a report
// that the fit, by its checks, never writes. Used by the trial, the table
// of logarithms and the reference fit alike.
#ifndef OSKA_FIT_CALL_SITES_H_
#define OSKA_FIT_CALL_SITES_H_

namespace oska {

constexpr unsigned kSiteY = 0x1A4;
constexpr unsigned kSiteX = 0x1C2;
constexpr unsigned kSiteBls = 0x25E;
constexpr unsigned kSitePair = 0x2D9;
constexpr unsigned kSiteE = 0x3B0;
constexpr unsigned kSiteB = 0x3D8;
constexpr unsigned kSiteD = 0x3FD;

}  // namespace oska

#endif  // OSKA_FIT_CALL_SITES_H_
