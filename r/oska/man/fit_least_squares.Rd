\name{fit_least_squares}
\alias{fit_least_squares}
\title{The least-squares fit of the rainfall equation}
\description{
The least-squares fit of \eqn{I = b / (t_c + d)^e} that \code{oska-fit}
computes beside the program's fit, from the same library: the fit of I
itself by Levenberg-Marquardt over a continuous d from 0 to \code{d_max},
started from the fit of ln I, or with \code{in_log = TRUE} the fit of ln I.
}
\usage{
fit_least_squares(duration, intensity, in_log = FALSE, d_max = 100)
}
\arguments{
\item{duration}{minutes, 0 or more, in any order; at least three different
  durations.}
\item{intensity}{inches per hour, positive, one for each duration.}
\item{in_log}{fit ln I in place of I.}
\item{d_max}{the widest d searched.}
}
\value{
A list: \code{e}, \code{b}, \code{d} (not rounded); \code{se}, their
standard errors (NaN where not estimated); \code{d_at_edge} (d at an end
of its search); \code{converged} (FALSE only when the iteration limit
ended it); \code{sse}, the minimised sum of squares; \code{max_abs_pct},
\code{rms_pct} and \code{worst_under_pct}, the largest |difference|, the
root mean square and the most negative difference (the equation below a
measured point), equation minus measured in \% of measured;
\code{rounded}, the coefficients as the report prints them, with
\code{rounded_max_abs_pct} and \code{rounded_rms_pct}; \code{band}, the
90 \% confidence band of the curve at 1 to 60 minutes, or to the longest
duration measured past an hour (a data frame of
\code{minutes}, \code{fit}, \code{lo}, \code{hi}); and \code{notes}, those
\code{oska-fit} prints for the fit.

Points the fit cannot take raise a condition of class \code{oska_refused}
with the fit's phrase (\code{"fewer than three different durations"}).
}
\examples{
f <- fit_least_squares(c(5, 10, 15, 30, 60), c(6.0, 5.0, 4.3, 3.0, 2.0))
c(f$e, f$b, f$d)
f$se
}
