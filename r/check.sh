#!/bin/sh
# R CMD build and R CMD check of the package in WORK: fails on an error or a
# warning (notes are shown, not failed).
#   check.sh R PACKAGE WORK
r=$1 package=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
cp -R "$package" oska && (cd oska && sh ./cleanup)
"$r" CMD build --no-build-vignettes oska >build.log 2>&1 || { cat build.log; exit 1; }
_R_CHECK_FORCE_SUGGESTS_=false "$r" CMD check --no-manual oska_*.tar.gz >check.log 2>&1
status=$?
cat check.log
if [ $status -ne 0 ] || grep -q '^Status: .*\(WARNING\|ERROR\)' check.log; then
  exit 1
fi
