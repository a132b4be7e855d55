# The harness shared by the end-to-end case scripts (sourced): the cases'
# folder, which cases run and where each keeps its files, how a case fails,
# passes or is skipped, the run date masked, bytes compared, and the tally
# at the end. A script sets `only` (the case names asked for, none for all),
# calls start_cases once, open_case for each case, and summary last.

CR=$'\r'
LF=$'\n'
failed=0
passed=0
skipped=0
name=""
bad=""

# start_cases LABEL: a fresh folder $root for the cases, removed at the end
# together with every background process still listed in $helpers.
root=""
helpers=()
start_cases() {
  root=$(mktemp -d "/tmp/oska-$1.XXXXXX")
  chmod 755 "$root"
  trap end_cases EXIT
}
end_cases() {
  local pid
  for pid in "${helpers[@]}"; do
    kill -CONT "$pid" 2> /dev/null
    kill "$pid" 2> /dev/null
  done
  rm -rf "$root"
}

# open_case NAME [OUT]: case NAME begins, in the folder $dir ($root/NAME),
# its results in $out (OUT, else $root/NAME.out); false when it is not
# among the cases asked for.
dir=""
out=""
open_case() {
  name=$1
  selected "$name" || return 1
  dir=$root/$name
  out=${2:-$root/$name.out}
  mkdir -p "$dir" "$out"
  bad=""
}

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

# mask_run_date [FILE]: FILE (or standard input) with the digits of the run
# date and time in the report heading shown as MM/DD/YYYY and HH:MM:SS.hh,
# so that runs at different moments compare. A heading cut short is masked
# as far as it goes, so a report cut short still compares with the
# beginning of a whole one.
RUN_STAMP="RUN DATE: MM/DD/YYYY       TIME: HH:MM:SS.hh"
mask_run_date() {
  STAMP=$RUN_STAMP LC_ALL=C perl -0777 -pe '
    my $stamp = $ENV{STAMP};
    my $at = index($_, "RUN DATE: ");
    if ($at >= 0) {
      for my $k (0 .. length($stamp) - 1) {
        last if $at + $k >= length($_);
        substr($_, $at + $k, 1) = substr($stamp, $k, 1) if substr($_, $at + $k, 1) =~ /[0-9]/;
      }
    }' "$@"
}

# expect_bytes GOT WANT LABEL: the two files hold the same bytes; else the
# first difference is told.
expect_bytes() {
  cmp -s "$1" "$2" && return 0
  fail "$3 differs: $(cmp "$1" "$2" 2>&1 | head -1)"
  diff <(od -c "$2") <(od -c "$1") | head -20 | sed 's/^/      /' > "$1.diff"
  bad="$bad$LF$(cat "$1.diff")"
  return 1
}

summary() {
  echo "$passed passed, $failed failed, $skipped skipped"
  [ $failed = 0 ]
}
