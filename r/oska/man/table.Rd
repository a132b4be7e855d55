\name{table}
\alias{table}
\title{The report's calculated intensities}
\description{
The calculated intensities of the report's 60 rows, 1 to 60 minutes,
\eqn{b / (t_c + d)^e} as the program computes them from e, b and d rounded
to single precision as the program stores them. This \code{table} masks
\code{base::table} when the package is attached; \code{oska::table} names
it either way.
}
\usage{
table(e, b, d)
}
\arguments{
\item{e, b, d}{the coefficients (pass \code{\link{fit}}'s as they are).}
}
\value{
A data frame of \code{minutes} (1 to 60) and \code{intensity} (inches per
hour, single-precision values).
}
\examples{
head(oska::table(0.563, 21.4, 3.8))
}
