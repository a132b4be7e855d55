# fit_least_squares against minpack.lm's nlsLM on the same points: the same
# coefficients and standard errors to 5 significant figures.

same5 <- function(ours, theirs) all(abs(ours - theirs) <= 5e-5 * abs(theirs))

curve_sets <- function(count, seed) {
  set.seed(seed)
  lapply(seq_len(count), function(k) {
    t <- sort(c(5, 10, 15, 30, 60, sample(c(2, 20, 45, 90, 120), sample(0:5, 1))))
    e <- runif(1, 0.5, 1.0)
    b <- runif(1, 20, 120)
    d <- runif(1, 3, 20)
    list(t = t, i = b / (t + d)^e * rnorm(length(t), 1, 0.03))
  })
}

test_that("fit_least_squares gives nlsLM's coefficients and standard errors", {
  skip_if_not_installed("minpack.lm")
  checked <- 0
  for (set in curve_sets(40, seed = 30)) {
    ours <- fit_least_squares(set$t, set$i)
    if (ours$d_at_edge) next  # nlsLM's bounds would decide there, not the data
    data <- data.frame(t = set$t, i = set$i)
    theirs <- minpack.lm::nlsLM(i ~ b / (t + d)^e, data = data,
                                start = list(e = 0.7, b = 50, d = 8), lower = c(0, 0, 0),
                                upper = c(Inf, Inf, 100),
                                control = minpack.lm::nls.lm.control(maxiter = 500, ftol = 1e-15,
                                                                     ptol = 1e-15))
    s <- summary(theirs)$coefficients
    expect_true(same5(c(ours$e, ours$b, ours$d), s[c("e", "b", "d"), "Estimate"]))
    expect_true(same5(ours$se, s[c("e", "b", "d"), "Std. Error"]))
    checked <- checked + 1
  }
  expect_gt(checked, 30)
})

test_that("the fit of ln I is nlsLM's on ln I", {
  skip_if_not_installed("minpack.lm")
  for (set in curve_sets(10, seed = 31)) {
    ours <- fit_least_squares(set$t, set$i, in_log = TRUE)
    if (ours$d_at_edge) next
    theirs <- minpack.lm::nlsLM(log(i) ~ log(b) - e * log(t + d), data = data.frame(t = set$t, i = set$i),
                                start = list(e = 0.7, b = 50, d = 8), lower = c(0, 1e-9, 0),
                                control = minpack.lm::nls.lm.control(maxiter = 500, ftol = 1e-15,
                                                                     ptol = 1e-15))
    expect_true(same5(c(ours$e, ours$b, ours$d), coef(theirs)[c("e", "b", "d")]))
  }
})

test_that("the band, the figures and the refusals are the fit's", {
  f <- fit_least_squares(c(5, 10, 15, 30, 60), c(6.0, 5.0, 4.3, 3.0, 2.0))
  expect_identical(f$band$minutes, 1:60)
  expect_true(all(f$band$lo < f$band$fit & f$band$fit < f$band$hi))
  fitted <- f$b / (c(5, 10, 15, 30, 60) + f$d)^f$e
  diffs <- (fitted - c(6, 5, 4.3, 3, 2)) / c(6, 5, 4.3, 3, 2) * 100
  expect_equal(f$max_abs_pct, max(abs(diffs)), tolerance = 1e-12)
  expect_equal(f$worst_under_pct, min(diffs), tolerance = 1e-12)
  expect_identical(unname(f$rounded), c(0.849, 77.6, 15.3))
  refusal <- tryCatch(fit_least_squares(c(5, 10, 5), c(6, 5, 6.1)), oska_refused = function(r) r)
  expect_s3_class(refusal, "oska_refused")
  expect_identical(refusal$status, "TOO_FEW_DURATIONS")
  expect_identical(conditionMessage(refusal), "fewer than three different durations")
})

test_that("the band reaches the longest duration measured past an hour", {
  t <- c(5, 10, 15, 30, 60, 120, 360, 1440)
  f <- fit_least_squares(t, 40 / (t + 8)^0.8)
  expect_identical(f$band$minutes, 1:1440)
  expect_true(all(f$band$lo < f$band$fit & f$band$fit < f$band$hi))
  expect_equal(f$band$fit[t], f$b / (t + f$d)^f$e, tolerance = 1e-12)
})
