\name{report}
\alias{report}
\title{The report of one run}
\description{
The report of one run, as the text \code{oska} writes for it: from the line
control of the method line to the page eject, CR LF line ends and all (what
follows the copy of the run card in the program's report).
}
\usage{
report(duration = NULL, intensity = NULL, e = NULL, b = NULL, d = NULL)
}
\arguments{
\item{duration, intensity}{the points of a RAIN run: the fit, then its
  report, with \code{\link{fit}}'s rules and refusals.}
\item{e, b, d}{the coefficients of an EBD run, in place of points.}
}
\value{A character string.}
\examples{
cat(report(c(5, 10, 15, 30, 60), c(6.0, 5.0, 4.3, 3.0, 2.0)))
}
