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

# need_messages PROGRAM: $messages is the message file beside PROGRAM; the
# script ends when there is none.
need_messages() {
  messages=$(dirname "$1")/oska.msg
  [ -f "$messages" ] || { echo "no message file beside $1"; exit 1; }
}

# expect_no_stderr: the case wrote nothing on standard error.
expect_no_stderr() {
  [ ! -s "$out/stderr" ] || fail "standard error: $(head -c 300 "$out/stderr" | cat -A)"
}

# expect_files NAME...: exactly these files are in the case's folder (empty
# names are left out).
expect_files() {
  local got want
  got=$(cd "$dir" && ls -A | sort | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' ' ')
  [ "$got" = "$want" ] || fail "files: '$got', want '$want'"
}

# find_user PROGRAM: the user for the cases that root would pass. When the
# tests run as root, AS_USER is a command prefix that runs as nobody and
# USER_OWNER the owner to give that user's files; NO_USER says why such
# cases cannot run (empty when nobody can run PROGRAM, or the tests do not
# run as root).
AS_USER=""
USER_OWNER=""
NO_USER=""
find_user() {
  [ "$(id -u)" = 0 ] || return 0
  AS_USER="setpriv --reuid=65534 --regid=65534 --clear-groups"
  USER_OWNER=65534:65534
  $AS_USER test -x "$1" 2> /dev/null ||
    NO_USER="running as root, and setpriv cannot run $1 as nobody"
}

# Decks that several scripts feed the program.
# comment_cards N: N comment cards and an end card (5,000 make a report of
# some 400 kB, far more than a pipe holds).
comment_cards() {
  local k
  for ((k = 1; k <= $1; k++)); do printf '$ comment card %d\r\n' $k; done
  printf 'END\r\n'
}
# ebd_deck BLOCKS COMMENTS [CARD]: BLOCKS blocks of an EBD run (CARD, when
# given, before its RUN card) and COMMENTS comment cards each, then the end
# card.
ebd_deck() {
  LC_ALL=C awk -v blocks="$1" -v comments="$2" -v card="${3-}" 'BEGIN {
    for (k = 0; k < blocks; k++) {
      printf "EBD\r\nE=0.75\r\nB=%d\r\nD=10\r\n", 30 + k % 50
      if (card != "") printf "%s\r\n", card
      printf "RUN\r\n"
      for (j = 0; j < comments; j++) printf "$ block %d card %d\r\n", k, j
    }
    printf "END\r\n" }'
}

# long_deck: 200,000 cards, blocks of an EBD run and 95 comment cards; some
# 20 MB of report, written over a second or more.
long_deck() { ebd_deck 2000 95; }

# tree_state DIR: every entry under DIR, sorted, with its type, the target
# of a symbolic link and the checksum of a regular file's bytes: two
# states compare equal only when nothing in DIR changed.
tree_state() {
  (cd "$1" && find . -mindepth 1 -printf '%p %y %l\n' | LC_ALL=C sort &&
     find . -type f -exec md5sum {} + | LC_ALL=C sort -k 2)
}

# to_closed_pipe COMMAND...: COMMAND with its standard output a pipe whose
# reading end is already closed; its exit status (128 + N for signal N, as
# the shell gives it) in $out/status, its standard error in $out/stderr.
to_closed_pipe() {
  python3 -c '
import os, subprocess, sys
r, w = os.pipe()
os.close(r)
code = subprocess.run(sys.argv[1:], stdout=w).returncode
sys.exit(128 - code if code < 0 else code)' "$@" 2> "$out/stderr"
  echo $? > "$out/status"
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
