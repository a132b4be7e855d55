\name{fit}
\alias{fit}
\alias{oska_refused}
\title{The program's RAIN fit of one run}
\description{
The coefficients e, b and d that \code{oska} fits to the points of a RAIN
run, bit for bit: a deck of these point cards, in this order, prints these
coefficients, or refuses the points with this text.
}
\usage{
fit(duration, intensity, as = c("list", "data.frame"))
}
\arguments{
\item{duration}{minutes, each a whole number from 0 to 60 (the deck's rule),
  at most 20 points.}
\item{intensity}{inches per hour, one for each duration. The order matters,
  as in the deck: the fit scores pairs of consecutive points.}
\item{as}{\code{"list"} or a one-row \code{"data.frame"}.}
}
\value{
A list (or one-row data frame) of \code{e}, \code{b} and \code{d}, the
program's stored single-precision values, and \code{best}, the best trial
of d (trial k tries d = k/10).
}
\section{Refusals}{
Points the program refuses raise a condition of class
\code{c("oska_refused", "error", "condition")}: its message is the program's
deck-error text (\code{"Program requires 5,10,15,30 and 60 minute
Intensities - ABORT"}), its \code{status} the refusal's name
(\code{"MISSING_DURATION"}; the others are \code{"TOO_MANY_POINTS"},
\code{"BAD_DURATION"}, \code{"BAD_INTENSITY"}, \code{"NO_FIT"},
\code{"RISING"} and \code{"TOO_SMALL"}).
}
\examples{
fit(c(5, 10, 15, 30, 60), c(6.0, 5.0, 4.3, 3.0, 2.0))
tryCatch(fit(c(5, 10, 30, 60), c(6.0, 5.0, 3.0, 2.0)),
         oska_refused = function(r) r$status)
}
