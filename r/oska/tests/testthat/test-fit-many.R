# fit_many: a data frame in, both fits of every series out, each row what
# fit and fit_least_squares give for that series.

stations <- function() {
  data.frame(
    station = factor(rep(c("north", "south", "east"), c(5, 4, 6)), levels = c("south", "north", "east")),
    rp = rep(c(10L, 10L, 100L), c(5, 4, 6)),
    duration = c(5, 10, 15, 30, 60, 5, 10, 30, 60, 5, 10, 15, 20, 30, 60),
    intensity = c(6.0, 5.0, 4.3, 3.0, 2.0, 7.0, 6.0, 4.0, 3.0, 9.5, 7.9, 6.8, 5.9, 4.8, 3.2))
}

test_that("each row is fit's or fit_least_squares' of its series", {
  data <- stations()
  out <- fit_many(data, by = c("station", "rp"))
  expect_identical(names(out)[1:3], c("station", "rp", "fit"))
  expect_identical(as.character(out$station), rep(c("north", "south", "east"), each = 2))
  expect_identical(levels(out$station), levels(data$station))
  expect_identical(out$rp, rep(c(10L, 10L, 100L), each = 2))
  expect_identical(as.character(out$fit), rep(c("program", "least_squares"), 3))
  for (name in c("north", "south", "east")) {
    rows <- data[data$station == name, ]
    program <- out[out$station == name & out$fit == "program", ]
    least <- out[out$station == name & out$fit == "least_squares", ]
    f <- tryCatch(fit(rows$duration, rows$intensity), oska_refused = function(r) r)
    if (inherits(f, "oska_refused")) {
      expect_identical(as.character(program$status), f$status)
      expect_identical(program$program_text, conditionMessage(f))
      expect_true(is.nan(program$e) && is.na(program$d_at_edge))
    } else {
      # As the report prints them, and the program's values once rounded to single precision.
      expect_identical(c(program$e, program$b, program$d), c(round(f$e, 3), round(f$b, 1), round(f$d, 1)))
      expect_identical(oska:::.float32(c(program$e, program$b, program$d)), c(f$e, f$b, f$d))
      expect_identical(as.character(program$status), "FITTED")
    }
    l <- fit_least_squares(rows$duration, rows$intensity)
    expect_identical(c(least$e, least$b, least$d, least$se_e, least$se_b, least$se_d),
                     c(l$e, l$b, l$d, unname(l$se)))
    expect_identical(c(least$max_abs_pct, least$rms_pct, least$worst_under_pct),
                     c(l$max_abs_pct, l$rms_pct, l$worst_under_pct))
    expect_identical(least$notes[[1]], l$notes)
  }
  expect_identical(as.character(out$status[3]), "MISSING_DURATION")
  expect_identical(out$refusal[3], "no 15-minute point")
})

test_that("a missing value stops the call naming its row, or is left out", {
  data <- stations()
  data$intensity[13] <- NA  # east's 20-minute point
  expect_error(fit_many(data, by = "station"), "row 13 of the data \\(13\\) has a missing value")
  omitted <- fit_many(data, by = "station", na = "omit")
  expect_identical(omitted, fit_many(data[-13, ], by = "station"))
})

test_that("one series without by, threads alike, and the refusals of the arguments", {
  data <- stations()[1:5, ]
  whole <- fit_many(data)
  expect_identical(names(whole)[1], "fit")
  expect_identical(oska:::.float32(whole$e[1]), fit(data$duration, data$intensity)$e)
  many <- do.call(rbind, lapply(1:300, function(k) transform(stations(), station = paste(station, k))))
  expect_identical(fit_many(many, by = "station", threads = 1), fit_many(many, by = "station", threads = 4))
  expect_error(fit_many(data, by = "site"), "no by column \"site\"")
  expect_error(fit_many(as.list(data)), "takes a data.frame")
  expect_error(fit_many(data, threads = 0), "threads must be a whole number")
})

test_that("the program's coefficients read as the report prints them", {
  # b of these points is 34.1 in the report, 34.099998 in single precision.
  out <- fit_many(data.frame(duration = c(5, 10, 15, 30, 60), intensity = c(6.0, 5.0, 4.3, 3.0, 2.0) * 1.588))
  expect_identical(out$b[1], 34.1)
  expect_false(identical(fit(c(5, 10, 15, 30, 60), c(6.0, 5.0, 4.3, 3.0, 2.0) * 1.588)$b, 34.1))
  expect_identical(format(out$b[1], digits = 15), "34.1")
})
