# The real program on decks that the tests write, and the point sets they
# give it. OSKA_BINARY names the program and OSKA_SOURCE_DIR the tree (its
# deck fixtures); the tests that need them are skipped without.

skip_without_program <- function() {
  if (!nzchar(Sys.getenv("OSKA_BINARY"))) skip("OSKA_BINARY names no oska program")
}

skip_without_tree <- function() {
  if (!nzchar(Sys.getenv("OSKA_SOURCE_DIR"))) skip("OSKA_SOURCE_DIR names no OSKA tree")
}

card <- function(text) paste0(text, "\r\n")

# A card as the report copies it: line control, then its 80 columns.
copy_of <- function(text) paste0("\r\n", formatC(substr(text, 1, 80), width = -80))

# A point card: T= in columns 1-2, the duration in 3-10, I= in 11-12, the
# intensity in 13-20.
point_card <- function(t, i) if (length(t)) card(sprintf("T=%-8sI=%s", t, i)) else character()

at <- function(text, what, from = 1L) {
  found <- regexpr(what, substring(text, from), fixed = TRUE)
  if (found < 0) NA_integer_ else from + as.integer(found) - 1L
}

# The program's verdict on each point set (a data frame of duration and
# intensity field texts): list(report = what a fitted run wrote after the
# copy of its run card, refusal = the deck-error record of a refused one).
program_verdicts <- function(sets, runs_per_deck = 1000L) {
  verdicts <- list()
  while (length(verdicts) < length(sets)) {
    first <- length(verdicts) + 1L
    last <- min(first + runs_per_deck - 1L, length(sets))
    runs <- vapply(first:last, function(k) {
      paste0(card(sprintf("$ set %d", k)), paste0(point_card(sets[[k]]$t, sets[[k]]$i), collapse = ""),
             card("RUN"))
    }, "")
    folder <- tempfile("oska-")
    dir.create(folder)
    on.exit(unlink(folder, recursive = TRUE), add = TRUE)
    deck <- file.path(folder, "DECK.DAT")
    writeBin(charToRaw(paste0(card("RAIN"), paste0(runs, collapse = ""), card("END"))), deck)
    out <- file.path(folder, "REPORT.TXT")
    status <- system2(Sys.getenv("OSKA_BINARY"), c(deck, out), stdout = FALSE, stderr = FALSE)
    stopifnot(status %in% c(0, 1))
    report <- rawToChar(readBin(out, "raw", file.size(out)))
    pos <- 1L
    for (k in first:last) {
      begin <- at(report, copy_of(sprintf("$ set %d", k)), pos)
      end <- at(report, if (k < last) copy_of(sprintf("$ set %d", k + 1L)) else copy_of("END"), begin)
      if (is.na(end)) {
        # A refusal, at a point card or the run card: its record ends the
        # report, with the final line end.
        stopifnot(status == 1, endsWith(report, " - ABORT\r\n"))
        lines <- strsplit(report, "\r\n", fixed = TRUE)[[1]]
        verdicts[[k]] <- list(report = NULL, refusal = trimws(lines[length(lines)]))
        break
      }
      run <- at(report, copy_of("RUN"), begin) + nchar(copy_of("RUN"))
      verdicts[[k]] <- list(report = substr(report, run, end - 1L), refusal = NULL)
      pos <- end
    }
  }
  verdicts
}

# The text a report prints for e, b or d ("0.563").
printed <- function(report, name) {
  start <- at(report, paste0("\r\n", name, " =")) + 5L
  trimws(substr(report, start, at(report, "\r\n", start) - 1L))
}

# The RAIN runs of the fixture decks tests/decks/rain-*: (name, points as
# field texts), the cards the fixtures use read as the program reads them.
fixture_sets <- function() {
  sets <- list()
  decks <- Sys.glob(file.path(Sys.getenv("OSKA_SOURCE_DIR"), "tests", "decks", "rain-*", "deck"))
  for (deck in sort(decks)) {
    text <- rawToChar(readBin(deck, "raw", file.size(deck)))
    method <- ""
    t <- character()
    i <- character()
    run <- 0L
    for (line in strsplit(text, "\r\n", fixed = TRUE)[[1]]) {
      if (startsWith(line, "END")) break
      if (startsWith(line, "RAIN")) method <- "RAIN"
      if (startsWith(line, "EBD")) method <- "EBD"
      if (startsWith(line, "T=")) {
        t <- c(t, trimws(substr(line, 3, 10)))
        i <- c(i, trimws(substr(line, 13, 20)))
      }
      if (startsWith(line, "RUN")) {
        run <- run + 1L
        if (method == "RAIN") {
          name <- sprintf("%s run %d", basename(dirname(deck)), run)
          sets[[name]] <- list(t = t, i = i)
        }
        t <- character()
        i <- character()
      }
    }
  }
  sets
}

# An intensity as a field of 8 columns holds it.
intensity_text <- function(x) {
  text <- if (x >= 1) sprintf("%.3f", x) else sprintf("%.5f", x)
  if (nchar(text) > 8) sprintf("%.2E", x) else text
}

# Random point sets around intensity-duration curves: mostly what a gauge
# gives (the five standard durations and up to fifteen others, noise from
# none to wild, in duration order or not), with some of every kind the
# program refuses.
random_sets <- function(count, seed) {
  set.seed(seed)
  lapply(seq_len(count), function(k) {
    t <- c(5, 10, 15, 30, 60, sample(0:60, sample(0:15, 1), replace = TRUE))
    order <- runif(1)
    t <- if (order < 0.5) sort(t) else if (order < 0.6) sort(t, decreasing = TRUE) else sample(t)
    e <- runif(1, 0.3, 1.2)
    b <- exp(runif(1, log(2), log(300)))
    d <- runif(1, 0, 30)
    i <- b / (t + d + 0.5)^e * exp(rnorm(length(t), 0, sample(c(0, 0.01, 0.05, 0.3), 1)))
    kind <- runif(1)
    if (kind < 0.03) {
      keep <- t != 15
      t <- t[keep]
      i <- i[keep]
    } else if (kind < 0.06) {
      i[sample(length(i), 1)] <- 0
    } else if (kind < 0.09) {
      i <- sort(i)
    } else if (kind < 0.11) {
      t <- c(t, rep(60, 21 - length(t)))
      i <- c(i, rep(i[1], 21 - length(i)))
    } else if (kind < 0.13) {
      t[sample(length(t), 1)] <- 61
    } else if (kind < 0.15) {
      t[sample(length(t), 1)] <- 7.5
    }
    list(t = format(t, trim = TRUE), i = vapply(i, intensity_text, ""))
  })
}

numbers <- function(set) list(t = as.numeric(set$t), i = as.numeric(set$i))
