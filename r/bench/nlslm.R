# The R package's least-squares fit beside minpack.lm's nlsLM on the same
# point sets, side by side in one R session:
#
#   R_LIBS=build/r/library Rscript r/bench/nlslm.R [SETS]
#
# SETS (default 2000) sets of the five standard durations and up to five
# others, a curve per set with 3 % noise. Each form fits every set, the
# forms taking turns, best of 3: fit_least_squares called once a set,
# fit_many on the whole table (both fits, every set, one call) on 1 thread
# and on 6, and nlsLM once a set (started from e 0.7, b 50, d 8, d bounded
# to 0 to 100 as the package searches it). Then how far the coefficients
# of the two fits lie apart, in significant figures, where d is inside its
# search.
suppressMessages(library(oska))
library(minpack.lm)
args <- commandArgs(trailingOnly = TRUE)
count <- if (length(args)) as.integer(args[1]) else 2000L
set.seed(1)
sets <- lapply(seq_len(count), function(k) {
  t <- sort(c(5, 10, 15, 30, 60, sample(c(2, 20, 45, 90, 120), sample(0:5, 1))))
  b <- runif(1, 20, 120)
  d <- runif(1, 3, 20)
  e <- runif(1, 0.5, 1.0)
  list(t = t, i = b / (t + d)^e * rnorm(length(t), 1, 0.03))
})
table <- data.frame(set = rep(seq_along(sets), vapply(sets, function(s) length(s$t), 1L)),
                    duration = unlist(lapply(sets, `[[`, "t")),
                    intensity = unlist(lapply(sets, `[[`, "i")))
nls_fit <- function(s) {
  tryCatch(coef(nlsLM(i ~ b / (t + d)^e, data = data.frame(t = s$t, i = s$i),
                      start = list(e = 0.7, b = 50, d = 8), lower = c(0, 0, 0), upper = c(Inf, Inf, 100),
                      control = nls.lm.control(maxiter = 500)))[c("e", "b", "d")],
           error = function(err) c(e = NA, b = NA, d = NA))
}
forms <- list(
  "fit_least_squares, a call a set" = function() lapply(sets, function(s) fit_least_squares(s$t, s$i)),
  "fit_many, 1 thread" = function() fit_many(table, by = "set", threads = 1),
  "fit_many, 6 threads" = function() fit_many(table, by = "set", threads = 6),
  "nlsLM, a call a set" = function() lapply(sets, nls_fit))
best <- setNames(rep(Inf, length(forms)), names(forms))
results <- list()
for (rep in 1:3) {
  for (name in names(forms)) {
    took <- system.time(results[[name]] <- forms[[name]]())[["elapsed"]]
    best[[name]] <- min(best[[name]], took)
  }
}
cat(sprintf("%d sets of 5 to 10 points, best of 3\n", count))
for (name in names(forms)) {
  cat(sprintf("  %-34s %7.3f s %8.1f us a set %7.2fx nlsLM's time\n", name, best[[name]],
              best[[name]] / count * 1e6, best[[name]] / best[["nlsLM, a call a set"]]))
}
ours <- t(vapply(results[[1]], function(f) c(f$e, f$b, f$d, f$d_at_edge), numeric(4)))
theirs <- do.call(rbind, results[[4]])
inside <- ours[, 4] == 0 & !is.na(theirs[, 1])
apart <- apply(abs(ours[inside, 1:3] - theirs[inside, ]) / abs(theirs[inside, ]), 1, max)
cat(sprintf("  d inside its search in %d sets: the coefficients agree to 5 significant figures in %d (median relative difference %.1g)\n",
            sum(inside), sum(apart <= 5e-5), median(apart)))
far <- which(inside)[apart > 5e-5]
for (k in head(far, 5)) {
  s <- sets[[k]]
  sse <- function(c) sum((c[2] / (s$t + c[3])^c[1] - s$i)^2)
  cat(sprintf("    set %d: ours e %.5g b %.5g d %.5g (sum of squares %.6g), nlsLM's e %.5g b %.5g d %.5g (%.6g)\n",
              k, ours[k, 1], ours[k, 2], ours[k, 3], sse(ours[k, 1:3]), theirs[k, 1], theirs[k, 2], theirs[k, 3],
              sse(theirs[k, ])))
}
