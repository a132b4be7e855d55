// The least-squares fits of the rainfall equation.
//
// Both fits work on the points sorted by duration (then intensity), so that
// every sum runs in one order whatever the order of the input: shuffled
// points give the same result to the last bit.
//
// The start. For a fixed d the points (ln(t + d), ln I) are fitted by a
// straight line of slope -e and intercept ln b; its sum of squares S(d) is
// the profile of the fit of ln I. S is sampled on a coarse grid of d even
// in ln(1 + d), and a parabola through the least sample and its two
// neighbours places the start. That start lies in the valley of the
// optimum; Levenberg-Marquardt then takes e, ln b and d together to full
// precision, on the residuals of ln I for the fit of ln I and on those of I
// for the fit of I. The fit of I works with ln b in place of b, which keeps
// its steps in scale however large b is.
#include "lsq/lsq.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <span>
#include <vector>

#include "lsq/levenberg.h"
#include "lsq/student_t.h"

namespace oska::lsq {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The coarse grid of the start: this many intervals from d_lo to d_max,
// even in ln(1 + d). Fine enough that the least sample lies in the valley
// of the least sum of squares for the points of a rainfall curve, however
// scattered.
constexpr int kStartIntervals = 6;

// Working storage of n values: on the stack for up to kOnStack of them (a
// fit of a few dozen points allocates nothing for its passes), else on the
// heap.
template <class T, size_t kOnStack>
class Work {
 public:
  explicit Work(size_t n) : data_(n <= kOnStack ? stack_ : (heap_ = std::make_unique<T[]>(n)).get()) {}
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
  T* data() { return data_; }

 private:
  T stack_[kOnStack];
  std::unique_ptr<T[]> heap_;
  T* data_;
};

// Points up to this many are worked on the stack.
constexpr size_t kPointsOnStack = 64;

struct Points {
  std::span<const double> t, i, y;  // sorted by t, then i; y = ln i
  std::span<double> x;              // scratch: ln(t + d)
};

// The straight line of ln I on ln(t + d): e, ln b and its sum of squares;
// sse is infinite when the line has no value.
struct Line {
  double e, lnb, sse;
};

// The abscissae x = ln(t + d) of a line's fit: their mean and their sum of
// squares about it, the part of the fit that the intensities do not enter.
struct Abscissae {
  double xm, sxx;
};

Abscissae LogsAt(std::span<const double> t, double d, double* x) {
  const size_t n = t.size();
  double xm = 0;
  for (size_t j = 0; j < n; ++j) {
    x[j] = std::log(t[j] + d);
    xm += x[j];
  }
  xm /= n;
  double sxx = 0;
  for (size_t j = 0; j < n; ++j) sxx += (x[j] - xm) * (x[j] - xm);
  return {xm, sxx};
}

// The line through (x, y), ym the mean of y.
Line FitLine(const double* x, const Abscissae& a, std::span<const double> y, double ym) {
  const size_t n = y.size();
  double sxy = 0;
  for (size_t j = 0; j < n; ++j) sxy += (x[j] - a.xm) * (y[j] - ym);
  const double slope = sxy / a.sxx;
  double sse = 0;
  for (size_t j = 0; j < n; ++j) {
    const double r = (y[j] - ym) - slope * (x[j] - a.xm);
    sse += r * r;
  }
  if (!std::isfinite(sse)) sse = std::numeric_limits<double>::infinity();
  return {-slope, ym - slope * a.xm, sse};
}

constexpr int kGrid = kStartIntervals + 1;

// The coarse grid of the start: u even in ln(1 + d) from d_lo to d_max,
// and d at each.
void GridOf(double d_lo, double d_max, double u[kGrid], double d[kGrid]) {
  const double u0 = std::log1p(d_lo), u1 = std::log1p(d_max);
  for (int k = 0; k < kGrid; ++k) {
    u[k] = u0 + (u1 - u0) * k / kStartIntervals;
    d[k] = k == 0 ? d_lo : k == kStartIntervals ? d_max : std::expm1(u[k]);
  }
}

// The grid and its abscissae for the durations a thread last started from
// (up to kPointsOnStack of them). The series of a table mostly share their
// durations, and then the grid's logarithms are those of the series before.
struct HeldGrid {
  size_t n = 0;  // 0: none held
  double d_lo = 0, d_max = 0;
  double t[kPointsOnStack] = {};
  double u[kGrid] = {}, d[kGrid] = {};
  double x[kGrid][kPointsOnStack] = {};
  Abscissae a[kGrid] = {};
};

bool SameBits(const double* a, const double* b, size_t n) { return std::memcmp(a, b, n * sizeof(double)) == 0; }

// The held grid of the durations t (sorted) and this search of d, made
// unless it is held already; null for more than kPointsOnStack durations.
const HeldGrid* GridFor(std::span<const double> t, double d_lo, double d_max) {
  const size_t n = t.size();
  if (n > kPointsOnStack) return nullptr;
  thread_local HeldGrid held;
  if (held.n == n && SameBits(&held.d_lo, &d_lo, 1) && SameBits(&held.d_max, &d_max, 1) &&
      SameBits(held.t, t.data(), n)) {
    return &held;
  }
  held.n = n;
  held.d_lo = d_lo;
  held.d_max = d_max;
  std::copy(t.begin(), t.end(), held.t);
  GridOf(d_lo, d_max, held.u, held.d);
  for (int k = 0; k < kGrid; ++k) held.a[k] = LogsAt(t, held.d[k], held.x[k]);
  return &held;
}

// The start e, ln b, d: the least S of the coarse grid, moved to the vertex
// of the parabola through it and its neighbours (in ln(1 + d)) when that
// does better.
void Start(const Points& p, double d_lo, double d_max, double q[3]) {
  const size_t n = p.t.size();
  double ym = 0;
  for (size_t j = 0; j < n; ++j) ym += p.y[j];
  ym /= n;
  const HeldGrid* held = GridFor(p.t, d_lo, d_max);
  double own_u[kGrid], own_d[kGrid];
  if (held == nullptr) GridOf(d_lo, d_max, own_u, own_d);
  const double* u = held != nullptr ? held->u : own_u;
  const double* grid_d = held != nullptr ? held->d : own_d;
  Line line[kGrid];
  int best = 0;
  for (int k = 0; k < kGrid; ++k) {
    if (held != nullptr) {
      line[k] = FitLine(held->x[k], held->a[k], p.y, ym);
    } else {
      const Abscissae a = LogsAt(p.t, grid_d[k], p.x.data());
      line[k] = FitLine(p.x.data(), a, p.y, ym);
    }
    if (line[k].sse < line[best].sse) best = k;
  }
  Line l = line[best];
  double d = grid_d[best];
  if (best > 0 && best < kStartIntervals) {
    const double sm = line[best - 1].sse, s0 = line[best].sse, sp = line[best + 1].sse;
    const double curve = sm - 2 * s0 + sp;
    if (std::isfinite(curve) && curve > 0) {
      const double h = u[best + 1] - u[best];
      const double v = std::clamp(u[best] - h * (sp - sm) / (2 * curve), u[best - 1], u[best + 1]);
      const double dv = std::clamp(std::expm1(v), d_lo, d_max);
      const Abscissae av = LogsAt(p.t, dv, p.x.data());
      const Line lv = FitLine(p.x.data(), av, p.y, ym);
      if (lv.sse < l.sse) l = lv, d = dv;
    }
  }
  q[0] = l.e;
  q[1] = l.lnb;
  q[2] = d;
}

// What a model keeps of each point at the parameters it was last asked
// about (tried) and at those Levenberg last took (taken, its answer once it
// returns): ln(t + d) and the curve, two values a point each.
struct AtPoints {
  double* tried;
  double* taken;
  void Took() { std::swap(tried, taken); }
};

// Residuals ln b - e ln(t + d) - ln I; parameters e, ln b, d.
struct LogModel {
  const Points& p;
  AtPoints& at;
  bool Normal(const double q[3], NormalEquations& ne) const {
    NormalSums s;
    for (size_t j = 0; j < p.t.size(); ++j) {
      const double td = p.t[j] + q[2];
      const double x = std::log(td);
      at.tried[j] = x;
      const double r = q[1] - q[0] * x - p.y[j];
      s.Add(r, -x, 1.0, -q[0] / td);
    }
    s.Store(ne);
    return std::isfinite(ne.sse);
  }
  void Took() const { at.Took(); }
};

// Residuals exp(ln b - e ln(t + d)) - I; parameters e, ln b, d.
struct IntensityModel {
  const Points& p;
  AtPoints& at;
  bool Normal(const double q[3], NormalEquations& ne) const {
    const size_t n = p.t.size();
    NormalSums s;
    for (size_t j = 0; j < n; ++j) {
      const double td = p.t[j] + q[2];
      const double l = std::log(td);
      const double f = std::exp(q[1] - q[0] * l);
      at.tried[j] = l;
      at.tried[n + j] = f;
      s.Add(f - p.i[j], -f * l, f, -q[0] * f / td);
    }
    s.Store(ne);
    return std::isfinite(ne.sse);
  }
  void Took() const { at.Took(); }
};

// Residual and Jacobian row of point j at q (e, ln b, d): of ln I for the
// fit of ln I, of I for the fit of I. `at` holds ln(t + d) and (for the fit
// of I) the curve at each point, as the model made them at q.
void PointRow(const Points& p, bool log, const double q[3], const double* at, size_t j, double& r,
              std::array<double, 3>& row) {
  const double td = p.t[j] + q[2];
  const double l = at[j];
  if (log) {
    r = q[1] - q[0] * l - p.y[j];
    row = {-l, 1.0, -q[0] / td};
  } else {
    const double f = at[p.t.size() + j];
    r = f - p.i[j];
    row = {-f * l, f, -q[0] * f / td};
  }
}

// The band at a minute, from the gradient g of the curve there. With C =
// (J'J)**-1 and a_j = J_j C g, the curve's value is sum_j a_j y_j to first
// order, and its HC2 variance is sum_j a_j**2 r_j**2 / (1 - h_j). With
// c_j = a_j**2 / (1 - h_j) and M = I - H, Bell and McCaffrey's degrees of
// freedom are tr(DM)**2 / tr(DMDM), D = diag(c).
//
// All of it is worked in the orthonormal basis of J's columns: J = Q R, R
// from the Cholesky factor of J'J with its columns scaled to a diagonal of
// 1, Q_j = R**-T J_j the rows of Q. Then h_j = |Q_j|**2, a_j = Q_j . z
// with z = R**-T g, tr(DM) = sum_j a_j**2 = |z|**2, and tr(DMDM) = sum_j
// c_j**2 (1 - 2 h_j) + |K|**2, K = sum_j c_j Q_j Q_j' (3 by 3, its
// Frobenius norm). Each is a form in z alone: with p the six products z_a
// z_b (a <= b), the variance is va . p and tr(DMDM) is p' T p, va and T
// sums over the points made once a fit; every minute then costs some eighty
// operations, whatever the number of points. In this basis no entry of a
// form is much larger than the form (|a_j| <= |Q_j| |z| and |Q_j| <= 1),
// so that expanding the fourth powers loses nothing to cancellation.
struct BandForms {
  // z = R**-T (g scaled): with d held, the third row and column of R are
  // those of the identity and its scale 0, so that z_2 is 0.
  double scale[3] = {0, 0, 0};  // 1 / sqrt((J'J)_aa)
  double r01 = 0, r02 = 0, r12 = 0;  // R, upper triangular, of the scaled J'J
  double inv[3] = {1, 1, 1};    // 1 / R_aa
  double va[6] = {};
  double tt[6][6] = {};  // T, symmetric

  // Each of these works on a double or, lane by lane with the same
  // operations, on a vector of them (Lanes: some minutes side by side).
  template <class T>
  void Whiten(const T g[3], T z[3]) const {
    z[0] = g[0] * scale[0] * inv[0];
    z[1] = (g[1] * scale[1] - r01 * z[0]) * inv[1];
    z[2] = (g[2] * scale[2] - r02 * z[0] - r12 * z[1]) * inv[2];
  }
  template <class T>
  static void Products(const T z[3], T p[6]) {
    p[0] = z[0] * z[0], p[1] = z[0] * z[1], p[2] = z[0] * z[2];
    p[3] = z[1] * z[1], p[4] = z[1] * z[2], p[5] = z[2] * z[2];
  }
  template <class T>
  T Variance(const T p[6]) const {
    T v{};
    for (int k = 0; k < 6; ++k) v += va[k] * p[k];
    return v;
  }
  template <class T>
  T TrDMDM(const T p[6]) const {
    T s{};
    for (int k = 0; k < 6; ++k) {
      T row{};
      for (int l = 0; l < 6; ++l) row += tt[k][l] * p[l];
      s += p[k] * row;
    }
    return s;
  }
};

// Two doubles side by side, each operation made on both as on one (the
// compilers' vector extension; SSE2's registers on x86-64).
using Lanes = double __attribute__((vector_size(2 * sizeof(double))));
constexpr size_t kLanes = 2;

// The pairs a <= b of the products p, and how often each stands in a
// symmetric sum over a and b.
constexpr int kPairA[6] = {0, 0, 0, 1, 1, 2}, kPairB[6] = {0, 1, 2, 1, 2, 2};
constexpr double kPairTimes[6] = {1, 2, 2, 1, 2, 1};

// The Cholesky factor of J'J with its columns scaled; false when it is
// not positive definite.
bool Factor(const NormalEquations& ne, int free, BandForms& f) {
  for (int a = 0; a < free; ++a) {
    if (!(ne.A[a][a] > 0 && std::isfinite(ne.A[a][a]))) return false;
    f.scale[a] = 1 / std::sqrt(ne.A[a][a]);
  }
  const auto at = [&](int a, int b) { return ne.A[a][b] * f.scale[a] * f.scale[b]; };
  double r[3][3] = {};
  for (int a = 0; a < free; ++a) {
    for (int b = a; b < free; ++b) {
      double v = at(a, b);
      for (int k = 0; k < a; ++k) v -= r[k][a] * r[k][b];
      if (a == b) {
        if (!(v > 0)) return false;
        r[a][a] = std::sqrt(v);
        f.inv[a] = 1 / r[a][a];
      } else {
        r[a][b] = v / r[a][a];
      }
    }
  }
  f.r01 = r[0][1], f.r02 = r[0][2], f.r12 = r[1][2];
  return true;
}

// va and T from the rows Q_j, w_j = 1 - h_j and u_j = r_j**2 / w_j: with
// (Q_j . z)**2 = rho_j . p (rho_j the products of Q_j with their counts),
// sum_j c_j**2 (1 - 2 h_j) = p' P p, P = sum_j rho_j rho_j' (2 w_j - 1) /
// w_j**2; K's six entries are G p, G = sum_j sigma_j rho_j' / w_j (sigma_j
// the products of Q_j), and |K|**2 = (G p)' diag(counts) (G p).
void Moments(size_t n, const double* qrows, const double* w, const double* u, BandForms& f) {
  double pm[6][6] = {}, gm[6][6] = {};
  for (size_t j = 0; j < n; ++j) {
    const double* q = qrows + 3 * j;
    double sigma[6], rho[6];
    for (int k = 0; k < 6; ++k) {
      sigma[k] = q[kPairA[k]] * q[kPairB[k]];
      rho[k] = kPairTimes[k] * sigma[k];
    }
    const double alpha = (2 * w[j] - 1) / (w[j] * w[j]), beta = 1 / w[j];
    double arho[6], bsigma[6];
    for (int k = 0; k < 6; ++k) {
      f.va[k] += u[j] * rho[k];
      arho[k] = alpha * rho[k];
      bsigma[k] = beta * sigma[k];
    }
    for (int k = 0; k < 6; ++k) {
      for (int l = k; l < 6; ++l) pm[k][l] += arho[k] * rho[l];
      for (int l = 0; l < 6; ++l) gm[k][l] += bsigma[k] * rho[l];
    }
  }
  for (int k = 0; k < 6; ++k) {
    for (int l = k; l < 6; ++l) {
      double z = 0;
      for (int m = 0; m < 6; ++m) z += gm[m][k] * kPairTimes[m] * gm[m][l];
      f.tt[k][l] = f.tt[l][k] = pm[k][l] + z;
    }
  }
}

// The errors, the band and the sum of squares from the normal equations at
// the answer q (e, ln b, d) of either fit, `at` what the model made of each
// point there (PointRow); `work` has room for 5 values a point.
void Finish(const NormalEquations& ne, const double q[3], const Points& p, const double* at, bool band, double* work,
            Fit& fit) {
  const int free = fit.d_at_edge ? 2 : 3;
  const size_t n = p.t.size();
  fit.sse = ne.sse;
  fit.dof = static_cast<int>(n) - free;
  double cov[3][3];
  const bool inverted = fit.dof > 0 && Invert(ne, free, cov);
  const double s2 = fit.dof > 0 ? ne.sse / fit.dof : kNaN;
  double se[3] = {kNaN, kNaN, kNaN};
  if (inverted) {
    for (int k = 0; k < free; ++k) se[k] = std::sqrt(s2 * cov[k][k]);
  }
  // The error of ln b, times b, is the error of b.
  fit.se = {se[0], fit.coef.b * se[1], se[2]};
  const bool log = fit.model == Model::kLogIntensity;

  // The band reaches the longest duration measured, when that is past the
  // table's last minute.
  fit.band.assign(band ? static_cast<size_t>(BandMinutesFor(p.t.back())) : 0, BandPoint{});

  // For the band: each point's squared residual over 1 - h (HC2), and the
  // leverages. A point of leverage 1 (as many points as coefficients at
  // its duration) gives no band.
  BandForms forms;
  bool sandwich = inverted && band && Factor(ne, free, forms);
  if (sandwich) {
    double* qrows = work;      // the rows Q_j, three values each
    double* w = work + 3 * n;  // 1 - h
    double* u = work + 4 * n;  // r**2 / (1 - h)
    for (size_t j = 0; j < n && sandwich; ++j) {
      double r;
      std::array<double, 3> row;
      PointRow(p, log, q, at, j, r, row);
      double* qj = qrows + 3 * j;
      forms.Whiten(row.data(), qj);
      const double h = qj[0] * qj[0] + qj[1] * qj[1] + qj[2] * qj[2];
      w[j] = 1 - h;
      if (!(w[j] > 0) || !std::isfinite(r)) sandwich = false;
      u[j] = r * r / w[j];
    }
    if (sandwich) Moments(n, qrows, w, u, forms);
  }

  // The minutes in blocks: the curve and its logarithm by the library, a
  // minute at a time; then the forms, the same arithmetic for every minute
  // of the block, kLanes minutes at a time; then the factor of t and the
  // ends.
  constexpr size_t kBlock = 8;
  static_assert(kBlock % kLanes == 0 && kLanes == 2, "a block is pairs of minutes");
  for (size_t m0 = 0; m0 < fit.band.size(); m0 += kBlock) {
    const size_t count = std::min(kBlock, fit.band.size() - m0);
    double td[kBlock], l[kBlock], curve[kBlock];
    for (size_t k = 0; k < count; ++k) {
      const double t = kBandFirstMinute + static_cast<double>(m0 + k);
      BandPoint& bp = fit.band[m0 + k];
      bp.minute = kBandFirstMinute + static_cast<int>(m0 + k);
      bp.fit = curve[k] = Intensity(fit.coef, t);
      bp.lo = bp.hi = kNaN;
      td[k] = t + q[2];
      l[k] = sandwich ? std::log(td[k]) : 0;
    }
    if (!sandwich) continue;
    // A block short of kBlock minutes repeats its last one.
    for (size_t k = count; k < kBlock; ++k) td[k] = td[count - 1], l[k] = l[count - 1], curve[k] = curve[count - 1];
    double var[kBlock], ratio[kBlock], tr_dmdm[kBlock];
    for (size_t h = 0; h < kBlock; h += kLanes) {
      const Lanes tdh = {td[h], td[h + 1]}, lh = {l[h], l[h + 1]}, ch = {curve[h], curve[h + 1]};
      // The gradient of the fitted curve (of ln I for the fit of ln I) in
      // e, ln b and d, and z, its coordinates in the basis of Q.
      Lanes g[3];
      if (log) {
        g[0] = -lh, g[1] = Lanes{1.0, 1.0}, g[2] = -q[0] / tdh;
      } else {
        g[0] = -ch * lh, g[1] = ch, g[2] = -q[0] * ch / tdh;
      }
      Lanes z[3], pz[6];
      forms.Whiten(g, z);
      BandForms::Products(z, pz);
      const Lanes v = forms.Variance(pz);
      const Lanes tr_dm = pz[0] + pz[3] + pz[5];
      const Lanes dmdm = forms.TrDMDM(pz);
      const Lanes r = tr_dm * tr_dm / dmdm;
      for (size_t k = 0; k < kLanes; ++k) var[h + k] = v[k], ratio[h + k] = r[k], tr_dmdm[h + k] = dmdm[k];
    }
    for (size_t k = 0; k < count; ++k) {
      BandPoint& bp = fit.band[m0 + k];
      const double dof = tr_dmdm[k] > 0 ? ratio[k] : kNaN;
      const double half = BandQuantileAt(std::max(dof, 1.0)) * std::sqrt(var[k]);
      if (!std::isfinite(half)) continue;
      if (log) {
        const double lnf = q[1] - q[0] * l[k];
        bp.lo = std::exp(lnf - half);
        bp.hi = std::exp(lnf + half);
      } else {
        bp.lo = bp.fit - half;
        bp.hi = bp.fit + half;
      }
    }
  }
}

}  // namespace

int BandMinutesFor(double longest) {
  const int last = !(longest > kBandLastMinute)     ? kBandLastMinute
                   : longest >= kBandFurthestMinute ? kBandFurthestMinute
                                                    : static_cast<int>(std::ceil(longest));
  return last - kBandFirstMinute + 1;
}

double Intensity(const Coefficients& c, double t) { return c.b / std::pow(t + c.d, c.e); }

const char* StatusText(Status s) {
  switch (s) {
    case Status::kOk: return "fitted";
    case Status::kBadDuration: return "a duration is negative or not a number";
    case Status::kBadIntensity: return "an intensity is not above 0 or not a number";
    case Status::kTooFewDurations: return "fewer than three different durations";
    case Status::kBadDMax: return "the largest d is not above the smallest";
    case Status::kSizeMismatch: return "durations and intensities differ in number";
    case Status::kNotFinite: return "the fit's coefficients are not finite numbers";
  }
  return "?";
}

namespace {

// The fit of points held as doubles or as floats (each the same double).
template <class T>
Fit FitPoints(std::span<const T> t, std::span<const T> i, const Options& options) {
  Fit fit;
  fit.model = options.model;
  if (t.size() != i.size()) {
    fit.status = Status::kSizeMismatch;
    return fit;
  }
  const size_t n = t.size();
  bool zero = false;
  for (size_t j = 0; j < n; ++j) {
    if (!(std::isfinite(t[j]) && t[j] >= 0)) {
      fit.status = Status::kBadDuration;
      return fit;
    }
    if (!(std::isfinite(i[j]) && i[j] > 0)) {
      fit.status = Status::kBadIntensity;
      return fit;
    }
    zero = zero || t[j] == 0;
  }
  Work<size_t, kPointsOnStack> order_work(n);
  size_t* const order = order_work.data();
  std::iota(order, order + n, size_t{0});
  const auto before = [&](size_t a, size_t b) { return t[a] != t[b] ? t[a] < t[b] : i[a] < i[b]; };
  if (!std::is_sorted(order, order + n, before)) std::sort(order, order + n, before);
  // The points (four values a point), Finish's working storage (five), and
  // what the model keeps of each point (two, tried and taken).
  Work<double, 13 * kPointsOnStack> work(13 * n);
  double* const pt = work.data();
  double* const pi = pt + n;
  double* const py = pi + n;
  Points p{{pt, n}, {pi, n}, {py, n}, {py + n, n}};
  int distinct = 0;
  for (size_t j = 0; j < n; ++j) {
    pt[j] = t[order[j]];
    pi[j] = i[order[j]];
    py[j] = std::log(pi[j]);
    if (j == 0 || pt[j] != pt[j - 1]) ++distinct;
  }
  if (distinct < 3) {
    fit.status = Status::kTooFewDurations;
    return fit;
  }
  fit.d_lo = zero ? kDFloorAtZeroDuration : 0.0;
  fit.d_max = options.d_max;
  if (!(std::isfinite(fit.d_max) && fit.d_max > fit.d_lo)) {
    fit.status = Status::kBadDMax;
    return fit;
  }

  double q[3];
  Start(p, fit.d_lo, fit.d_max, q);
  const Bounds bounds{fit.d_lo, fit.d_max};
  AtPoints at{work.data() + 9 * n, work.data() + 11 * n};
  NormalEquations ne;
  const bool converged = options.model == Model::kLogIntensity
                             ? Levenberg(LogModel{p, at}, q, bounds, ne)
                             : Levenberg(IntensityModel{p, at}, q, bounds, ne);
  fit.coef = {q[0], std::exp(q[1]), q[2]};
  fit.d_at_edge = q[2] <= fit.d_lo || q[2] >= fit.d_max;
  Finish(ne, q, p, at.taken, options.band, work.data() + 4 * n, fit);
  fit.converged = converged;
  // A coefficient that overflowed (an e in the hundreds, a b beyond any
  // double) is no fit: refused, never passed on as one.
  if (!(std::isfinite(fit.coef.e) && std::isfinite(fit.coef.b) && std::isfinite(fit.coef.d) &&
        std::isfinite(fit.sse))) {
    fit.status = Status::kNotFinite;
  }
  return fit;
}

}  // namespace

Fit FitCurve(std::span<const double> t, std::span<const double> i, const Options& options) {
  return FitPoints(t, i, options);
}

Fit FitCurve(std::span<const float> t, std::span<const float> i, const Options& options) {
  return FitPoints(t, i, options);
}

}  // namespace oska::lsq
