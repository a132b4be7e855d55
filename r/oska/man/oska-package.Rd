\name{oska-package}
\alias{oska-package}
\docType{package}
\title{The OSKA rainfall intensity-duration fit}
\description{
The coefficients e, b and d of the rainfall intensity-duration equation
\eqn{I = b / (t_c + d)^e} (I in inches per hour, \eqn{t_c} in minutes)
exactly as the program \code{oska} computes them: the same compiled fit,
table and report, not a rewrite; and the least-squares fit of the same
equation that \code{oska-fit} gives beside it.

\code{\link{fit}} is the program's fit of one run, \code{\link{fit_least_squares}}
the least-squares fit, \code{\link{fit_many}} both fits of every series of a
data frame, \code{\link{table}} the report's 60 calculated intensities and
\code{\link{report}} the report of a run.

Values are stored as the program stores them, in single precision:
durations and intensities are rounded to the nearest single-precision
number, as the program reads a card's field, and e, b and d are those
single-precision values, which R prints as the report does
(\code{0.563}, \code{34.1}). The program's refusals are conditions of class
\code{oska_refused} with the program's own text.
}
\keyword{package}
