#!/usr/bin/env bash
# Runs the built program on every deck fixture and compares bytes.
#
#   run_decks.sh OSKA DECKS [CASE...]
#
# A fixture is a directory holding:
#   deck             the card deck
#   args             optional command-line arguments (one line, split on blanks)
#   expected.report  the exact bytes of the report (standard output)
#   expected.stderr  optional; empty when absent
#   expected.status  optional; 0 when absent
# With OSKA_BLESS=1 the expected files are written from the run instead
# (check every changed byte before committing them).
set -u
oska=$1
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
  timeout 20 "$oska" "${args[@]}" < "$dir/deck" > "$work/report" 2> "$work/stderr"
  echo $? > "$work/status"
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
