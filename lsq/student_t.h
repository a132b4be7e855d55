// Quantiles of Student's t distribution, for the confidence band.
#ifndef OSKA_LSQ_STUDENT_T_H_
#define OSKA_LSQ_STUDENT_T_H_

namespace oska::lsq {

// P(T <= t) for T of Student's t distribution with dof > 0 degrees of
// freedom.
double StudentTCdf(double t, double dof);

// The t with P(T <= t) = p, for 0.5 <= p < 1 and dof > 0 (found by
// bisection of StudentTCdf to the last bit).
double StudentTQuantile(double p, double dof);

// StudentTQuantile((1 + kBandLevel) / 2, dof): the factor of a two-sided
// band of level kBandLevel, kept in a table for the usual dof and expanded
// in 1/dof beyond it. Safe to call from many threads at once (the other two
// functions call lgamma, which is not).
double BandQuantile(int dof);

// The same for any dof of at least 1 (NaN below): from a table at steps of
// 1/8 up to 32 and of 1 up to 256, read between its entries along the
// chord (which lies above the convex curve: never a narrower band, and
// wider by 1.1 % at most, between 1 and 2 degrees of freedom), and the
// expansion beyond. Thread-safe as BandQuantile.
double BandQuantileAt(double dof);

}  // namespace oska::lsq

#endif  // OSKA_LSQ_STUDENT_T_H_
