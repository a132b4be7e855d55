# frequency_analysis: annual maxima of many stations in, each station's
# quantiles and the equations of its return periods out, held to the
# Gumbel's own formulas and to fit and fit_least_squares on the quantiles.

DURATIONS <- c(5, 10, 15, 30, 60, 120, 360)
PERIODS <- c(2, 10, 100)

maxima <- function(stations = c("A", "B", "C"), years = 1991:2015, seed = 3) {
  set.seed(seed)
  data <- expand.grid(duration = DURATIONS, year = years, station = stations, stringsAsFactors = FALSE)
  data$intensity <- (3 + 0.8 * -log(-log(runif(nrow(data))))) * (data$duration / 5)^-0.6
  data[sample(nrow(data)), ]  # any order of rows
}

gumbel <- function(sample) {
  x <- sort(sample[!is.na(sample)])
  n <- length(x)
  b0 <- mean(x)
  b1 <- sum((seq_len(n) - 1) / (n - 1) * x) / n
  scale <- (2 * b1 - b0) / log(2)
  (b0 - 0.5772156649015329 * scale) - scale * log(-log(1 - 1 / PERIODS))
}

test_that("the quantiles are each station's and duration's Gumbel", {
  data <- maxima()
  data$intensity[c(4, 9)] <- NA  # years without that maximum
  r <- frequency_analysis(data, by = "station", return_periods = PERIODS)
  expect_identical(names(r), c("quantiles", "distributions", "equations"))
  for (s in c("A", "B", "C")) {
    for (d in DURATIONS) {
      rows <- data[data$station == s & data$duration == d, ]
      expected <- gumbel(rows$intensity * d / 60) * 60 / d  # fitted to depths
      got <- r$quantiles[r$quantiles$station == s & r$quantiles$duration == d, ]
      expect_equal(got$intensity, expected, tolerance = 1e-12)
      expect_identical(got$return_period, PERIODS)
    }
  }
  expect_true(all(r$distributions$shape == 0))
  expect_true(all(is.nan(r$quantiles$lo)))  # no bootstrap asked
})

test_that("the equations are fit's and fit_least_squares' of the quantiles", {
  r <- frequency_analysis(maxima(), by = "station", return_periods = PERIODS, threads = 2)
  for (s in c("A", "B", "C")) {
    for (p in PERIODS) {
      q <- r$quantiles[r$quantiles$station == s & r$quantiles$return_period == p, ]
      deck <- q$duration <= 60
      program <- fit(q$duration[deck], q$intensity[deck])
      least <- fit_least_squares(q$duration, q$intensity)
      got <- r$equations[r$equations$station == s & r$equations$return_period == p, ]
      expect_identical(oska:::.float32(got$e[1]), program$e)
      expect_identical(oska:::.float32(got$b[1]), program$b)
      expect_identical(c(got$e[2], got$b[2], got$d[2], got$max_abs_pct[2]),
                       c(least$e, least$b, least$d, least$max_abs_pct))
      expect_identical(as.character(got$status), c("FITTED", "FITTED"))
    }
  }
})

test_that("a station too short, a repeated row and bad arguments are refused", {
  short <- maxima(years = 1991:1999)
  r <- tryCatch(frequency_analysis(short, by = "station"), oska_refused = function(r) r)
  expect_s3_class(r, "oska_refused")
  # The first station of the rows, which are shuffled.
  expect_match(conditionMessage(r), "^station [ABC]: 5 minutes: 9 years of maxima, fewer than 10$")
  data <- maxima()
  expect_error(frequency_analysis(rbind(data, data[1, ]), by = "station"), "repeats the maximum")
  expect_error(frequency_analysis(data, by = "station", return_periods = 1), "above 1 year")
  expect_error(frequency_analysis(data, by = "station", distribution = "weibull"), "should be one of")
  gev <- frequency_analysis(data[data$station == "A", ], return_periods = PERIODS, distribution = "gev")
  expect_true(any(gev$distributions$shape != 0))
})
