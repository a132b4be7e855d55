library(oska, warn.conflicts = FALSE)  # oska::table masks base::table
f <- fit(c(5, 10, 15, 30, 60), c(6.0, 5.0, 4.3, 3.0, 2.0))  # the sample deck's points
str(f)
tryCatch(fit(c(5, 10, 30, 60), c(6.0, 5.0, 3.0, 2.0)),
         oska_refused = function(r) cat(r$status, ": ", conditionMessage(r), "\n", sep = ""))
ls <- fit_least_squares(c(5, 10, 15, 30, 60), c(6.0, 5.0, 4.3, 3.0, 2.0))
print(rbind(estimate = c(e = ls$e, b = ls$b, d = ls$d), se = ls$se), digits = 4)
print(ls$band[ls$band$minutes %in% c(5, 60), ], digits = 4)
points <- data.frame(station = factor(rep(c("R1", "R2", "R3"), c(5, 5, 4))),
                     duration = c(5, 10, 15, 30, 60, 5, 10, 15, 30, 60, 5, 10, 30, 60),
                     intensity = c(6.0, 5.0, 4.3, 3.0, 2.0, 7.4, 6.1, 5.2, 3.6, 2.4, 9.5, 7.9, 4.8, 3.2))
fits <- fit_many(points, by = "station")
print(fits[, c("station", "fit", "e", "b", "d", "worst_under_pct", "status")], digits = 4)
print(head(oska::table(f$e, f$b, f$d), 3))
cat(strsplit(report(e = f$e, b = f$b, d = f$d), "\r\n")[[1]][c(4, 7:9)], sep = "\n")
