library(testthat)
library(oska)

test_check("oska")
