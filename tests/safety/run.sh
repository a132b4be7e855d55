#!/usr/bin/env bash
# End-to-end tests of the deck's protection and of honest outcomes: the
# report is never the deck or the program's standard input, whatever name,
# link, alias or descriptor leads to it; a report another run is writing,
# or reading as its deck, is left alone, and a deck another run is writing
# is not read; a heading that cannot fit leaves an existing report as it
# was; standard streams that are closed, non-blocking or have SIGINT
# ignored neither hang nor fail the run.
#
#   run.sh OSKA [CASE...]
#
# Every case runs in a fresh directory holding DECK.DAT, with an empty
# environment apart from what the case sets, and checks the exit status,
# the error report or the report, and that the deck kept its bytes and its
# modification time.
set -u
. "$(dirname "$0")/../cases.sh"
oska=$(realpath "$1")
shift
only=("$@")
need_messages "$oska"

start_cases safety

DECK="EBD${CR}${LF}E=0.75${CR}${LF}B=30${CR}${LF}D=10${CR}${LF}RUN${CR}${LF}END${CR}${LF}"
OLD_REPORT="an earlier report${CR}${LF}"

# ---- running a case ------------------------------------------------------

# new_case NAME: a fresh directory with DECK.DAT, its bytes and time kept;
# false when the case is not selected.
new_case() {
  open_case "$1" || return 1
  chmod 777 "$dir"
  printf '%s' "$DECK" > "$dir/DECK.DAT"
  keep_deck
}

# keep_deck: takes the deck's bytes and modification time as they are now.
keep_deck() {
  cp "$dir/DECK.DAT" "$out/deck.before"
  stat -c %y "$dir/DECK.DAT" > "$out/deck.time"
}

expect_deck_intact() {
  cmp -s "$out/deck.before" "$dir/DECK.DAT" || fail "the deck was changed: $(cat -A "$dir/DECK.DAT" | head -3 | tr '\n' ' ')"
  [ "$(stat -c %y "$dir/DECK.DAT")" = "$(cat "$out/deck.time")" ] || fail "the deck's modification time changed"
}

# run INPUT [VAR=value...]: the program in the case directory with INPUT
# (printf %b) on standard input, only the given environment, and no
# descriptor above 2 inherited, so the deck opens as descriptor 3.
#   RUN_AS  a command prefix that changes the user
#   REDIR   redirections applied last (such as 2>&-)
#   WRAP    a command prefix between the timeout and the program
run() {
  local input=$1
  shift
  (cd "$dir" && printf '%b' "$input" |
     eval '${RUN_AS:-} env -i "$@" timeout 20 ${WRAP:-} "$oska" ${ARGS:-} > "$out/console" 2> "$out/stderr" \
             3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- '"${REDIR:-}"
   echo $? > "$out/status")
}

# expect_report_error STMT NUMBER: standard error is exactly the report of
# error NUMBER at statement STMT of PCOSKA, with its message line.
expect_report_error() {
  local text
  text=$(sed -n "s/^$2  *//p" "$messages" | head -1)
  [ -n "$text" ] || fail "no message for $2 in $messages"
  printf '\r\nError at line %s in PCOSKA    Error number %s\r\n      %s\r\nCalled at OSKA     + 0x00029\r\n' \
    "$1" "$2" "$text" > "$out/want.stderr"
  cmp -s "$out/stderr" "$out/want.stderr" ||
    fail "standard error: $(cat -A "$out/stderr" | tr '\n' ' '), want $(cat -A "$out/want.stderr" | tr '\n' ' ')"
}

# expect_same FILE TEXT: FILE holds exactly TEXT.
expect_same() {
  printf '%s' "$2" | cmp -s - "$1" || fail "$1 was changed: $(head -c 200 "$1" | cat -A | tr '\n' ' ')"
}

# The report of DECK, made once by a plain run, headings masked.
reference_report() {
  local ref=$root/ref.report
  if [ ! -f "$ref" ]; then
    mkdir -p "$root/ref"
    printf '%s' "$DECK" > "$root/ref/DECK.DAT"
    (cd "$root/ref" && printf 'DECK.DAT\r\nREPORT.TXT\r\n' | env -i timeout 20 "$oska" > /dev/null 2>&1)
    mask_run_date "$root/ref/REPORT.TXT" > "$ref"
  fi
  printf '%s' "$ref"
}

# expect_report FILE: FILE holds the report of DECK.
expect_report() {
  [ -f "$1" ] || { fail "no report $1"; return; }
  mask_run_date "$1" | cmp -s - "$(reference_report)" || fail "report $1: $(head -c 200 "$1" | cat -A | tr '\n' ' ')"
}

finish() { passed_case || true; }

find_user "$oska"

# ---- the report is never the deck ------------------------------------------

# Names that lead to the open deck (descriptor 3) only once it is open. The
# equality test of the names passes them; the open report is found to be
# the deck before anything is emptied or written: 3012 at the connection
# of the report, the deck untouched, nothing created.
#   label             typed output             environment          setup
deck_names=(
  "proc-self-fd       /proc/self/fd/3          -                    :"
  "dev-fd             /dev/fd/3                -                    :"
  "proc-thread-self   /proc/thread-self/fd/3   -                    :"
  "symlink            report.txt               -                    ln -s /proc/self/fd/3 report.txt"
  "symlink-to-dev-fd  report.txt               -                    ln -s /dev/fd/3 report.txt"
  "env-alias          report                   REPORT=/proc/self/fd/3 :"
  "env-alias-blanks   Out                      OUT=__/dev/fd/3      :"
  "read-only-deck     /proc/self/fd/3          -                    chmod 444 DECK.DAT"
)
for row in "${deck_names[@]}"; do
  read -r label output envvar setup <<< "$row"
  new_case "deck-by-$label" || continue
  (cd "$dir" && eval "$setup") || fail "setup failed: $setup"
  keep_deck
  before=$(cd "$dir" && ls -A)
  envs=()
  [ "$envvar" != - ] && envs=("${envvar//_/ }")
  run "DECK.DAT\\r\\n$output\\r\\n" "${envs[@]}"
  expect_status 255
  expect_report_error 37 3012
  expect_deck_intact
  # shellcheck disable=SC2086
  expect_files $before
  finish
done

# Standard error closed: the deck would open as descriptor 2, which
# /dev/stderr names. Nothing the program opens takes the place of a
# standard stream, so the deck is descriptor 3: /dev/stderr names no file
# (3012 when the heading is written) and /dev/fd/3 is still refused. The
# error reports go nowhere; the status and the deck tell.
#   label          typed output
closed_stderr=(
  "dev-stderr     /dev/stderr"
  "dev-fd-3       /dev/fd/3"
)
for row in "${closed_stderr[@]}"; do
  read -r label output <<< "$row"
  new_case "stderr-closed-$label" || continue
  REDIR='2>&-' run "DECK.DAT\\r\\n$output\\r\\n"
  expect_status 255
  expect_no_stderr
  expect_deck_intact
  expect_files DECK.DAT
  finish
done

# Standard error closed and a deck the system refuses to open (3012 at the
# first card): the report must not take descriptor 2, where the error
# report would be written into it. It holds the heading alone.
if new_case stderr-closed-report-not-descriptor-2; then
  if [ -z "$NO_USER" ]; then
    chmod 000 "$dir/DECK.DAT"
    RUN_AS=$AS_USER REDIR='2>&-' run 'DECK.DAT\r\nREPORT.TXT\r\n'
    chmod 644 "$dir/DECK.DAT"
    expect_status 255
    want=$(printf '\r\nOSKA - Version: 1.00  RUN DATE: MM/DD/YYYY       TIME: HH:MM:SS.hh     \r\n\r\n\r\n\r\n')
    [ "$(mask_run_date "$dir/REPORT.TXT")" = "$want" ] || fail "report: $(cat -A "$dir/REPORT.TXT" | tr '\n' ' ')"
    expect_deck_intact
    finish
  else
    skip "running as root, and nobody cannot run $oska: root opens any file"
  fi
fi

# Standard output closed: the first record of the dialogue fails (3032 at
# the screen clearing) rather than going nowhere; nothing is opened.
if new_case stdout-closed; then
  REDIR='>&-' run 'DECK.DAT\r\nREPORT.TXT\r\n'
  expect_status 255
  expect_report_error 20 3032
  expect_deck_intact
  expect_files DECK.DAT
  finish
fi

# ---- the report is never standard input -----------------------------------

# The typed names come from a pipe: /dev/stdin as the output would put the
# report into the pipe that nobody reads once the dialogue is over.
if new_case stdin-pipe-as-output; then
  run 'DECK.DAT\r\n/dev/stdin\r\n'
  expect_status 255
  expect_report_error 37 3012
  expect_deck_intact
  expect_files DECK.DAT
  finish
fi

# The typed names come from a file, which is then named as the output,
# directly or through /dev/stdin: the file keeps its bytes.
#   label      typed output
stdin_files=(
  "by-name    NAMES.TXT"
  "dev-stdin  /dev/stdin"
)
for row in "${stdin_files[@]}"; do
  read -r label output <<< "$row"
  new_case "stdin-file-$label" || continue
  printf 'DECK.DAT\r\n%s\r\n' "$output" > "$dir/NAMES.TXT"
  cp "$dir/NAMES.TXT" "$out/names"
  (cd "$dir" && env -i timeout 20 "$oska" < NAMES.TXT > "$out/console" 2> "$out/stderr"
   echo $? > "$out/status")
  expect_status 255
  expect_report_error 37 3012
  cmp -s "$out/names" "$dir/NAMES.TXT" || fail "the names file was changed"
  expect_deck_intact
  expect_files DECK.DAT NAMES.TXT
  finish
done

# A named pipe as standard input, named as the output.
if new_case stdin-fifo-by-name; then
  mkfifo "$dir/KEYS"
  (cd "$dir" && env -i timeout 20 "$oska" < KEYS > "$out/console" 2> "$out/stderr"
   echo $? > "$out/status") &
  pid=$!
  helpers+=("$pid")
  printf 'DECK.DAT\r\nKEYS\r\n' > "$dir/KEYS"
  wait "$pid"
  helpers=()
  expect_status 255
  expect_report_error 37 3012
  expect_deck_intact
  finish
fi

# ---- the report lock ---------------------------------------------------------

# hold FILE [KIND]: another process holds the lock of FILE, exclusive (-x,
# as a run writing its report) or shared (-s, as a run reading its deck),
# until the case ends it (release).
holder=""
hold() {
  local kind=${2:--x}
  # The process that holds the lock is the one killed by release; it keeps
  # no descriptor of this script's output.
  (exec 8< "$1" && flock "$kind" 8 && exec sleep 60) > /dev/null 2>&1 &
  holder=$!
  helpers+=("$holder")
  local k
  for ((k = 0; k < 100; k++)); do
    flock -n -x "$1" true 2> /dev/null || return 0
    sleep 0.05
  done
  fail "the lock of $1 was not taken"
}
release() {
  kill "$holder" 2> /dev/null
  wait "$holder" 2> /dev/null
  helpers=()
}

# A report whose lock another process holds, under its name or another
# name of the file, whether it writes the file (exclusive) or reads it as
# its deck (shared): 3014 at the connection of the report; the report
# keeps its bytes.
#   label              name locked   lock  setup
locked=(
  "same-name          REPORT.TXT    -x    :"
  "hard-link          OTHER.TXT     -x    ln REPORT.TXT OTHER.TXT"
  "read-as-deck       REPORT.TXT    -s    :"
  "read-as-deck-link  OTHER.TXT     -s    ln REPORT.TXT OTHER.TXT"
)
for row in "${locked[@]}"; do
  read -r label held kind setup <<< "$row"
  new_case "locked-$label" || continue
  printf '%s' "$OLD_REPORT" > "$dir/REPORT.TXT"
  (cd "$dir" && eval "$setup")
  hold "$dir/$held" "$kind"
  run 'DECK.DAT\r\nREPORT.TXT\r\n'
  release
  expect_status 255
  expect_report_error 37 3014
  expect_same "$dir/REPORT.TXT" "$OLD_REPORT"
  expect_deck_intact
  finish
done

# A deck that another process holds under the exclusive lock (a run
# writing it as its report) is refused before a byte of it is read: 3014
# at the connection of the deck, no report created. A shared lock (another
# run reading the same deck) does not stop the run.
#   label           lock  status  error
locked_decks=(
  "deck-written    -x    255     36:3014"
  "deck-read       -s    0       -"
)
for row in "${locked_decks[@]}"; do
  read -r label kind status error <<< "$row"
  new_case "locked-$label" || continue
  hold "$dir/DECK.DAT" "$kind"
  run 'DECK.DAT\r\nREPORT.TXT\r\n'
  release
  expect_status "$status"
  if [ "$error" = - ]; then
    expect_no_stderr
    expect_report "$dir/REPORT.TXT"
    expect_files DECK.DAT REPORT.TXT
  else
    expect_report_error "${error%:*}" "${error#*:}"
    expect_files DECK.DAT
  fi
  expect_deck_intact
  finish
done

# Devices and standard output are not locked: a lock another process holds
# on them does not stop the run.
if new_case locked-device-not-locked; then
  hold /dev/null
  run 'DECK.DAT\r\nNUL\r\n'
  release
  expect_status 0
  expect_no_stderr
  expect_deck_intact
  expect_files DECK.DAT
  finish
fi
if new_case locked-stdout-not-locked; then
  : > "$dir/CONSOLE.TXT"
  hold "$dir/CONSOLE.TXT"
  (cd "$dir" && printf 'DECK.DAT\r\n\r\n' | env -i timeout 20 "$oska" > CONSOLE.TXT 2> "$out/stderr"
   echo $? > "$out/status")
  release
  expect_status 0
  expect_no_stderr
  LC_ALL=C grep -aq 'For use in the equation' "$dir/CONSOLE.TXT" || fail "no report on standard output"
  expect_deck_intact
  finish
fi

# Two runs on one report: the first is stopped in the middle of its
# report; the second, started then, fails with 3014 and leaves the file
# alone; the first, continued, writes its whole report.
if new_case two-runs-one-report; then
  long_deck > "$dir/LONG.DAT"
  cp "$dir/LONG.DAT" "$out/long.before"
  (cd "$dir" && printf 'LONG.DAT\r\nREPORT.TXT\r\n' | env -i timeout 60 "$oska" > /dev/null 2> "$out/first.stderr"
   echo $? > "$out/first.status") &
  first=$!
  helpers+=("$first")
  for ((k = 0; k < 200; k++)); do
    [ "$(stat -c %s "$dir/REPORT.TXT" 2> /dev/null || echo 0)" -gt 100000 ] && break
    sleep 0.02
  done
  # The program itself, not the subshell or timeout around it.
  pid=$(pgrep -P "$(pgrep -P "$first" timeout)" -x oska)
  kill -STOP "$pid"
  size=$(stat -c %s "$dir/REPORT.TXT")
  run 'DECK.DAT\r\nREPORT.TXT\r\n'
  [ "$(stat -c %s "$dir/REPORT.TXT")" = "$size" ] || fail "the second run changed the report"
  kill -CONT "$pid"
  wait "$first"
  helpers=()
  expect_status 255
  expect_report_error 37 3014
  [ "$(cat "$out/first.status")" = 0 ] || fail "the first run ended with $(cat "$out/first.status")"
  [ ! -s "$out/first.stderr" ] || fail "the first run wrote $(head -c 200 "$out/first.stderr" | cat -A)"
  # The first run's report: its card copies are the long deck, in order.
  LC_ALL=C awk 'BEGIN { RS = "\r\n" } length($0) == 80 { sub(/ +$/, ""); print }' "$dir/REPORT.TXT" |
    cmp -s - <(sed 's/\r$//' "$dir/LONG.DAT") || fail "the card copies of the first run are not its deck"
  cmp -s "$out/long.before" "$dir/LONG.DAT" || fail "the first deck was changed"
  expect_deck_intact
  finish
fi

# start_first DECK REPORT: a first run of DECK into REPORT in the case's
# folder, stopped once REPORT holds some 100 kB (in the middle of its
# deck); $first_pid is the program itself, continued by continue_first.
first_pid=""
start_first() {
  (cd "$dir" && printf '%s\r\n%s\r\n' "$1" "$2" | env -i timeout 60 "$oska" > /dev/null 2> "$out/first.stderr"
   echo $? > "$out/first.status") &
  first=$!
  helpers+=("$first")
  local k
  for ((k = 0; k < 200; k++)); do
    [ "$(stat -c %s "$dir/$2" 2> /dev/null || echo 0)" -gt 100000 ] && break
    sleep 0.02
  done
  # The program itself, not the subshell or timeout around it.
  first_pid=$(pgrep -P "$(pgrep -P "$first" timeout)" -x oska)
  kill -STOP "$first_pid"
}
continue_first() {
  kill -CONT "$first_pid"
  wait "$first"
  helpers=()
}
# expect_first_whole REPORT: the first run ended normally and its report
# holds every card of the long deck, in order, and the end of a whole report.
expect_first_whole() {
  [ "$(cat "$out/first.status")" = 0 ] || fail "the first run ended with $(cat "$out/first.status")"
  [ ! -s "$out/first.stderr" ] || fail "the first run wrote $(head -c 200 "$out/first.stderr" | cat -A)"
  LC_ALL=C awk 'BEGIN { RS = "\r\n" } length($0) == 80 { sub(/ +$/, ""); print }' "$dir/$1" |
    cmp -s - <(sed 's/\r$//' "$dir/LONG.DAT") || fail "the card copies of the first run are not its deck"
  printf '\r\n%-80s\r\n' END > "$out/want.end"
  tail -c "$(stat -c %s "$out/want.end")" "$dir/$1" | cmp -s - "$out/want.end" ||
    fail "the first run's report does not end with the END card's copy and the final line end"
}

# A first run reads LONG.DAT and is stopped in the middle of it; a second
# run given LONG.DAT as its report leaves it alone (3014 at the connection
# of the report), and the first, continued, reads its whole deck.
if new_case deck-being-read-as-report; then
  long_deck > "$dir/LONG.DAT"
  cp "$dir/LONG.DAT" "$out/long.before"
  start_first LONG.DAT A.TXT
  run 'DECK.DAT\r\nLONG.DAT\r\n'
  cmp -s "$out/long.before" "$dir/LONG.DAT" || fail "the second run changed the first run's deck"
  continue_first
  expect_status 255
  expect_report_error 37 3014
  expect_first_whole A.TXT
  cmp -s "$out/long.before" "$dir/LONG.DAT" || fail "the first deck was changed"
  expect_files DECK.DAT LONG.DAT A.TXT
  expect_deck_intact
  finish
fi

# A first run writes REPORT.TXT and is stopped in the middle of it; a
# second run given REPORT.TXT as its deck refuses it before reading a byte
# (3014 at the connection of the deck, no report of its own), and the
# first, continued, writes its whole report.
if new_case report-being-written-as-deck; then
  long_deck > "$dir/LONG.DAT"
  cp "$dir/LONG.DAT" "$out/long.before"
  start_first LONG.DAT REPORT.TXT
  size=$(stat -c %s "$dir/REPORT.TXT")
  run 'REPORT.TXT\r\nB.TXT\r\n'
  [ "$(stat -c %s "$dir/REPORT.TXT")" = "$size" ] || fail "the second run changed the first run's report"
  continue_first
  expect_status 255
  expect_report_error 36 3014
  expect_first_whole REPORT.TXT
  cmp -s "$out/long.before" "$dir/LONG.DAT" || fail "the first deck was changed"
  expect_files DECK.DAT LONG.DAT REPORT.TXT
  expect_deck_intact
  finish
fi

# ---- a heading that cannot fit -----------------------------------------------

# With a maximum record length of 69 to 71 the dialogue fits but the
# heading (72 columns) does not: 2504 at the heading, and an existing
# report is left as it was (a missing one is not created). At 72 the
# heading fits, the report is replaced, and the first card copy fails.
#   length existing  status  error       report afterwards
heading_rows=(
  "69     yes        255     39:2504     old"
  "70     yes        255     39:2504     old"
  "71     yes        255     39:2504     old"
  "71     no         255     39:2504     none"
  "72     yes        255     -           heading"
)
for row in "${heading_rows[@]}"; do
  read -r length existing status error after <<< "$row"
  new_case "heading-length-$length-existing-$existing" || continue
  [ "$existing" = yes ] && printf '%s' "$OLD_REPORT" > "$dir/REPORT.TXT"
  ARGS="/R $length" run 'DECK.DAT\r\nREPORT.TXT\r\n'
  expect_status "$status"
  [ "$error" != - ] && expect_report_error "${error%:*}" "${error#*:}"
  case $after in
    old) expect_same "$dir/REPORT.TXT" "$OLD_REPORT" ;;
    none) expect_files DECK.DAT ;;
    heading)
      want=$(printf '\r\nOSKA - Version: 1.00  RUN DATE: MM/DD/YYYY       TIME: HH:MM:SS.hh     \r\n\r\n\r\n\r\n')
      [ "$(mask_run_date "$dir/REPORT.TXT")" = "$want" ] || fail "report: $(cat -A "$dir/REPORT.TXT" | tr '\n' ' ')" ;;
  esac
  expect_deck_intact
  finish
done

# ---- standard streams left non-blocking, SIGINT ignored ------------------------

# nonblock FD...: a command prefix that makes descriptors FD... non-blocking
# and runs the rest of the command line.
NONBLOCK=$root/nonblock
python=$(command -v python3 > /dev/null && python3 -c 'import sys; print(sys.executable)')
{ printf '#!%s\n' "$python"; cat << 'EOF'
import fcntl, os, sys
fds = [int(x) for x in sys.argv[1].split(",")]
for fd in fds:
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)
os.execv(sys.argv[2], sys.argv[2:])
EOF
} > "$NONBLOCK"
chmod 755 "$NONBLOCK"

# A non-blocking standard output into a pipe read slowly: the report on the
# console (some 400 kB) waits for the reader instead of failing with 3033.
# A non-blocking standard input whose names come late: the reads wait
# instead of failing with 3087.
#   label   descriptors
nonblocking=(
  "stdout  1"
  "stdin   0"
  "both    0,1"
)
if [ -n "$python" ]; then
  comment_cards 5000 > "$root/cards.dat"
  mkdir -p "$root/cards-ref"
  cp "$root/cards.dat" "$root/cards-ref/CARDS.DAT"
  (cd "$root/cards-ref" && printf 'CARDS.DAT\r\n\r\n' | env -i timeout 20 "$oska" 2> /dev/null | mask_run_date > console)
fi
for row in "${nonblocking[@]}"; do
  read -r label fds <<< "$row"
  new_case "nonblocking-$label" || continue
  if [ -z "$python" ]; then
    skip "no python3 to make a descriptor non-blocking"
    continue
  fi
  cp "$root/cards.dat" "$dir/CARDS.DAT"
  (cd "$dir" && { sleep 0.5; printf 'CARDS.DAT\r\n\r\n'; } |
     env -i timeout 20 "$NONBLOCK" "$fds" "$oska" 2> "$out/stderr" |
     { sleep 0.5; cat > "$out/console"; }
   echo "${PIPESTATUS[1]}" > "$out/status")
  expect_status 0
  expect_no_stderr
  mask_run_date "$out/console" | cmp -s - "$root/cards-ref/console" || fail "the console is not the plain run's console"
  cmp -s "$root/cards.dat" "$dir/CARDS.DAT" || fail "the deck was changed"
  finish
done

# SIGINT ignored by the caller (as for a background job) stays ignored: a
# Ctrl-C at the prompt does not end the run.
if new_case sigint-ignored; then
  mkfifo "$dir/keys"
  (cd "$dir" && exec env -i bash -c 'trap "" INT; exec "$0"' "$oska" < keys > "$out/console" 2> "$out/stderr") &
  pid=$!
  helpers+=("$pid")
  exec 3> "$dir/keys"
  wait_for "$out/console" 'Enter Input File' || fail "no input prompt"
  kill -INT "$pid"
  sleep 0.2
  # A program that the break has ended no longer reads: no SIGPIPE here.
  (trap '' PIPE; printf 'DECK.DAT\r\nREPORT.TXT\r\n' >&3) 2> /dev/null
  exec 3>&-
  wait "$pid"
  echo $? > "$out/status"
  helpers=()
  expect_status 0
  expect_no_stderr
  expect_report "$dir/REPORT.TXT"
  expect_deck_intact
  finish
fi

summary
