# The package's testthat tests on the installed package (R_LIBS names its
# library): exit 77 when testthat is missing, 1 on a failure.
args <- commandArgs(trailingOnly = TRUE)
if (!requireNamespace("testthat", quietly = TRUE)) {
  cat("skipped: testthat is not installed (Debian: r-cran-testthat)\n")
  quit(status = 77)
}
results <- testthat::test_dir(args[1], package = "oska", load_package = "installed",
                              reporter = "summary", stop_on_failure = FALSE)
quit(status = if (any(as.data.frame(results)$failed > 0) || any(as.data.frame(results)$error)) 1 else 0)
