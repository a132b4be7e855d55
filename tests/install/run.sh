#!/usr/bin/env bash
# The installed layout: `cmake --install` into a fresh prefix, then the
# installed program run from elsewhere, started in every usual way, on a
# deck with a bad field. Its error report must carry the message line of
# the installed message file.
#
#   run.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/../cases.sh"
cmake=$1
build=$(realpath "$2")
source_dir=$(realpath "$3")
only=()

work=$(mktemp -d /tmp/oska-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
out=$work/out
mkdir -p "$out" "$work/run/deep/er" "$work/links"
printf 'EBD\r\nE=1.2X\r\nEND\r\n' > "$work/run/deep/er/DECK.DAT"

# The message text of NUMBER in FILE.
text_of() { sed -n "s/^$1  *//p" "$2" | head -1 | tr -d '\r'; }

name=layout
bad=""
if ! "$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; then
  fail "install failed: $(tail -3 "$work/install.log")"
else
  [ -x "$prefix/bin/oska" ] || fail "no bin/oska"
  cmp -s "$prefix/share/oska/oska.msg" "$source_dir/oska/oska.msg" || fail "share/oska/oska.msg"
  cmp -s "$prefix/share/doc/oska/OSKA.DAT" "$source_dir/OSKA.DAT" || fail "share/doc/oska/OSKA.DAT"
  cmp -s "$prefix/share/man/man1/oska.1" "$source_dir/oska/oska.1" || fail "share/man/man1/oska.1"
  [ -e "$prefix/bin/oska.msg" ] && fail "a message file in bin"
  [ -x "$prefix/bin/oska-plot" ] || fail "no bin/oska-plot"
  cmp -s "$prefix/share/man/man1/oska-plot.1" "$source_dir/plot/oska-plot.1" || fail "share/man/man1/oska-plot.1"
fi
passed_case

bad_field_line="$(printf '\r\nError at line 68 in OSKA      Error number 2519\r')"

# run_from CASE DIR COMMAND...: COMMAND in DIR on the deck there; the
# report's first two lines are the bad field's error and its message from
# MESSAGES (the installed file unless set).
run_from() {
  name=$1
  local dir=$2
  shift 2
  bad=""
  (cd "$dir" && printf 'DECK.DAT\r\nNUL\r\n' | env -i PATH="${path:-/usr/bin:/bin}" timeout 20 "$@" \
      > "$out/console" 2> "$out/stderr"; echo $? > "$out/status")
  expect_status 255
  local want
  want="      $(text_of 2519 "${messages:-$prefix/share/oska/oska.msg}")"
  [ "$want" != "      " ] || fail "no text for 2519 in the message file"
  [ "$(head -2 "$out/stderr")" = "$bad_field_line" ] || fail "first line: $(head -2 "$out/stderr" | cat -A)"
  [ "$(sed -n 3p "$out/stderr" | tr -d '\r')" = "$want" ] ||
    fail "message line: '$(sed -n 3p "$out/stderr" | cat -A)', want '$want'"
  passed_case
}

deck_dir=$work/run/deep/er
ln -s "$prefix/bin/oska" "$work/links/oska"
ln -s ../links/oska "$work/run/relative-link"
run_from absolute-path "$deck_dir" "$prefix/bin/oska"
path="$prefix/bin:/usr/bin:/bin" run_from through-PATH "$deck_dir" oska
run_from symbolic-link "$deck_dir" "$work/links/oska"
run_from relative-path "$deck_dir" ../../../prefix/bin/oska
run_from relative-link "$deck_dir" ../../relative-link
path="$work/links:/usr/bin:/bin" run_from link-in-PATH "$deck_dir" oska

# The text comes from share/oska: a changed installed file shows its change.
sed -i 's/^2519 .*/2519 installed text of 2519/' "$prefix/share/oska/oska.msg"
messages=$prefix/share/oska/oska.msg run_from reads-share-oska "$deck_dir" "$prefix/bin/oska"

# A prefix moved as a whole still works: nothing is tied to the place it
# was installed at.
mv "$prefix" "$work/moved"
messages=$work/moved/share/oska/oska.msg run_from moved-prefix "$deck_dir" "$work/moved/bin/oska"
mv "$work/moved" "$prefix"

# The installed help names the installed manual page and sample deck.
name=installed-help
bad=""
"$prefix/bin/oska" --help > "$out/help" 2>&1 || fail "--help failed"
grep -qF "Sample deck, explaining every card: $prefix/share/doc/oska/OSKA.DAT" "$out/help" ||
  fail "help: $(grep 'Sample deck' "$out/help")"
grep -qF "the page is $prefix/share/man/man1/oska.1" "$out/help" || fail "help: $(grep 'Manual' "$out/help")"
passed_case

# The installed oska-plot, through PATH, charts the report the installed
# oska writes of the installed sample deck.
name=installed-plot
bad=""
mkdir "$work/plot"
cp "$prefix/share/doc/oska/OSKA.DAT" "$work/plot/"
(cd "$work/plot" && printf 'OSKA.DAT\r\nOSKA.TXT\r\n' | env -i PATH="$prefix/bin:/usr/bin:/bin" oska > /dev/null &&
   env -i PATH="$prefix/bin:/usr/bin:/bin" oska-plot OSKA.TXT > "$out/summary" 2> "$out/stderr"
 echo $? > "$out/status")
expect_status 0
grep -q '^   1  RAIN  ' "$out/summary" || fail "summary: $(cat "$out/summary" "$out/stderr")"
for f in OSKA-run-1.svg OSKA-run-1.csv OSKA-run-2.svg OSKA-run-2.csv; do
  [ -s "$work/plot/$f" ] || fail "no $f"
done
passed_case

# `man oska` finds the installed page for a user whose PATH has the
# installed program.
name=man-finds-the-page
bad=""
if command -v man > /dev/null; then
  got=$(env -u MANPATH PATH="$prefix/bin:/usr/bin:/bin" man -w oska 2>&1)
  [ "$got" = "$prefix/share/man/man1/oska.1" ] || fail "man -w oska: $got"
  passed_case
else
  skip "no man here"
fi

summary
