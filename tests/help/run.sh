#!/usr/bin/env bash
# `oska --help` and `oska --version`, and the command lines that only look
# like them, which run the dialogue as any other command line does.
#
#   run.sh OSKA
set -u
. "$(dirname "$0")/../cases.sh"
oska=$(realpath "$1")
only=()

work=$(mktemp -d /tmp/oska-help.XXXXXX)
trap 'rm -rf "$work"' EXIT
out=$work

# run ARG...: the program with empty standard input, from an empty folder.
run() {
  (cd "$work" && timeout 20 "$oska" "$@" < /dev/null > "$out/stdout" 2> "$out/stderr"
   echo $? > "$out/status")
}

name=help
bad=""
run --help
expect_status 0
[ -s "$out/stderr" ] && fail "standard error: $(head -c 200 "$out/stderr")"
grep -q '^Usage: oska \[/R n\]$' "$out/stdout" || fail "no usage line"
# The text names each exit status, the dialogue's prompts and the option.
for want in 'Enter Input File Name' 'Enter Output File or Device' '/R n' 'CR LF' \
            'Manual: ' 'Sample deck' '0 done' '1 deck refused' '252 ' '254 ' '255 '; do
  grep -qF -- "$want" "$out/stdout" || fail "help does not mention '$want'"
done
LC_ALL=C grep -q $'[\r\x80-\xff]' "$out/stdout" && fail "help holds CR or bytes above 127"
width=$(awk '{ if (length($0) > w) w = length($0) } END { print w }' "$out/stdout")
[ "${width:-0}" -le 79 ] || fail "a help line is $width characters wide"
[ -e "$work/REPORT.TXT" ] && fail "help wrote a file"
passed_case

# The version agrees with the one the banner shows.
name=version
bad=""
run --version
expect_status 0
printf 'oska 1.00\n' | cmp -s - "$out/stdout" || fail "version: $(cat -A "$out/stdout")"
[ -s "$out/stderr" ] && fail "standard error: $(head -c 200 "$out/stderr")"
run
LC_ALL=C grep -aq 'Version: 1.00' "$out/stdout" || fail "the banner shows no Version: 1.00"
passed_case

# A standard output that takes nothing (a full device, a pipe nobody
# reads): the text is not delivered, and the status says so, 255 as for
# any write that fails; never the end by a signal.
for arg in --help --version; do
  name="full-output$arg"
  bad=""
  (timeout 20 "$oska" "$arg" > /dev/full 2> "$out/stderr"; echo $? > "$out/status")
  expect_status 255
  passed_case
  name="closed-pipe$arg"
  bad=""
  if ! command -v python3 > /dev/null; then
    skip "python3 is not installed"
    continue
  fi
  to_closed_pipe timeout 20 "$oska" "$arg"
  expect_status 255
  [ -s "$out/stderr" ] && fail "standard error: $(head -c 200 "$out/stderr")"
  passed_case
done

# Anything but exactly one of the two arguments: the dialogue starts (the
# screen is cleared, the banner and the first prompt appear), and the empty
# input ends it with error -1 of the read, exit 255.
for args in '--help x' '--version --help' '--HELP' '-h' '--help=1' '/R 100 --help' 'help'; do
  name="not-info: $args"
  bad=""
  read -r -a argv <<< "$args"
  run "${argv[@]}"
  expect_status 255
  head -c 32 "$out/stdout" | cmp -s - <(for k in $(seq 16); do printf '\r\n'; done) ||
    fail "the screen was not cleared"
  LC_ALL=C grep -aq 'Enter Input File Name' "$out/stdout" || fail "no input prompt"
  LC_ALL=C grep -aq 'Usage:' "$out/stdout" && fail "usage text printed"
  LC_ALL=C grep -aq 'Error number -1' "$out/stderr" || fail "stderr: $(head -c 200 "$out/stderr" | cat -A)"
  passed_case
done

summary
