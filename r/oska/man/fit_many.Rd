\name{fit_many}
\alias{fit_many}
\title{Both fits of every series of a data frame}
\description{
The program's fit and the least-squares fit of every series of a long data
frame (one row a point), as \code{oska-fit} makes them, on several threads.
}
\usage{
fit_many(data, by = NULL, duration = "duration", intensity = "intensity",
         na = c("fail", "omit"), in_log = FALSE, d_max = 100, threads = NULL)
}
\arguments{
\item{data}{a data frame, one row a point.}
\item{by}{the names of the columns whose values label a series (station,
  return period); the rows with the same labels are one series, its
  points in row order. \code{NULL}: the whole frame is one series.}
\item{duration, intensity}{the names of the columns of minutes and inches
  per hour.}
\item{na}{a row with a missing value in a duration, intensity or \code{by}
  column stops the call naming the row (\code{"fail"}), or is left out
  (\code{"omit"}).}
\item{in_log, d_max}{as for \code{\link{fit_least_squares}}.}
\item{threads}{threads fitting the series (default: the processors).}
}
\value{
A data frame of two rows a series, in the order the series first appear:
the \code{by} columns as they came (a factor stays a factor), \code{fit}
(\code{"program"}, \code{"least_squares"}), \code{e}, \code{b}, \code{d},
\code{se_e}, \code{se_b}, \code{se_d}, \code{max_abs_pct}, \code{rms_pct},
\code{worst_under_pct}, \code{d_at_edge}, \code{converged}, \code{status}
(a factor of names: \code{"FITTED"} or the refusal), \code{refusal} (why,
in \code{oska-fit}'s phrase), \code{program_text} (the program's
deck-error text) and \code{notes} (a list column of the notes
\code{oska-fit} prints). A refused series is a status, never an error.
}
\examples{
points <- data.frame(station = rep(c("A", "B"), each = 5),
                     duration = rep(c(5, 10, 15, 30, 60), 2),
                     intensity = c(6.0, 5.0, 4.3, 3.0, 2.0, 7.4, 6.1, 5.2, 3.6, 2.4))
fit_many(points, by = "station")[, c("station", "fit", "e", "b", "d", "status")]
}
