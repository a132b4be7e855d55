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
oska=$(realpath "$1")
decks=$2
shift 2
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  for dir in "$decks"/*/; do cases+=("$(basename "$dir")"); done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for name in "${cases[@]}"; do
  dir=$decks/$name
  args=()
  [ -f "$dir/args" ] && read -r -a args < "$dir/args"
  rm -rf "$work/run" && mkdir "$work/run" && cp "$dir/deck" "$work/run/DECK.DAT"
  (cd "$work/run" && printf 'DECK.DAT\r\nREPORT.TXT\r\n' |
     timeout 20 "$oska" "${args[@]}" > console 2> "$work/stderr")
  echo $? > "$work/status"
  touch "$work/run/REPORT.TXT"
  LC_ALL=C sed -E 's#RUN DATE: [0-9]{2}/[0-9]{2}/[0-9]{4} +TIME: [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{2}#RUN DATE: MM/DD/YYYY       TIME: HH:MM:SS.hh#' \
    "$work/run/REPORT.TXT" > "$work/report"
  cmp -s "$dir/deck" "$work/run/DECK.DAT" || { echo "FAIL $name: the deck was changed"; failed=1; }
  if [ "${OSKA_BLESS:-0}" = 1 ]; then
    cp "$work/report" "$dir/expected.report"
    if [ -s "$work/stderr" ]; then cp "$work/stderr" "$dir/expected.stderr"; else rm -f "$dir/expected.stderr"; fi
    if [ "$(cat "$work/status")" != 0 ]; then cp "$work/status" "$dir/expected.status"; else rm -f "$dir/expected.status"; fi
    echo "blessed $name"
    continue
  fi
  [ -f "$dir/expected.stderr" ] && want_err=$dir/expected.stderr || want_err=/dev/null
  want_status=0
  [ -f "$dir/expected.status" ] && want_status=$(cat "$dir/expected.status")
  bad=""
  cmp -s "$work/report" "$dir/expected.report" || bad="$bad report"
  cmp -s "$work/stderr" "$want_err" || bad="$bad stderr"
  [ "$(cat "$work/status")" = "$want_status" ] || bad="$bad status($(cat "$work/status"), want $want_status)"
  if [ -n "$bad" ]; then
    echo "FAIL $name:$bad"
    for part in report stderr; do
      want=$dir/expected.$part
      [ -f "$want" ] || want=/dev/null
      cmp -s "$work/$part" "$want" || diff <(od -c "$want") <(od -c "$work/$part") | head -20
    done
    failed=1
  else
    echo "ok   $name"
  fi
done
exit $failed
