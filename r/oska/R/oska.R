# The package's R half: argument checks, refusals as conditions, results as
# lists and data frames. The compiled half (src/oska.cpp) runs the
# program's fit, table and report and oska-fit's two fits.

# A condition of class oska_refused (an error) with the program's text.
refused <- function(text, status, call = sys.call(-1)) {
  structure(class = c("oska_refused", "error", "condition"),
            list(message = text, call = call, status = status))
}

points_of <- function(duration, intensity) {
  if (!is.numeric(duration) || is.factor(duration)) {
    stop("duration must be numeric, not ", class(duration)[1], call. = FALSE)
  }
  if (!is.numeric(intensity) || is.factor(intensity)) {
    stop("intensity must be numeric, not ", class(intensity)[1], call. = FALSE)
  }
  if (length(duration) != length(intensity)) {
    stop("duration and intensity differ in length (", length(duration), " and ",
         length(intensity), ")", call. = FALSE)
  }
  list(t = as.double(duration), i = as.double(intensity))
}

real_of <- function(x, name) {
  if (!is.numeric(x) || length(x) != 1) stop(name, " must be one number", call. = FALSE)
  as.double(x)
}

threads_of <- function(threads) {
  if (is.null(threads)) return(max(1L, parallel::detectCores(logical = TRUE), na.rm = TRUE))
  if (!is.numeric(threads) || length(threads) != 1 || is.na(threads) || threads < 1 ||
      threads != round(threads)) {
    stop("threads must be a whole number, 1 or more", call. = FALSE)
  }
  as.integer(threads)
}

fit <- function(duration, intensity, as = c("list", "data.frame")) {
  as <- match.arg(as)
  p <- points_of(duration, intensity)
  r <- .fit_rain(p$t, p$i)
  if (r$status != "FITTED") {
    if (r$status == "TOO_MANY_POINTS") {
      r$text <- paste0(length(p$t), " points, more than the 20 of a run: ", r$text)
    }
    stop(refused(r$text, r$status))
  }
  out <- list(e = r$e, b = r$b, d = r$d, best = r$best)
  if (as == "data.frame") as.data.frame(out) else out
}

fit_least_squares <- function(duration, intensity, in_log = FALSE, d_max = 100) {
  p <- points_of(duration, intensity)
  d_max <- real_of(d_max, "d_max")
  r <- .fit_series(p$t, p$i, c(0, length(p$t)), 1L, isTRUE(in_log), d_max, TRUE)
  q <- r$least_squares
  if (q$status != "FITTED") stop(refused(q$refusal, q$status))
  list(e = q$e, b = q$b, d = q$d,
       se = c(e = q$se_e, b = q$se_b, d = q$se_d),
       d_at_edge = q$d_at_edge, converged = q$converged, sse = q$sse,
       max_abs_pct = q$max_abs_pct, rms_pct = q$rms_pct, worst_under_pct = q$worst_under_pct,
       rounded = c(e = q$rounded_e, b = q$rounded_b, d = q$rounded_d),
       rounded_max_abs_pct = q$rounded_max_abs_pct, rounded_rms_pct = q$rounded_rms_pct,
       band = data.frame(minutes = seq_len(ncol(q$band_fit)), fit = q$band_fit[1, ],
                         lo = q$band_lo[1, ], hi = q$band_hi[1, ]),
       notes = q$notes[[1]])
}

# The program's single-precision coefficients as the decimals the report
# prints (e to 3 decimals, b and d to 1: 34.1, not 34.099998), each of which
# rounds back to the program's value; a value that would not keeps its own.
as_printed <- function(x, digits) {
  shown <- round(x, digits)
  ifelse(!is.na(x) & .float32(shown) == x, shown, x)
}

column_of <- function(data, name, role) {
  if (!is.character(name) || length(name) != 1 || !(name %in% names(data))) {
    stop("no ", role, " column ", deparse(name), " in the data (columns ",
         paste(names(data), collapse = ", "), ")", call. = FALSE)
  }
  data[[name]]
}

fit_many <- function(data, by = NULL, duration = "duration", intensity = "intensity",
                     na = c("fail", "omit"), in_log = FALSE, d_max = 100, threads = NULL) {
  if (!is.data.frame(data)) stop("fit_many takes a data.frame, not ", class(data)[1], call. = FALSE)
  na <- match.arg(na)
  d_max <- real_of(d_max, "d_max")
  threads <- threads_of(threads)
  keys <- lapply(by, function(name) column_of(data, name, "by"))
  names(keys) <- by
  t <- column_of(data, duration, "duration")
  i <- column_of(data, intensity, "intensity")
  p <- points_of(t, i)
  missing <- is.na(t) | is.na(i)
  for (k in keys) missing <- missing | is.na(k)
  if (any(missing)) {
    if (na == "fail") {
      row <- which(missing)[1]
      stop("row ", row, " of the data (", rownames(data)[row], ") has a missing value (NA); ",
           "na = \"omit\" leaves such rows out", call. = FALSE)
    }
    keep <- !missing
    keys <- lapply(keys, function(k) k[keep])
    p <- list(t = p$t[keep], i = p$i[keep])
  }
  n <- length(p$t)
  # Each series' rows, in the order the series first appear.
  if (length(keys)) {
    label <- do.call(paste, c(lapply(keys, as.character), sep = "\x1f"))
    code <- match(label, unique(label))
  } else {
    code <- rep(1L, n)
  }
  count <- if (n) max(code) else 0L
  rows <- order(code, method = "radix")
  offsets <- c(0, cumsum(tabulate(code, nbins = count)))
  first <- rows[offsets[-length(offsets)] + 1]
  r <- .fit_series(p$t[rows], p$i[rows], offsets, min(threads, max(count, 1L)),
                   isTRUE(in_log), d_max, FALSE)
  both <- function(program, least) {
    out <- vector(typeof(program), 2 * count)
    out[seq(1, by = 2, length.out = count)] <- program
    out[seq(2, by = 2, length.out = count)] <- least
    out
  }
  pr <- r$program
  q <- r$least_squares
  nan <- rep(NaN, count)
  at <- rep(first, each = 2)
  out <- lapply(keys, function(k) k[at])
  out <- as.data.frame(out, stringsAsFactors = FALSE, optional = TRUE)
  fits <- c("program", if (isTRUE(in_log)) "least_squares_log" else "least_squares")
  columns <- list(
    fit = factor(rep(fits, count), levels = fits),
    e = both(as_printed(pr$e, 3), q$e), b = both(as_printed(pr$b, 1), q$b),
    d = both(as_printed(pr$d, 1), q$d),
    se_e = both(nan, q$se_e), se_b = both(nan, q$se_b), se_d = both(nan, q$se_d),
    max_abs_pct = both(pr$max_abs_pct, q$max_abs_pct), rms_pct = both(pr$rms_pct, q$rms_pct),
    worst_under_pct = both(pr$worst_under_pct, q$worst_under_pct),
    d_at_edge = both(pr$d_at_edge, q$d_at_edge),
    converged = both(rep(NA, count), q$converged),
    status = factor(both(pr$status, q$status), levels = .status_names()),
    refusal = both(pr$refusal, q$refusal),
    program_text = both(pr$program_text, rep(NA_character_, count)))
  result <- if (length(keys)) cbind(out, as.data.frame(columns, stringsAsFactors = FALSE))
            else as.data.frame(columns, stringsAsFactors = FALSE)
  result$notes <- both(pr$notes, q$notes)
  rownames(result) <- NULL
  result
}

table <- function(e, b, d) {
  data.frame(minutes = 1:60,
             intensity = .table(real_of(e, "e"), real_of(b, "b"), real_of(d, "d")))
}

report <- function(duration = NULL, intensity = NULL, e = NULL, b = NULL, d = NULL) {
  if (is.null(duration) && is.null(intensity)) {
    if (is.null(e) || is.null(b) || is.null(d)) {
      stop("report takes duration and intensity, or e, b and d", call. = FALSE)
    }
    return(.report_ebd(real_of(e, "e"), real_of(b, "b"), real_of(d, "d")))
  }
  if (!is.null(e) || !is.null(b) || !is.null(d)) {
    stop("report takes duration and intensity, or e, b and d, not both", call. = FALSE)
  }
  p <- points_of(duration, intensity)
  fit(p$t, p$i)
  .report_rain(p$t, p$i)
}

frequency_analysis <- function(data, by = NULL, year = "year", duration = "duration",
                               intensity = "intensity", return_periods = c(2, 5, 10, 25, 50, 100),
                               distribution = c("gumbel", "gev"), method = c("lmoments", "likelihood"),
                               bootstrap = 0, seed = 1, level = 0.90, threads = NULL) {
  if (!is.data.frame(data)) stop("frequency_analysis takes a data.frame, not ", class(data)[1], call. = FALSE)
  distribution <- match.arg(distribution)
  method <- match.arg(method)
  threads <- threads_of(threads)
  if (!is.numeric(return_periods) || !length(return_periods) || any(is.na(return_periods)) ||
      any(return_periods <= 1)) {
    stop("every return period must be above 1 year", call. = FALSE)
  }
  keys <- lapply(by, function(name) column_of(data, name, "by"))
  names(keys) <- by
  y <- column_of(data, year, "year")
  t <- column_of(data, duration, "duration")
  i <- column_of(data, intensity, "intensity")
  if (!is.numeric(y) || anyNA(y) || any(y != round(y))) stop("every year must be a whole number", call. = FALSE)
  if (!is.numeric(t) || anyNA(t) || any(t != round(t)) || any(t <= 0)) {
    stop("every duration must be a whole number of minutes above 0", call. = FALSE)
  }
  if (!is.numeric(i)) stop("intensity must be numeric, not ", class(i)[1], call. = FALSE)
  label <- if (length(keys)) do.call(paste, c(lapply(keys, as.character), sep = "\x1f")) else rep("", nrow(data))
  stations <- unique(label)
  durations <- sort(unique(as.integer(t)))
  years <- sort(unique(as.integer(y)))
  s <- match(label, stations)
  j <- match(as.integer(t), durations)
  k <- match(as.integer(y), years)
  cell <- j + length(durations) * ((k - 1) + length(years) * (s - 1))
  twice <- which(duplicated(cell))
  if (length(twice)) {
    stop("row ", twice[1], " of the data repeats the maximum of a station, year and duration", call. = FALSE)
  }
  maxima <- rep(NA_real_, length(durations) * length(years) * length(stations))
  maxima[cell] <- as.double(i)
  r <- .frequency_cells(maxima, durations, years, as.double(return_periods), distribution == "gev",
                        method == "likelihood", as.integer(bootstrap), as.double(seed), as.double(level),
                        min(threads, length(stations)))
  bad <- which(!is.na(r$error))
  if (length(bad)) {
    where <- if (length(keys)) paste0("station ", gsub("\x1f", " ", stations[bad[1]]), ": ") else ""
    stop(refused(paste0(where, r$error[bad[1]]), "NOT_ANALYSED"))
  }
  first <- match(seq_along(stations), s)
  nd <- length(durations)
  nt <- length(return_periods)
  labels <- function(each) {
    out <- lapply(keys, function(key) key[rep(first, each = each)])
    as.data.frame(out, stringsAsFactors = FALSE, optional = TRUE)
  }
  with_labels <- function(each, columns) {
    columns <- as.data.frame(columns, stringsAsFactors = FALSE)
    if (length(keys)) cbind(labels(each), columns) else columns
  }
  per_hour <- rep(60 / durations, length(stations))
  fits <- c("program", "least_squares")
  program_printed <- function(x, digits) {
    odd <- seq_along(x) %% 2 == 1
    x[odd] <- as_printed(x[odd], digits)
    x
  }
  list(
    quantiles = with_labels(nd * nt, list(
      duration = rep(rep(durations, each = nt), length(stations)),
      return_period = rep(return_periods, nd * length(stations)),
      intensity = r$quantile, lo = r$quantile_lo, hi = r$quantile_hi)),
    distributions = with_labels(nd, list(
      duration = rep(durations, length(stations)),
      location = r$location * per_hour, scale = r$scale * per_hour, shape = r$shape,
      ppcc = r$ppcc, ppcc_critical = r$ppcc_critical, rejected = r$ppcc < r$ppcc_critical)),
    equations = with_labels(nt * 2, list(
      return_period = rep(rep(return_periods, each = 2), length(stations)),
      fit = factor(rep(fits, nt * length(stations)), levels = fits),
      e = program_printed(r$e, 3), b = program_printed(r$b, 1), d = program_printed(r$d, 1),
      max_abs_pct = r$max_abs_pct, rms_pct = r$rms_pct,
      worst_under_pct = r$worst_under_pct,
      status = factor(r$status, levels = .status_names()))))
}
