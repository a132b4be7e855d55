# fit and report against the real program: the same coefficients, the same
# refusals with the same text, the same report bytes, on every RAIN run of
# the deck fixtures and on random point sets.

differences <- function(set, verdict) {
  p <- numbers(set)
  got <- tryCatch(fit(p$t, p$i), oska_refused = function(r) r)
  if (!is.null(verdict$refusal)) {
    if (!inherits(got, "oska_refused")) return("fitted, the program refused")
    if (!endsWith(conditionMessage(got), verdict$refusal)) {
      return(paste("refused with", conditionMessage(got)))
    }
    return(character())
  }
  if (inherits(got, "condition")) return(paste("refused:", conditionMessage(got)))
  found <- character()
  for (name in c("e", "b", "d")) {
    text <- printed(verdict$report, name)
    shown <- sprintf(if (name == "e") "%.3f" else "%.1f", got[[name]])
    if (!grepl("*", text, fixed = TRUE) && shown != text) {
      found <- c(found, sprintf("%s %s, the program printed %s", name, shown, text))
    }
  }
  if (got$best != round(got$d * 10)) found <- c(found, "best trial and d disagree")
  if (!identical(report(p$t, p$i), verdict$report)) found <- c(found, "report differs")
  found
}

test_that("every RAIN fixture fits and reports as the program", {
  skip_without_program()
  skip_without_tree()
  sets <- fixture_sets()
  expect_gt(length(sets), 20)
  verdicts <- program_verdicts(sets, runs_per_deck = 1L)
  for (k in seq_along(sets)) expect_identical(differences(sets[[k]], verdicts[[k]]), character(), label = names(sets)[k])
})

test_that("random point sets fit and report as the program", {
  skip_without_program()
  sets <- random_sets(3000, seed = 30)
  verdicts <- program_verdicts(sets)
  wrong <- Filter(length, lapply(seq_along(sets), function(k) differences(sets[[k]], verdicts[[k]])))
  expect_identical(wrong, list())
  outcomes <- unique(vapply(verdicts, function(v) if (is.null(v$refusal)) "fitted" else v$refusal, ""))
  expect_gte(length(outcomes), 5)  # the sets reach the refusals too
})

test_that("table gives the report's calculated intensities", {
  skip_without_program()
  sets <- random_sets(200, seed = 31)
  verdicts <- program_verdicts(sets)
  for (k in seq_along(sets)) {
    if (is.null(verdicts[[k]]$report)) next
    p <- numbers(sets[[k]])
    f <- fit(p$t, p$i)
    lines <- strsplit(verdicts[[k]]$report, "\r\n", fixed = TRUE)[[1]]
    rows <- lines[grepl("^ *[0-9]+\\.$", substr(lines, 1, 10))]
    expect_length(rows, 60)
    shown <- trimws(substr(rows, 19, 28))
    values <- oska::table(f$e, f$b, f$d)$intensity
    ok <- !grepl("*", shown, fixed = TRUE)
    # Each printed to two decimals: within half a unit of the last place.
    expect_true(all(abs(values[ok] - as.numeric(shown[ok])) <= 0.005 * (1 + 1e-9)))
  }
})
