#!/usr/bin/env bash
# `oska --help` and `oska --version`, and the command lines that only look
# like them: an informative option wherever it stands, an unknown option
# refused, a name run as a deck, and no argument but /R the dialogue.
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
grep -q '^Usage: oska \[/R n\] DECK \[REPORT\]$' "$out/stdout" || fail "no usage line"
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

# The first informative option wins wherever it stands, -h as --help; an
# argument that only looks like one is refused (one line, exit 2, nothing
# else); a plain word is a deck's name; no argument but /R starts the
# dialogue (the screen is cleared, the banner and the first prompt appear)
# and the empty input ends it with error -1 of the read, exit 255.
#   arguments | outcome: usage, version, refused (with its line), dialogue
info_cases=(
  "--help x         | usage"
  "--version --help | version"
  "-h               | usage"
  "/R 100 --help    | usage"
  "DECK.DAT --help  | usage"
  "--HELP           | refused | oska: --HELP: unknown option (see oska --help)"
  "--help=1         | refused | oska: --help=1: unknown option (see oska --help)"
  "-x --help        | refused | oska: -x: unknown option (see oska --help)"
  "help             | refused | oska: help: no such file"
  "-                | refused | oska: -: the deck is read from a file, not from standard input (see oska --help)"
  "/R 100           | dialogue"
)
trim() { local s=$1; s=${s#"${s%%[! ]*}"}; printf '%s' "${s%"${s##*[! ]}"}"; }
for row in "${info_cases[@]}"; do
  IFS='|' read -r args outcome line <<< "$row"
  args=$(trim "$args") outcome=$(trim "$outcome") line=$(trim "$line")
  name="info: $args"
  bad=""
  read -r -a argv <<< "$args"
  run "${argv[@]}"
  case $outcome in
    usage)
      expect_status 0
      head -1 "$out/stdout" | grep -q '^Usage: oska ' || fail "no usage text: $(head -c 80 "$out/stdout")"
      [ -s "$out/stderr" ] && fail "standard error: $(head -c 200 "$out/stderr")" ;;
    version)
      expect_status 0
      printf 'oska 1.00\n' | cmp -s - "$out/stdout" || fail "version: $(cat -A "$out/stdout")" ;;
    refused)
      expect_status 2
      [ -s "$out/stdout" ] && fail "standard output: $(head -c 80 "$out/stdout" | cat -A)"
      printf '%s\n' "$line" | cmp -s - "$out/stderr" || fail "stderr: $(cat -A "$out/stderr"), want $line" ;;
    dialogue)
      expect_status 255
      head -c 32 "$out/stdout" | cmp -s - <(for k in $(seq 16); do printf '\r\n'; done) ||
        fail "the screen was not cleared"
      LC_ALL=C grep -aq 'Enter Input File Name' "$out/stdout" || fail "no input prompt"
      LC_ALL=C grep -aq 'Usage:' "$out/stdout" && fail "usage text printed"
      LC_ALL=C grep -aq 'Error number -1' "$out/stderr" || fail "stderr: $(head -c 200 "$out/stderr" | cat -A)" ;;
  esac
  passed_case
done

summary
