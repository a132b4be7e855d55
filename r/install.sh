#!/bin/sh
# R CMD INSTALL of the package against a build of the tree, quietly: the
# log is shown only when the install fails.
#   install.sh R LIBRARY PACKAGE SOURCE_DIR BUILD_DIR
r=$1 library=$2 package=$3
log="$library/../install.log"
if OSKA_SOURCE_DIR=$4 OSKA_BUILD_DIR=$5 "$r" CMD INSTALL --no-multiarch --library="$library" "$package" >"$log" 2>&1; then
  exit 0
fi
cat "$log"
exit 1
