# The program's refusals as R conditions with its text, and the arguments
# refused before any fit.

test_that("each refusal is an oska_refused condition with the program's text", {
  cases <- list(
    list(t = c(5, 10, 15, 30), i = c(6, 5, 4, 3), status = "MISSING_DURATION",
         text = "Program requires 5,10,15,30 and 60 minute Intensities - ABORT"),
    list(t = c(5, 10, 15, 30, 60), i = c(6, 5, 0, 3, 2), status = "BAD_INTENSITY",
         text = "Intensities must be greater than 0 and finite - ABORT"),
    list(t = c(5, 10, 15, 30, 61), i = c(6, 5, 4, 3, 2), status = "BAD_DURATION",
         text = "Durations must be >= 0 and <= 60 and rounded to nearest minute - ABORT"),
    list(t = c(5, 10, 15, 30, 60), i = c(2, 3, 4, 5, 6), status = "RISING",
         text = "Intensities must decrease as durations increase - ABORT"),
    list(t = rep(c(5, 10, 15, 30, 60), 5), i = rep(c(6, 5, 4, 3, 2), 5), status = "TOO_MANY_POINTS",
         text = "25 points, more than the 20 of a run: Too Many Points - ABORT"))
  for (case in cases) {
    r <- tryCatch(fit(case$t, case$i), oska_refused = function(r) r)
    expect_s3_class(r, c("oska_refused", "error", "condition"))
    expect_identical(r$status, case$status)
    expect_identical(conditionMessage(r), case$text)
    expect_error(report(case$t, case$i), case$text, fixed = TRUE)
  }
})

test_that("arguments that are not points are refused before the fit", {
  expect_error(fit(c("5", "10"), c(1, 2)), "duration must be numeric")
  expect_error(fit(1:5, 1:4), "differ in length \\(5 and 4\\)")
  expect_error(report(c(5, 10), c(6, 5), e = 1), "not both")
  expect_error(report(e = 0.5), "or e, b and d")
  expect_error(oska::table(0.5, 1:2, 3), "b must be one number")
})

test_that("an EBD report and the table are the program's for those coefficients", {
  text <- report(e = 0.563, b = 21.4, d = 3.8)
  expect_match(text, "e =     0.563\r\nb =    21.4\r\nd =     3.8\r\n", fixed = TRUE)
  expect_identical(nrow(oska::table(0.563, 21.4, 3.8)), 60L)
  expect_identical(oska::table(0.563, 21.4, 3.8)$intensity[5],
                   oska::table(0.563, 21.4, 3.8 + 1e-9)$intensity[5])  # rounded to float first
  rain <- report(c(5, 10, 15, 30, 60), c(6.0, 5.0, 4.3, 3.0, 2.0))
  expect_match(rain, "Method Specified = RAIN", fixed = TRUE)
})
