\name{frequency_analysis}
\alias{frequency_analysis}
\title{The frequency analysis of annual maxima}
\description{
The intensity-duration-frequency analysis of every station of a long data
frame of annual maxima, as the frequency layer of OSKA analyses a station:
each duration's maxima fitted by a distribution, its quantiles for the
return periods, the probability-plot correlation test of the fit, and the
equation of each return period by both fits (the program's of the
quantiles at the durations a deck takes, least squares of every duration).
}
\usage{
frequency_analysis(data, by = NULL, year = "year", duration = "duration",
                   intensity = "intensity", return_periods = c(2, 5, 10, 25, 50, 100),
                   distribution = c("gumbel", "gev"), method = c("lmoments", "likelihood"),
                   bootstrap = 0, seed = 1, level = 0.90, threads = NULL)
}
\arguments{
\item{data}{a data frame, one row the annual maximum intensity of a station,
  a year and a duration (rows in any order).}
\item{by}{the names of the columns that label a station; \code{NULL}: one
  station.}
\item{year, duration, intensity}{the names of the columns of the year, the
  duration in whole minutes and the maximum intensity in inches per hour
  (\code{NA}: a year without that maximum; each duration needs at least 10
  years).}
\item{return_periods}{years, each above 1.}
\item{distribution}{the Gumbel or the generalized extreme-value.}
\item{method}{L-moments or maximum likelihood.}
\item{bootstrap, seed, level}{resamples of the years for the intervals of
  the quantiles (0: none), the resampling's seed and the intervals' level.}
\item{threads}{threads analysing the stations (default: the processors).}
}
\value{
A list of three data frames, each with the \code{by} columns first:
\code{quantiles} (\code{duration}, \code{return_period}, \code{intensity},
and the interval \code{lo}, \code{hi}); \code{distributions}
(\code{duration}, \code{location}, \code{scale} in inches per hour,
\code{shape}, \code{ppcc}, \code{ppcc_critical} and \code{rejected}, the
correlation below its critical value at 10 \%); and \code{equations}
(\code{return_period}, \code{fit}, \code{e}, \code{b}, \code{d} (the
program's as the report prints them), \code{max_abs_pct}, \code{rms_pct},
\code{worst_under_pct}, \code{status}). A station the analysis refuses (a
duration with fewer than 10 years) raises an \code{oska_refused} condition
naming it.
}
\examples{
set.seed(1)
data <- expand.grid(duration = c(5, 10, 15, 30, 60), year = 1991:2010)
data$intensity <- (3 + 0.8 * -log(-log(runif(nrow(data))))) * (data$duration / 5)^-0.6
r <- frequency_analysis(data, return_periods = c(2, 10))
r$equations
}
