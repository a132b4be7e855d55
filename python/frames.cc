// oska._frames: both fits of every series of a long table, as oska-fit makes
// them (the program's fit, the least-squares fit, their figures, reasons and
// notes), on several threads without the interpreter lock. The package's
// frame.py builds the DataFrame and the xarray Dataset from the columns
// this returns.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "format/deck_errors.h"
#include "idf/idf.h"
#include "lsq/lsq.h"
#include "oskafit/compare.h"
#include "oskafit/series.h"
#include "python/frequency_cells.h"

namespace py = pybind11;

namespace {

using Floats = py::array_t<float, py::array::c_style>;
using Offsets = py::array_t<int64_t, py::array::c_style>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Series a thread takes at a time: the fits take microseconds each.
constexpr int64_t kBlock = 32;

// Notes of a fit: its own, then those of its series, as oska-fit lists them.
std::vector<std::string> NotesOf(const std::vector<std::string>& own,
                                 const oskafit::SeriesFits& f) {
  std::vector<std::string> out = own;
  out.insert(out.end(), f.notes.begin(), f.notes.end());
  return out;
}

// The elements start uninitialised, so whoever fills a column must write a value for each series,
// refused ones included.
template <typename T>
py::array_t<T> Column(int64_t count) {
  return py::array_t<T>(static_cast<py::ssize_t>(count));
}

// The outcomes of both fits by their numbers in fit_series' columns: the
// program's deck-error text of each refusal ("fitted" for none), and the
// name and phrase of each outcome of the least-squares fit.
py::dict Outcomes() {
  using oska::Refusal;
  // The keys are the enum values cast to int, the same cast Store uses for the refusal and status
  // columns, so a number from a column can be looked up here directly.
  py::dict program;
  program[py::int_(static_cast<int>(Refusal::kNone))] = std::string("fitted");
  // This list is kept by hand: a refusal missing from it would appear in the column as a number
  // without an entry here.
  for (Refusal r : {Refusal::kTooManyPoints, Refusal::kBadDuration, Refusal::kMissingDuration,
                    Refusal::kBadIntensity, Refusal::kNoFit, Refusal::kRising, Refusal::kTooSmall}) {
    program[py::int_(static_cast<int>(r))] = std::string(oska::DeckErrorOf(r).line);
  }
  using oska::lsq::Status;
  struct Named {
    Status status;
    const char* name;
  };
  // Also kept by hand. The names are strings that Python callers receive, while the phrases come
  // from StatusText, so a new status needs a row here.
  constexpr Named kLeastSquares[] = {{Status::kOk, "FITTED"},
                                     {Status::kBadDuration, "BAD_DURATION"},
                                     {Status::kBadIntensity, "BAD_INTENSITY"},
                                     {Status::kTooFewDurations, "TOO_FEW_DURATIONS"},
                                     {Status::kBadDMax, "BAD_D_MAX"},
                                     {Status::kNotFinite, "NOT_FINITE"}};
  py::dict lsq;
  for (const Named& n : kLeastSquares) {
    lsq[py::int_(static_cast<int>(n.status))] =
        py::make_tuple(n.name, std::string(oska::lsq::StatusText(n.status)));
  }
  py::dict all;
  all["program"] = program;
  all["least_squares"] = lsq;
  return all;
}

// Where the results of series k go: the numbers straight into the columns
// handed back, the texts into storage of their own until the threads are
// done.
struct Columns {
  // The least-squares figures are matched by position alone: kNames[n], l[n] and values[n] in
  // Store must mean the same figure. Adding or moving one means changing the names, the values and
  // this count together, or a column is returned under the wrong key.
  static constexpr int kDoubles = 15;
  static constexpr const char* kNames[kDoubles] = {
      "e", "b", "d", "se_e", "se_b", "se_d", "sse", "max_abs_pct", "rms_pct", "worst_under_pct",
      "rounded_e", "rounded_b", "rounded_d", "rounded_max_abs_pct", "rounded_rms_pct"};
  int32_t *p_refusal, *p_best;
  float *p_e, *p_b, *p_d;
  double *p_max, *p_rms, *p_worst;
  int32_t *l_status, *l_dof;
  bool *l_edge, *l_conv;
  double* l[kDoubles];
  // The band arrays are stored row by row, one row of band_minutes values a series: minute index m
  // of series k is at k * band_minutes + m. With 60 columns, m = 5 of series 2 is element 125.
  double *band_fit, *band_lo, *band_hi;  // null without the band
  int64_t band_minutes;                    // the band's columns a series
  int32_t* band_length;                    // a series' own minutes of the band
};

// Plain C++ strings, because the threads that fill them run without the interpreter lock and must
// not create Python objects. FitSeries turns them into Python values once the lock is held again.
struct Texts {
  std::string reason;      // why the program refused; empty when fitted
  std::string lsq_reason;  // why the least-squares fit is not made; empty when made
  std::vector<std::string> program_notes, lsq_notes;
};

// Writes the results of series k at its own places in the columns and in its own Texts, so threads
// working on different series need no lock. A fit that was not made still gets its elements
// written, as NaN, -1, 0 or false, since the columns start uninitialised.
void Store(const oskafit::SeriesFits& f, int64_t k, const Columns& c, Texts& texts) {
  const oskafit::ProgramFit& p = f.program;
  const bool pf = p.outcome.fitted();
  const float fnan = std::numeric_limits<float>::quiet_NaN();
  c.p_refusal[k] = static_cast<int32_t>(p.outcome.refusal);
  // The best trial counts from 0, so -1 cannot be mistaken for a trial.
  c.p_best[k] = pf ? p.outcome.trial : -1;
  c.p_e[k] = pf ? p.outcome.e : fnan;
  c.p_b[k] = pf ? p.outcome.b : fnan;
  c.p_d[k] = pf ? p.outcome.d : fnan;
  c.p_max[k] = pf ? p.figures.max_abs_pct : kNaN;
  c.p_rms[k] = pf ? p.figures.rms_pct : kNaN;
  c.p_worst[k] = pf ? p.figures.worst_under_pct : kNaN;
  if (!pf) texts.reason = p.reason;
  texts.program_notes = NotesOf(p.notes, f);

  const oska::lsq::Fit& r = f.lsq.fit;
  const bool lf = r.status == oska::lsq::Status::kOk;
  c.l_status[k] = static_cast<int32_t>(r.status);
  // 0 here is a filler when the fit failed; the status column tells it from a real count.
  c.l_dof[k] = lf ? r.dof : 0;
  c.l_edge[k] = lf && r.d_at_edge;
  c.l_conv[k] = lf && r.converged;
  // The order must follow Columns::kNames. The figures are gathered whatever the status, and the
  // loop below replaces them all with NaN when the fit was not made.
  const double values[Columns::kDoubles] = {
      r.coef.e, r.coef.b, r.coef.d, r.se.e, r.se.b, r.se.d, r.sse, f.lsq.figures.max_abs_pct,
      f.lsq.figures.rms_pct, f.lsq.figures.worst_under_pct, f.lsq.rounded.e, f.lsq.rounded.b,
      f.lsq.rounded.d, f.lsq.rounded_figures.max_abs_pct, f.lsq.rounded_figures.rms_pct};
  for (int n = 0; n < Columns::kDoubles; ++n) c.l[n][k] = lf ? values[n] : kNaN;
  if (c.band_fit != nullptr) {
    for (int64_t m = 0; m < c.band_minutes; ++m) {
      // The columns are sized for the longest series of the table, so a shorter series runs out of
      // band points. With 60 points in r.band and 90 columns, m from 60 to 89 gets NaN, as does
      // the whole row when the fit failed.
      const bool here = lf && static_cast<size_t>(m) < r.band.size();
      // The pointer is null when there is no point; the three lines below test `here` before
      // following it.
      const oska::lsq::BandPoint* b = here ? &r.band[static_cast<size_t>(m)] : nullptr;
      const int64_t at = k * c.band_minutes + m;
      c.band_fit[at] = here ? b->fit : kNaN;
      c.band_lo[at] = here ? b->lo : kNaN;
      c.band_hi[at] = here ? b->hi : kNaN;
    }
  }
  if (!lf) texts.lsq_reason = f.lsq.why_not;
  texts.lsq_notes = NotesOf(f.lsq.notes, f);
}

// Works in three stages: with the interpreter lock held it checks the arguments and allocates the
// result arrays; without it the threads fit the series and write through raw pointers; with it
// again the texts become Python objects and the columns go into two dicts. Keep Python calls out
// of the middle stage.
py::dict FitSeries(const Floats& t, const Floats& i, const Offsets& offsets, int threads,
                   bool in_log, double d_max, bool band) {
  // Comes first because the checks below read shape(0), which an array of no dimensions does not
  // have.
  if (t.ndim() != 1 || i.ndim() != 1 || offsets.ndim() != 1) {
    throw py::value_error("durations, intensities and offsets must be one-dimensional");
  }
  if (t.shape(0) != i.shape(0)) throw py::value_error("durations and intensities differ in length");
  // There is one offset more than there are series, so an empty array gives -1 and is refused
  // before off[0] is read. A single offset of 0 means no series, which is accepted when there are
  // no points either.
  const int64_t count = offsets.shape(0) - 1;
  if (count < 0) throw py::value_error("offsets must hold at least one value");
  const int64_t* off = offsets.data();
  if (off[0] != 0 || off[count] != t.shape(0)) {
    throw py::value_error("offsets must run from 0 to the number of points");
  }
  // Together with the fixed ends above, this keeps every offset between 0 and the number of
  // points, so the threads can slice without further checks. Offsets 0, 3, 5 over five points give
  // points 0 to 2 and 3 to 4; equal neighbours give an empty series.
  for (int64_t k = 0; k < count; ++k) {
    if (off[k + 1] < off[k]) throw py::value_error("offsets must never decrease");
  }
  if (threads < 1) throw py::value_error("threads must be 1 or more");

  oska::lsq::Options options;
  options.model = in_log ? oska::lsq::Model::kLogIntensity : oska::lsq::Model::kIntensity;
  options.d_max = d_max;

  auto p_refusal = Column<int32_t>(count), p_best = Column<int32_t>(count);
  auto p_e = Column<float>(count), p_b = Column<float>(count), p_d = Column<float>(count);
  auto p_max = Column<double>(count), p_rms = Column<double>(count), p_worst = Column<double>(count);
  auto l_status = Column<int32_t>(count), l_dof = Column<int32_t>(count);
  auto l_edge = Column<bool>(count), l_conv = Column<bool>(count);
  std::vector<py::array_t<double>> l;
  for (int n = 0; n < Columns::kDoubles; ++n) l.push_back(Column<double>(count));
  // The band reaches the longest duration measured (an hour at least):
  // as many columns as the longest series needs, each series' own length
  // beside them.
  double longest = 0;
  // A NaN duration leaves `longest` as it was, since std::max returns its first argument when the
  // comparison is false.
  for (py::ssize_t k = 0; k < t.shape(0); ++k) longest = std::max(longest, static_cast<double>(t.data()[k]));
  // Without the band the three arrays get zero columns, so the dict keeps the same keys either
  // way.
  const py::ssize_t minutes = band ? oska::lsq::BandMinutesFor(longest) : 0;
  auto band_length = Column<int32_t>(band ? count : 0);
  py::array_t<double> band_fit({static_cast<py::ssize_t>(count), minutes});
  py::array_t<double> band_lo({static_cast<py::ssize_t>(count), minutes});
  py::array_t<double> band_hi({static_cast<py::ssize_t>(count), minutes});
  // The initialisers follow the field order of Columns. The pointers are taken while the
  // interpreter lock is held, and the local arrays own the memory, so they must outlive the
  // threads. The {} leaves the pointers of `l` null until the loop below sets them. Null band
  // pointers tell Store and the workers to skip the band.
  Columns c{p_refusal.mutable_data(), p_best.mutable_data(), p_e.mutable_data(), p_b.mutable_data(),
            p_d.mutable_data(), p_max.mutable_data(), p_rms.mutable_data(), p_worst.mutable_data(),
            l_status.mutable_data(), l_dof.mutable_data(), l_edge.mutable_data(),
            l_conv.mutable_data(), {}, band ? band_fit.mutable_data() : nullptr,
            band ? band_lo.mutable_data() : nullptr, band ? band_hi.mutable_data() : nullptr,
            static_cast<int64_t>(minutes), band ? band_length.mutable_data() : nullptr};
  for (int n = 0; n < Columns::kDoubles; ++n) c.l[n] = l[static_cast<size_t>(n)].mutable_data();
  // Sized in full beforehand, so the vector never reallocates while threads hold references to its
  // elements.
  std::vector<Texts> texts(static_cast<size_t>(count));
  {
    // Lets other Python threads run during the fits. The lock is taken back when this scope ends,
    // which is after the join below.
    py::gil_scoped_release free;
    const float* tp = t.data();
    const float* ip = i.data();
    std::atomic<int64_t> next{0};
    // Each thread runs this loop, taking blocks from the shared counter until it passes the count.
    // With 70 series the blocks start at 0, 32 and 64, the last one covers 64 to 69, and a thread
    // that draws 96 or more returns.
    auto work = [&] {
      // One buffer a thread, refilled by assign, so its storage is reused from series to series.
      oskafit::Series s;
      for (;;) {
        // Relaxed order is enough: the counter has only to hand out each block once, and the joins
        // make the results visible to the calling thread.
        const int64_t first = next.fetch_add(kBlock, std::memory_order_relaxed);
        if (first >= count) return;
        for (int64_t k = first; k < std::min(first + kBlock, count); ++k) {
          s.t.assign(tp + off[k], tp + off[k + 1]);
          s.i.assign(ip + off[k], ip + off[k + 1]);
          // This is oskafit's FitSeries, which takes a single series, not the function around it.
          Store(oskafit::FitSeries(s, options), k, c, texts[static_cast<size_t>(k)]);
          if (c.band_length != nullptr) {
            double own = 0;
            // The same calculation as for the whole table above, here over one series, so a caller
            // can tell the minutes that belong to it from the filler after them.
            for (float x : s.t) own = std::max(own, static_cast<double>(x));
            c.band_length[k] = oska::lsq::BandMinutesFor(own);
          }
        }
      }
    };
    // Rounded up: 70 series make (70 + 31) / 32 = 3 blocks.
    const int64_t blocks = (count + kBlock - 1) / kBlock;
    // The calling thread counts as one of `threads`, hence the minus one, and helpers beyond the
    // number of blocks would find nothing to do. With 8 threads and 3 blocks, 3 helpers start;
    // with 1 thread, none do.
    const int helpers = static_cast<int>(std::min<int64_t>(threads - 1, blocks));
    std::vector<std::thread> pool;
    for (int h = 0; h < helpers; ++h) {
      // A thread the system cannot start leaves its share to the others.
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        break;
      }
    }
    // The calling thread draws from the same counter, so the work is finished even if no helper
    // could be started.
    work();
    // The helpers use locals of this function by reference, and the texts are read just below, so
    // all of them must have ended first.
    for (std::thread& thread : pool) thread.join();
  }

  py::list p_reason, p_notes, l_reason, l_notes;
  // An empty string means there is no reason to give and becomes None. Both arms are wrapped as
  // py::object because the conditional needs a common type.
  auto text = [](const std::string& s) { return s.empty() ? py::object(py::none()) : py::object(py::str(s)); };
  // The texts are in series order, so the lists line up with the numeric columns.
  for (const Texts& x : texts) {
    p_reason.append(text(x.reason));
    l_reason.append(text(x.lsq_reason));
    // The cast makes a Python list of the strings, and py::tuple makes a tuple from it.
    p_notes.append(py::tuple(py::cast(x.program_notes)));
    l_notes.append(py::tuple(py::cast(x.lsq_notes)));
  }
  py::dict program;
  // The dict takes a reference to the array, so the numbers are not copied and outlive this call.
  program["refusal"] = p_refusal;
  program["best"] = p_best;
  program["e"] = p_e;
  program["b"] = p_b;
  program["d"] = p_d;
  program["max_abs_pct"] = p_max;
  program["rms_pct"] = p_rms;
  program["worst_under_pct"] = p_worst;
  program["reason"] = p_reason;
  program["notes"] = p_notes;
  py::dict least;
  least["status"] = l_status;
  least["dof"] = l_dof;
  least["d_at_edge"] = l_edge;
  least["converged"] = l_conv;
  for (int n = 0; n < Columns::kDoubles; ++n) least[Columns::kNames[n]] = l[static_cast<size_t>(n)];
  least["band_fit"] = band_fit;
  least["band_lo"] = band_lo;
  least["band_hi"] = band_hi;
  least["band_length"] = band_length;
  least["reason"] = l_reason;
  least["notes"] = l_notes;
  py::dict all;
  all["program"] = program;
  all["least_squares"] = least;
  return all;
}

// The frequency analysis of every cell of a grid of annual maxima:
// maxima[cell][year][duration], intensities in inches per hour (NaN: a year
// without that duration's maximum), on `threads` threads without the
// interpreter lock (frequency_cells.h): a dict of arrays over the cells.
py::dict FrequencyCells(const py::array_t<double, py::array::c_style>& maxima,
                        const std::vector<int>& durations, const std::vector<int>& years,
                        const std::vector<double>& return_periods, bool gev, bool likelihood,
                        int bootstrap, uint64_t seed, double level, int threads) {
  // The number of dimensions is tested first, because asking for shape(1) or shape(2) of a smaller
  // array would throw a different error.
  if (maxima.ndim() != 3 || maxima.shape(1) != static_cast<py::ssize_t>(years.size()) ||
      maxima.shape(2) != static_cast<py::ssize_t>(durations.size())) {
    throw py::value_error("maxima must be (cells, years, durations)");
  }
  if (threads < 1) throw py::value_error("threads must be 1 or more");
  const int64_t count = maxima.shape(0);
  oska::idf::Options options;
  options.distribution = gev ? oska::idf::Distribution::kGev : oska::idf::Distribution::kGumbel;
  options.method = likelihood ? oska::idf::Method::kMaximumLikelihood : oska::idf::Method::kLMoments;
  options.return_periods = return_periods;
  options.bootstrap = bootstrap;
  options.seed = seed;
  options.level = level;

  const auto cells = static_cast<py::ssize_t>(count);
  const auto nd = static_cast<py::ssize_t>(durations.size());
  const auto nt = static_cast<py::ssize_t>(return_periods.size());
  // Quantiles and their bounds have an element for each cell, duration and return period; the
  // arrays after them drop the return period.
  py::array_t<double> quantile({cells, nd, nt}), lo({cells, nd, nt}), hi({cells, nd, nt});
  py::array_t<double> location({cells, nd}), scale({cells, nd}), shape({cells, nd});
  py::array_t<double> ppcc({cells, nd}), critical({cells, nd});
  std::vector<py::array_t<double>> equation;
  for (int c = 0; c < oska::python::kEquationFigures; ++c) {
    // The shape is spelled out as a vector because emplace_back cannot deduce a type from a bare
    // braced list.
    equation.emplace_back(std::vector<py::ssize_t>{cells, nt, 2});
  }
  py::array_t<int32_t> refusal({cells, nt}), lsq_status({cells, nt});
  std::vector<std::string> errors(static_cast<size_t>(count));
  // As in FitSeries, the raw pointers are taken under the interpreter lock from arrays that stay
  // alive in this function. The {} stands for the equation pointers, which the loop below fills
  // in.
  oska::python::FrequencyColumns out{quantile.mutable_data(), lo.mutable_data(), hi.mutable_data(),
                                     location.mutable_data(), scale.mutable_data(),
                                     shape.mutable_data(), ppcc.mutable_data(),
                                     critical.mutable_data(), {}, refusal.mutable_data(),
                                     lsq_status.mutable_data(), errors.data()};
  for (int c = 0; c < oska::python::kEquationFigures; ++c) {
    out.equation[c] = equation[static_cast<size_t>(c)].mutable_data();
  }
  {
    // The lists of durations, years and return periods are already C++ vectors here, so the
    // analysis needs no Python objects while the lock is released.
    py::gil_scoped_release free;
    oska::python::AnalyseCells({maxima.data(), count, durations, years}, options, out, threads);
  }
  py::dict r;
  r["quantile"] = quantile;
  r["quantile_lo"] = lo;
  r["quantile_hi"] = hi;
  r["location"] = location;
  r["scale"] = scale;
  r["shape"] = shape;
  r["ppcc"] = ppcc;
  r["ppcc_critical"] = critical;
  // kEquationNames and the equation arrays are matched by index, so their order must agree.
  for (int c = 0; c < oska::python::kEquationFigures; ++c) {
    r[oska::python::kEquationNames[c]] = equation[static_cast<size_t>(c)];
  }
  r["refusal"] = refusal;
  r["lsq_status"] = lsq_status;
  py::list error;
  // An empty text becomes None, and the list keeps the order of the cells.
  for (const std::string& e : errors) error.append(e.empty() ? py::object(py::none()) : py::object(py::str(e)));
  r["error"] = error;
  return r;
}

}  // namespace

// The names given to py::arg are the keywords Python callers may use, so renaming one changes the
// interface. They bind by position to the C++ parameters and must stay in the same order.
PYBIND11_MODULE(_frames, m) {
  m.doc() = "Both fits of every series of a long table, for oska.fit_frame and oska.fit_xarray.";
  m.attr("BAND_FIRST_MINUTE") = oska::lsq::kBandFirstMinute;
  m.attr("BAND_MINUTES") = oska::lsq::kBandMinutes;
  m.attr("BAND_LEVEL") = oska::lsq::kBandLevel;
  m.def("outcomes", &Outcomes,
        "The outcomes of both fits by their numbers: {'program': {number: text},\n"
        "'least_squares': {number: (name, phrase)}}.");
  m.def("frequency_cells", &FrequencyCells, py::arg("maxima"), py::arg("durations"), py::arg("years"),
        py::arg("return_periods"), py::arg("gev"), py::arg("likelihood"), py::arg("bootstrap"),
        py::arg("seed"), py::arg("level"), py::arg("threads"),
        "The frequency analysis of every cell of maxima (cells, years, durations), in/hr,\n"
        "on `threads` threads without the interpreter lock: a dict of arrays.");
  m.def("fit_series", &FitSeries, py::arg("durations"), py::arg("intensities"), py::arg("offsets"),
        py::arg("threads"), py::arg("in_log"), py::arg("d_max"), py::arg("band"),
        "Both fits of every series (series k: points offsets[k] to offsets[k+1]-1) on\n"
        "`threads` threads without the interpreter lock: a dict of columns (the band's\n"
        "of 60 minutes a series when band, else of none).");
}
