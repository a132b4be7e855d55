#!/usr/bin/env bash
# Runs the built program on every deck fixture and compares bytes.
#
#   run_decks.sh OSKA DECKS [CASE...]
#
# The program is driven as a user drives it: the deck is copied to DECK.DAT,
# the dialogue is answered with DECK.DAT and REPORT.TXT, and the report file
# is compared with the run date and time masked. A fixture is a directory:
#   deck             the card deck
#   args             optional command-line arguments (one line, split on blanks)
#   expected.report  the exact bytes of the report file
#   expected.stderr  optional; empty when absent
#   expected.status  optional; 0 when absent
# With OSKA_BLESS=1 the expected files are written from the run instead
# (check every changed byte before committing them).
set -u
. "$(dirname "$0")/cases.sh"
oska=$(realpath "$1")
decks=$2
shift 2
only=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for fixture in "$decks"/*/; do
  name=$(basename "$fixture")
  selected "$name" || continue
  dir=$decks/$name
  out=$work/$name
  bad=""
  args=()
  [ -f "$dir/args" ] && read -r -a args < "$dir/args"
  mkdir -p "$out/run" && cp "$dir/deck" "$out/run/DECK.DAT"
  (cd "$out/run" && printf 'DECK.DAT\r\nREPORT.TXT\r\n' |
     timeout 20 "$oska" "${args[@]}" > console 2> "$out/stderr")
  echo $? > "$out/status"
  touch "$out/run/REPORT.TXT"
  mask_run_date "$out/run/REPORT.TXT" > "$out/report"
  cmp -s "$dir/deck" "$out/run/DECK.DAT" || fail "the deck was changed"
  if [ "${OSKA_BLESS:-0}" = 1 ]; then
    cp "$out/report" "$dir/expected.report"
    if [ -s "$out/stderr" ]; then cp "$out/stderr" "$dir/expected.stderr"; else rm -f "$dir/expected.stderr"; fi
    if [ "$(cat "$out/status")" != 0 ]; then cp "$out/status" "$dir/expected.status"; else rm -f "$dir/expected.status"; fi
    echo "blessed $name"
    continue
  fi
  [ -f "$dir/expected.stderr" ] && want_err=$dir/expected.stderr || want_err=/dev/null
  want_status=0
  [ -f "$dir/expected.status" ] && want_status=$(cat "$dir/expected.status")
  expect_bytes "$out/report" "$dir/expected.report" report
  expect_bytes "$out/stderr" "$want_err" stderr
  expect_status "$want_status"
  passed_case
done
summary
