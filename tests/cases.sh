# The harness shared by the end-to-end case scripts (sourced): which cases
# run, how a case fails, passes or is skipped, and the tally at the end.
# A script sets `only` (the case names asked for, none for all), `name` and
# `out` (the case's name and its folder of results), and calls summary last.

CR=$'\r'
LF=$'\n'
failed=0
passed=0
skipped=0
name=""
bad=""

# selected NAME: NAME is among the cases asked for (all when none were).
selected() {
  [ ${#only[@]} -eq 0 ] && return 0
  local k
  for k in "${only[@]}"; do [ "$k" = "$1" ] && return 0; done
  return 1
}

fail() { bad="$bad$LF    $*"; }

expect_status() {
  local got
  got=$(cat "$out/status")
  [ "$got" = "$1" ] || fail "exit status $got, want $1"
}

# passed_case: prints and counts the case's result; true when it passed.
passed_case() {
  if [ -n "$bad" ]; then
    echo "FAIL $name:$bad"
    failed=$((failed + 1))
    return 1
  fi
  echo "ok   $name"
  passed=$((passed + 1))
}

skip() {
  echo "skip $name: $*"
  skipped=$((skipped + 1))
}

# wait_for FILE TEXT: until FILE holds TEXT (at most 10 seconds).
wait_for() {
  local k
  for ((k = 0; k < 200; k++)); do
    LC_ALL=C grep -aq -- "$2" "$1" 2> /dev/null && return 0
    sleep 0.05
  done
  return 1
}

summary() {
  echo "$passed passed, $failed failed, $skipped skipped"
  [ $failed = 0 ]
}
