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

start_cases decks
for fixture in "$decks"/*/; do
  fixture=${fixture%/}
  open_case "$(basename "$fixture")" || continue
  args=()
  [ -f "$fixture/args" ] && read -r -a args < "$fixture/args"
  cp "$fixture/deck" "$dir/DECK.DAT"
  (cd "$dir" && printf 'DECK.DAT\r\nREPORT.TXT\r\n' |
     timeout 20 "$oska" "${args[@]}" > "$out/console" 2> "$out/stderr")
  echo $? > "$out/status"
  touch "$dir/REPORT.TXT"
  mask_run_date "$dir/REPORT.TXT" > "$out/report"
  cmp -s "$fixture/deck" "$dir/DECK.DAT" || fail "the deck was changed"
  if [ "${OSKA_BLESS:-0}" = 1 ]; then
    cp "$out/report" "$fixture/expected.report"
    if [ -s "$out/stderr" ]; then cp "$out/stderr" "$fixture/expected.stderr"; else rm -f "$fixture/expected.stderr"; fi
    if [ "$(cat "$out/status")" != 0 ]; then cp "$out/status" "$fixture/expected.status"; else rm -f "$fixture/expected.status"; fi
    echo "blessed $name"
    continue
  fi
  [ -f "$fixture/expected.stderr" ] && want_err=$fixture/expected.stderr || want_err=/dev/null
  want_status=0
  [ -f "$fixture/expected.status" ] && want_status=$(cat "$fixture/expected.status")
  expect_bytes "$out/report" "$fixture/expected.report" report
  expect_bytes "$out/stderr" "$want_err" stderr
  expect_status "$want_status"
  passed_case
done
summary
