#!/usr/bin/env bash
# Fault injection, end to end: the built program meets a full disk, a deck
# it may not read or that goes away while the dialogue runs, a break in the
# middle of a long deck, a missing or broken message file, and decks and
# lines far beyond any real card deck. Every case checks the exit status and
# the error report, and that the deck was never written: its checksum, size
# and modification time are the same afterwards.
#
#   run.sh OSKA [CASE...]
#
# Each case gets its own copy of the program with its message file beside
# it, so the case decides which message file the program sees. Cases that
# root would pass run as nobody through setpriv (or as the user running the
# tests, on files of their own), or are skipped with the reason. The peak
# memory of the huge cases is measured with /usr/bin/time and printed.
#
# Covered elsewhere (tests/dialogue/run.sh): a deck of mode 000 read as
# nobody (3012), the deck removed while the output name is typed (2015),
# Ctrl-C at a prompt, outputs that cannot be created.
set -u
. "$(dirname "$0")/../cases.sh"
built=$(realpath "$1")
shift
only=("$@")
need_messages "$built"

start_cases faults

# Report layout: the heading record is CR LF and 71 characters, then three
# empty records; every card copy is CR LF and the 80 columns of the card.
HEADING=73
CARDS_AT=79
CARD=82
# Peak memory allowed to any run, in kilobytes.
MAX_RSS_KB=16384

# ---- decks ------------------------------------------------------------------

# 100 comment cards and an end card.
hundred_cards() { comment_cards 100; }
five_thousand_cards() { comment_cards 5000; }
# 1,000,001 cards: blocks of an EBD run (with a point card) and 994 comment
# cards, then the end card.
huge_deck() { ebd_deck 1000 994 'T=5       I=3.1'; }
SMALL_DECK="\$ a deck of two cards\r\nEND\r\n"

# ---- the deck is never written ------------------------------------------------

declare -A prints  # path -> fingerprint taken before the run

fingerprint() {
  local sum
  sum=$(cksum < "$1") || return 1
  printf '%s %s' "$sum" "$(stat -c '%s %y' "$1")"
}
# keep_deck PATH: PATH must be unchanged when the case finishes (and be
# readable again by then).
keep_deck() { prints[$1]=$(fingerprint "$1") || fail "cannot take the fingerprint of $1"; }
# deck_moved OLD NEW: the case renamed the deck (a rename keeps the bytes
# and the modification time).
deck_moved() {
  prints[$2]=${prints[$1]}
  unset "prints[$1]"
}
check_decks() {
  local path
  for path in "${!prints[@]}"; do
    [ "$(fingerprint "$path" 2> /dev/null)" = "${prints[$path]}" ] ||
      fail "the deck $path was changed"
  done
}

# ---- running a case -------------------------------------------------------------

run_dir=""
bin=""

# new_case NAME: a fresh case with its own program and message file; false
# when the case is not selected.
new_case() {
  open_case "$1" "$root/$1/out" || return 1
  run_dir=$dir/run
  bin=$dir/bin
  mkdir -p "$run_dir" "$bin"
  chmod 755 "$dir" "$bin"
  chmod 777 "$run_dir"
  cp "$built" "$bin/oska"
  cp "$messages" "$bin/oska.msg"
  prints=()
}

# put_deck FILE TEXT: writes the deck (printf %b) into the run directory and
# keeps its fingerprint. make_deck FILE FUNCTION: the same with the output
# of FUNCTION.
put_deck() {
  printf '%b' "$2" > "$run_dir/$1"
  keep_deck "$run_dir/$1"
}
make_deck() {
  "$2" > "$run_dir/$1"
  keep_deck "$run_dir/$1"
}

# run NAMES [ARG...]: the program in the run directory, NAMES (printf %b) on
# standard input, an empty environment. Standard error goes through a pipe,
# so a file size limit on the program does not reach it. Variables:
#   RUN_AS   a command prefix that changes the user
#   WRAP     a command prefix between the timeout and the program
#   CONSOLE  where standard output goes (default out/console)
run() {
  local names=$1
  shift
  (cd "$run_dir" && printf '%b' "$names" |
     ${RUN_AS:-} env -i timeout 60 ${WRAP:-} "$bin/oska" "$@" 2>&1 > "${CONSOLE:-$out/console}"
   echo $? > "$out/status") | cat > "$out/stderr"
}

# expect_error STMT UNIT NUMBER...: the report's first line names statement
# STMT of UNIT (STMT "-": an error outside input and output) and one of the
# numbers.
expect_error() {
  local stmt=$1 unit=$2 number head
  shift 2
  head=$(head -c 300 "$out/stderr")
  for number in "$@"; do
    if [ "$stmt" = - ]; then
      want=$(printf '\r\nError in %-8s  Error number %s\r\n' "$unit" "$number")
    else
      want=$(printf '\r\nError at line %s in %-8s  Error number %s\r\n' "$stmt" "$unit" "$number")
    fi
    [ "${head:0:${#want}}" = "$want" ] && return 0
  done
  fail "error report: $(printf '%s' "$head" | cat -A | tr '\n' ' '), want statement $stmt of $unit, error $*"
}

# expect_message NUMBER: the report's second line is the message of NUMBER
# from the message file the program was given.
expect_message() {
  local text line
  text=$(sed -n "s/^$1  *//p" "$messages" | head -1 | tr -d '\r')
  line=$(sed -n 3p "$out/stderr" | tr -d '\r')
  [ -n "$text" ] && [ "$line" = "      $text" ] || fail "message line '$line', want the text of $1"
}

# expect_stderr TEXT: standard error is exactly TEXT (printf %b).
expect_stderr() {
  printf '%b' "$1" | cmp -s - "$out/stderr" ||
    fail "standard error: $(cat -A "$out/stderr" | tr '\n' ' '), want $(printf '%b' "$1" | cat -A | tr '\n' ' ')"
}

# ends_with FILE TEXT: the last bytes of FILE are TEXT (printf %b).
ends_with() {
  local want
  want=$(printf '%b' "$2" | wc -c)
  tail -c "$want" "$1" | cmp -s - <(printf '%b' "$2")
}

expect_no_file() { [ ! -e "$1" ] || fail "$1 was created"; }

# is_prefix GOT REF: GOT is the beginning of REF (run dates masked).
is_prefix() {
  local g r
  g=$(stat -c %s "$1")
  r=$(stat -c %s "$2")
  [ "$g" -le "$r" ] && cmp -s -n "$g" <(mask_run_date "$1") <(mask_run_date "$2")
}

# The report of a deck whose first card fails to be read: the heading,
# three empty records and the final line end.
HEADING_ONLY="${CR}${LF}OSKA - Version: 1.00  $RUN_STAMP     $CR$LF$CR$LF$CR$LF$CR$LF"
expect_heading_only() {
  [ -f "$1" ] || { fail "no report $1"; return; }
  mask_run_date "$1" | cmp -s - <(printf '%s' "$HEADING_ONLY") || fail "report: $(cat -A "$1" | tr '\n' ' ' | head -c 300)"
}

# reference DECK NAME: the uninterrupted report of run/DECK, made once, as
# $root/ref/NAME (its standard error beside it).
reference() {
  local deck=$1 ref=$root/ref/$2
  if [ ! -f "$ref" ]; then
    mkdir -p "$root/ref/run.$2"
    cp "$run_dir/$deck" "$root/ref/run.$2/$deck"
    (cd "$root/ref/run.$2" && printf '%s\r\nREPORT.TXT\r\n' "$deck" |
       env -i timeout 60 "$built" > /dev/null 2> "$ref.stderr")
    mv "$root/ref/run.$2/REPORT.TXT" "$ref"
    rm -rf "$root/ref/run.$2"
  fi
  printf '%s' "$ref"
}

# peak_memory LABEL: the figures of /usr/bin/time in out/time, printed and
# held against the bound.
peak_memory() {
  local rss took
  rss=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$out/time")
  took=$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$out/time")
  if [ -z "$rss" ]; then
    fail "no memory figures: $(head -3 "$out/time" | tr '\n' ' ')"
    return
  fi
  echo "     peak memory $1: $rss kB, $took elapsed"
  [ "$rss" -lt $MAX_RSS_KB ] || fail "peak memory $rss kB, the bound is $MAX_RSS_KB kB"
}

finish() {
  check_decks
  passed_case && rm -rf "$dir"  # the large files go at once
}

# Cases that root would pass run as an ordinary user: as nobody through
# setpriv when the tests run as root, else as the user running them, on
# files of that user. Each case runs its own copy of the program, so the
# probe is a copy in a folder open to all.
mkdir -p "$root/probe" && cp "$built" "$root/probe/oska" && chmod 755 "$root/probe"
find_user "$root/probe/oska"
rm -rf "$root/probe"

# run_swap INPUT ACTION [THEN]: the dialogue is answered on a pipe; INPUT is
# typed, and once the program asks for the output name, the function ACTION
# runs (in a subshell, in the run directory) and REPORT.TXT is typed. The
# existence test has passed by then, the deck is not open yet. The function
# THEN, when given, runs in this shell after that, with the program's
# process in $swap_pid. RUN_AS and WRAP as for run.
swap_pid=""
run_swap() {
  local input=$1 action=$2 then=${3:-}
  mkfifo "$out/keys"
  (cd "$run_dir" && exec ${RUN_AS:-} env -i timeout 60 ${WRAP:-} "$bin/oska" < "$out/keys" \
     > "$out/console" 2> "$out/stderr") &
  swap_pid=$!
  helpers+=("$swap_pid")
  exec 3> "$out/keys"
  printf '%s\r\n' "$input" >&3
  if wait_for "$out/console" 'Enter Output File'; then
    (cd "$run_dir" && "$action") || fail "the action failed: $action"
  else
    fail "no output prompt"
  fi
  printf 'REPORT.TXT\r\n' >&3
  exec 3>&-
  [ -n "$then" ] && "$then"
  wait "$swap_pid"
  echo $? > "$out/status"
  helpers=()
}

# ---- the report on a full disk -------------------------------------------------

# /dev/full as the output: the heading, the first record, fails at its line
# control. With an empty output name and standard output on /dev/full, the
# first record of the dialogue (the screen clearing) fails.
if new_case full-device-report; then
  put_deck DECK.DAT "$SMALL_DECK"
  run 'DECK.DAT\r\n/dev/full\r\n'
  expect_status 255
  expect_error 39 PCOSKA 3032
  expect_message 3032
  finish
fi
if new_case full-device-console; then
  put_deck DECK.DAT "$SMALL_DECK"
  CONSOLE=/dev/full run 'DECK.DAT\r\n\r\n'
  expect_status 255
  expect_error 20 PCOSKA 3032
  expect_message 3032
  finish
fi

# A disk that fills up in the middle of the report, byte-exact through a
# file size limit: the report keeps exactly the bytes that fitted, which are
# the beginning of the full report, and the error names the record that did
# not fit. The signal of the limit stays at its default: the program must
# not die of it.
#   limit  statement unit   error  where the limit falls
limits=(
  "0                   39 PCOSKA 3032 before the heading"
  "1                   39 PCOSKA 3032 inside the heading's line control"
  "2                   39 PCOSKA 3033 just after the heading's line control"
  "40                  39 PCOSKA 3033 inside the heading"
  "$((HEADING + 2))    39 PCOSKA 3032 inside the empty records after the heading"
  "$((CARDS_AT + 98 * CARD))     49 OSKA 3032 just before the 99th card copy"
  "$((CARDS_AT + 98 * CARD + 1)) 49 OSKA 3032 inside its line control"
  "$((CARDS_AT + 98 * CARD + 2)) 49 OSKA 3033 just after its line control"
  "$((CARDS_AT + 98 * CARD + 35)) 49 OSKA 3033 inside the card"
  "$((CARDS_AT + 101 * CARD))     - OSKA 3032 before the final line end"
  "$((CARDS_AT + 101 * CARD + 1)) - OSKA 3032 inside the final line end"
)
if command -v prlimit > /dev/null; then
  for row in "${limits[@]}"; do
    read -r limit stmt unit number where <<< "$row"
    new_case "file-size-limit-$limit" || continue
    make_deck DECK.DAT hundred_cards
    ref=$(reference DECK.DAT hundred)
    WRAP="prlimit --fsize=$limit" CONSOLE=/dev/null run 'DECK.DAT\r\nREPORT.TXT\r\n'
    expect_status 255
    expect_error "$stmt" "$unit" "$number"
    expect_message "$number"
    size=$(stat -c %s "$run_dir/REPORT.TXT" 2> /dev/null || echo none)
    [ "$size" = "$limit" ] || fail "report of $size bytes with the limit at $limit ($where)"
    is_prefix "$run_dir/REPORT.TXT" "$ref" || fail "the report is not the beginning of the full report"
    finish
  done
else
  new_case file-size-limit && skip "no prlimit to set a file size limit"
fi

# A real full disk: an 8 kB memory file system in a mount namespace of its
# own. The deck stays outside it.
if new_case disk-full; then
  make_deck DECK.DAT hundred_cards
  ref=$(reference DECK.DAT hundred)
  mkdir "$run_dir/disk"
  if unshare -m sh -c "mount -t tmpfs -o size=8k oska-faults '$run_dir/disk'" 2> /dev/null; then
    # shellcheck disable=SC2016
    unshare -m sh -c '
      mount -t tmpfs -o size=8k oska-faults "$1/disk" && cd "$1/disk" &&
      printf "../DECK.DAT\r\nREPORT.TXT\r\n" | env -i timeout 20 "$2" > /dev/null 2> "$3/stderr"
      echo $? > "$3/status"
      cp REPORT.TXT "$3/REPORT.TXT"; df -B1 --output=size . | tail -1 > "$3/size"' \
      sh "$run_dir" "$bin/oska" "$out"
    expect_status 255
    expect_error 49 OSKA 3032 3033
    got=$(stat -c %s "$out/REPORT.TXT" 2> /dev/null || echo 0)
    [ "$got" = "$(tr -d ' ' < "$out/size")" ] || fail "report of $got bytes on a disk of $(cat "$out/size") bytes"
    is_prefix "$out/REPORT.TXT" "$ref" || fail "the report is not the beginning of the full report"
    finish
  else
    skip "cannot mount a small file system in a mount namespace (unshare -m, mount -t tmpfs)"
  fi
fi

# The report on standard output into a pipe that is closed early: a failed
# write, never a silent death by the broken pipe.
if new_case closed-pipe; then
  # The report must outgrow the pipe's buffer, or the program may finish
  # before the reader has gone.
  make_deck DECK.DAT five_thousand_cards
  (cd "$run_dir" && printf 'DECK.DAT\r\n\r\n' | env -i timeout 20 "$bin/oska" 2> "$out/stderr" |
     head -c 2000 > /dev/null; echo "${PIPESTATUS[1]}" > "$out/status")
  expect_status 255
  first=$(sed -n 2p "$out/stderr" | tr -d '\r')
  [[ $first =~ ^Error\ at\ line\ [0-9]+\ in\ (PCOSKA\ \ |OSKA\ \ \ \ )\ \ Error\ number\ 303[23]$ ]] ||
    fail "error report: $(cat -A "$out/stderr" | tr '\n' ' ')"
  finish
fi

# ---- the deck unreadable, or gone after the existence test ----------------------

# Decks that the user may not read: someone else's, and one the user may write
# but not read (the program must not write it either).
#   label        owner  mode
refused=(
  "someone-else root   600"
  "write-only   user   200"
)
for row in "${refused[@]}"; do
  read -r label owner mode <<< "$row"
  new_case "deck-refused-$label" || continue
  if [ -n "$NO_USER" ]; then
    skip "$NO_USER"
  elif [ "$owner" = root ] && [ -z "$AS_USER" ]; then
    skip "not running as root: cannot give the deck to another user"
  else
    put_deck DECK.DAT "$SMALL_DECK"
    [ "$owner" = user ] && [ -n "$USER_OWNER" ] && chown "$USER_OWNER" "$run_dir/DECK.DAT"
    chmod "$mode" "$run_dir/DECK.DAT"
    RUN_AS=$AS_USER run 'DECK.DAT\r\nREPORT.TXT\r\n'
    chmod 600 "$run_dir/DECK.DAT"  # for the check; the modification time stays
    expect_status 255
    expect_error 47 OSKA 3012
    expect_message 3012
    expect_heading_only "$run_dir/REPORT.TXT"
    finish
  fi
done

# The deck's name stops naming a readable file after the existence test.
# Gone (renamed away, its directory now a file, a symbolic link loop in its
# place): 2015 when unit 5 is connected, no report created. A directory in
# its place opens but cannot be read: 3087 at the first card.
rename_away() { mv sub/DECK.DAT MOVED.DAT; }
dir_becomes_a_file() { mv sub sub.old && printf x > sub; }
link_loop_in_place() { mv sub/DECK.DAT MOVED.DAT && ln -s DECK.DAT sub/DECK.DAT; }
directory_in_place() { mv sub/DECK.DAT MOVED.DAT && mkdir sub/DECK.DAT; }
#   label          statement unit number  action              where the deck went
swaps=(
  "renamed         36 PCOSKA 2015 rename_away         MOVED.DAT"
  "dir-now-a-file  36 PCOSKA 2015 dir_becomes_a_file  sub.old/DECK.DAT"
  "link-loop       36 PCOSKA 2015 link_loop_in_place  MOVED.DAT"
  "now-a-directory 47 OSKA   3087 directory_in_place  MOVED.DAT"
)
for row in "${swaps[@]}"; do
  read -r label stmt unit number action moved <<< "$row"
  new_case "deck-swapped-$label" || continue
  mkdir -m 777 "$run_dir/sub"
  put_deck sub/DECK.DAT "$SMALL_DECK"
  run_swap sub/DECK.DAT "$action"
  deck_moved "$run_dir/sub/DECK.DAT" "$run_dir/$moved"
  expect_status 255
  expect_error "$stmt" "$unit" "$number"
  expect_message "$number"
  if [ "$number" = 2015 ]; then
    expect_no_file "$run_dir/REPORT.TXT"
  else
    expect_heading_only "$run_dir/REPORT.TXT"
  fi
  finish
done
# Its directory closed to the user after the test: the system refuses the
# open, 3012 at the first card.
if new_case deck-swapped-dir-closed; then
  if [ -z "$NO_USER" ]; then
    mkdir -m 777 "$run_dir/sub"
    put_deck sub/DECK.DAT "$SMALL_DECK"
    close_sub() { chmod 000 sub; }
    RUN_AS=$AS_USER run_swap sub/DECK.DAT close_sub
    chmod 777 "$run_dir/sub"
    expect_status 255
    expect_error 47 OSKA 3012
    expect_heading_only "$run_dir/REPORT.TXT"
    finish
  else
    skip "$NO_USER"
  fi
fi

# ---- Ctrl-C in the middle of a long deck ----------------------------------------

# The break while the report is written: exactly the break message, exit
# 254, and the report is whole records of the uninterrupted report followed
# by the final line end. Each record goes out in one write, line control
# and text together, so the cut falls between records: the next byte of the
# uninterrupted report begins a line control.
# break_case OUTPUT: OUTPUT is the output name; empty for the console.
break_case() {
  local output=$1 got
  make_deck LONG.DAT long_deck
  if [ -n "$output" ]; then
    ref=$(reference LONG.DAT long)
    got=$run_dir/$output
    skip_bytes=0
  else
    # The uninterrupted console: the dialogue, then the report.
    (cd "$run_dir" && printf 'LONG.DAT\r\n\r\n' | env -i timeout 60 "$bin/oska" > "$out/ref" 2> /dev/null)
    ref=$out/ref
    got=$out/console
    skip_bytes=$(($(LC_ALL=C grep -abo 'OSKA - Version' "$ref" | head -1 | cut -d: -f1) - 2))
  fi
  printf 'LONG.DAT\r\n%s\r\n' "$output" > "$out/names"
  (cd "$run_dir" && exec env -i "$bin/oska" < "$out/names" > "$out/console" 2> "$out/stderr") &
  local pid=$! k
  helpers+=("$pid")
  # Once cards are being copied, let it write for a while.
  for ((k = 0; k < 200; k++)); do
    [ "$(stat -c %s "$got" 2> /dev/null || echo 0)" -gt $((skip_bytes + CARDS_AT + CARD)) ] && break
    sleep 0.05
  done
  sleep 0.1
  kill -INT "$pid"
  for ((k = 0; k < 200; k++)); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2> /dev/null; then
    kill -KILL "$pid"
    fail "still running 10 seconds after the break"
  fi
  wait "$pid"
  echo $? > "$out/status"
  helpers=()
  expect_status 254
  expect_stderr '\r\nExecution terminated because of CTRL-BREAK\r\n'
  local size full
  size=$(stat -c %s "$got")
  full=$(stat -c %s "$ref")
  [ "$size" -lt "$full" ] || fail "the deck was finished before the break ($size bytes); make it longer"
  ends_with "$got" '\r\n' || fail "the report does not end with CR LF"
  head -c $((size - 2)) "$got" > "$out/cut"
  if is_prefix "$out/cut" "$ref"; then
    local last next
    last=$(tail -c 2 "$out/cut" | od -An -c | tr -d ' ')
    next=$(tail -c +$((size - 1)) "$ref" | head -c 1 | od -An -c | tr -d ' ')
    case "$last/$next" in
      */'\r' | */'\f') ;;
      *) fail "the report is cut inside a record (ends '$last', the next byte is '$next')" ;;
    esac
  else
    fail "the report before its final CR LF is not the beginning of the uninterrupted report"
  fi
  echo "     break after $size of $full bytes"
}
# The break while the program waits for the next card of a deck that is a
# pipe: every record is complete, so the report is exactly the report of
# the cards read so far, final line end included, as at the end of a deck.
# The deck file is swapped for the pipe after the existence test.
if new_case break-waiting-for-a-card; then
  { printf 'EBD\r\nE=0.75\r\nB=30\r\nD=10\r\nRUN\r\n'
    for ((k = 1; k <= 50; k++)); do printf '$ card %d after the run\r\n' $k; done
    printf '$ the last card before the break\r\n'; } > "$run_dir/CARDS.DAT"
  ref=$(reference CARDS.DAT cards)
  put_deck DECK.DAT "$SMALL_DECK"
  fifo_in_place() { mv DECK.DAT MOVED.DAT && mkfifo DECK.DAT; }
  feed_then_break() {
    exec 4<> "$run_dir/DECK.DAT"
    cat "$run_dir/CARDS.DAT" >&4
    wait_for "$run_dir/REPORT.TXT" "the last card before the break" || fail "the last card was not copied"
    sleep 0.1
    kill -INT "$swap_pid"
  }
  run_swap DECK.DAT fifo_in_place feed_then_break
  exec 4>&-
  deck_moved "$run_dir/DECK.DAT" "$run_dir/MOVED.DAT"
  expect_status 254
  expect_stderr '\r\nExecution terminated because of CTRL-BREAK\r\n'
  cmp -s <(mask_run_date "$run_dir/REPORT.TXT") <(mask_run_date "$ref") ||
    fail "the report is not the report of the cards read: $(cmp <(mask_run_date "$run_dir/REPORT.TXT") <(mask_run_date "$ref") 2>&1)"
  finish
fi
if new_case break-report-file; then
  break_case REPORT.TXT
  finish
fi
if new_case break-report-console; then
  break_case ''
  finish
fi

# ---- the message file ----------------------------------------------------------------

# The deck's last line has no line end: error 3023 at the first card.
NO_LINE_END='END'
# What the report says without a message line.
# shellcheck disable=SC2034  # used through ${!want}
BARE_3023='\r\nError at line 47 in OSKA      Error number 3023\r\n'
UNREADABLE='\r\nError in reading error messages file\r\n'
# Only a regular file is a message file: a directory, a FIFO (which would
# wait for a writer) or a device (which would never end) counts as a file
# that cannot be opened. A regular file is read up to 1 MiB: a number
# beyond that is not found, however large the file.
# The setups, run in the program's directory.
no_message_file() { rm oska.msg; }
installed_message_file() { mkdir -p ../share/oska && mv oska.msg ../share/oska/; }
directory_message_file() { rm oska.msg && mkdir oska.msg; }
fifo_message_file() { rm oska.msg && mkfifo oska.msg; }
device_message_file() { rm oska.msg && ln -s /dev/zero oska.msg; }
closed_message_file() { chmod 000 oska.msg; }
message_file_without_3023() { grep -v '^3023 ' "$messages" > oska.msg; }
empty_message_file() { : > oska.msg; }
message_3023_beyond_1_mib() {
  rm oska.msg && truncate -s 64G oska.msg && grep '^3023 ' "$messages" >> oska.msg
}
message_3023_within_1_mib() {
  rm oska.msg && truncate -s 1000000 oska.msg && echo >> oska.msg && cat "$messages" >> oska.msg
}
#   label         as-user status  expected standard error   setup
message_files=(
  "absent         no  255 BARE_3023   no_message_file"
  "installed      no  255 MESSAGE     installed_message_file"
  "directory      no  255 BARE_3023   directory_message_file"
  "fifo           no  255 BARE_3023   fifo_message_file"
  "device         no  255 BARE_3023   device_message_file"
  "not-readable   yes 255 BARE_3023   closed_message_file"
  "without-number no  252 UNREADABLE  message_file_without_3023"
  "empty          no  252 UNREADABLE  empty_message_file"
  "beyond-1-MiB   no  252 UNREADABLE  message_3023_beyond_1_mib"
  "within-1-MiB   no  255 MESSAGE     message_3023_within_1_mib"
)
for row in "${message_files[@]}"; do
  read -r label as_user status want setup <<< "$row"
  new_case "message-file-$label" || continue
  if [ "$as_user" = yes ] && [ -n "$NO_USER" ]; then
    skip "$NO_USER"
    continue
  fi
  put_deck DECK.DAT "$NO_LINE_END"
  (cd "$bin" && "$setup") || fail "setup failed: $setup"
  if [ "$as_user" = yes ]; then RUN_AS=$AS_USER run 'DECK.DAT\r\nREPORT.TXT\r\n'; else run 'DECK.DAT\r\nREPORT.TXT\r\n'; fi
  expect_status "$status"
  if [ "$want" = MESSAGE ]; then
    expect_error 47 OSKA 3023
    expect_message 3023
  else
    expect_stderr "${!want}"
  fi
  expect_heading_only "$run_dir/REPORT.TXT"
  finish
done

# A non-fatal error (the power of a run with d = -2.5) whose number the file
# lacks: exit 252 in the middle of the report, whose records so far are
# all there, followed by the final line end.
if new_case message-file-without-math-number; then
  put_deck DECK.DAT 'EBD\r\nE=0.75\r\nB=30\r\nD=-2.5\r\nRUN\r\nEND\r\n'
  ref=$(reference DECK.DAT power)
  grep -q 'Error number 1230' "$ref.stderr" || fail "the deck no longer raises error 1230"
  grep -v '^1230 ' "$messages" > "$bin/oska.msg"
  run 'DECK.DAT\r\nREPORT.TXT\r\n'
  expect_status 252
  expect_stderr "$UNREADABLE"
  got=$run_dir/REPORT.TXT
  size=$(stat -c %s "$got")
  ends_with "$got" '\r\n' || fail "the report does not end with CR LF"
  head -c $((size - 2)) "$got" > "$out/cut"
  is_prefix "$out/cut" "$ref" || fail "the report is not the beginning of the full report"
  LC_ALL=C grep -aq 'For use in the equation' "$got" || fail "the report stops before its rows"
  finish
fi

# ---- huge decks and huge lines ------------------------------------------------------

# A million cards: a normal stop, every card copied in order, memory
# bounded.
if new_case huge-deck; then
  make_deck HUGE.DAT huge_deck
  WRAP="/usr/bin/time -v -o $out/time" run 'HUGE.DAT\r\nREPORT.TXT\r\n'
  expect_status 0
  expect_stderr ''
  peak_memory "a deck of 1,000,001 cards"
  LC_ALL=C awk 'BEGIN { RS = "\r\n" } length($0) == 80 { sub(/ +$/, ""); print }' "$run_dir/REPORT.TXT" |
    cmp -s - <(sed 's/\r$//' "$run_dir/HUGE.DAT") || fail "the card copies are not the deck"
  ends_with "$run_dir/REPORT.TXT" "$(printf '\\r\\n%-80s\\r\\n' END)" ||
    fail "the report does not end with the END card and the final line end"
  finish
fi

# A line of 1 GB without a line end, in a sparse file (NUL bytes): error
# 3024 as soon as the line is longer than the maximum record length.
#   label        args      first card
huge_lines=(
  "first-card  -         -"
  "after-a-card -        \$ a card before the long line"
  "longest-record /R65527 -"
)
for row in "${huge_lines[@]}"; do
  read -r label args first <<< "$row"
  new_case "huge-line-$label" || continue
  [ "$first" = - ] && first="" || first="$first\r\n"
  printf '%b' "$first" > "$run_dir/LONG.DAT"
  truncate -s 1G "$run_dir/LONG.DAT"
  keep_deck "$run_dir/LONG.DAT"
  argv=()
  [ "$args" != - ] && argv=("$args")
  WRAP="/usr/bin/time -v -o $out/time" run 'LONG.DAT\r\nREPORT.TXT\r\n' "${argv[@]}"
  expect_status 255
  expect_error 47 OSKA 3024
  peak_memory "a 1 GB line ($label)"
  if [ -z "$first" ]; then
    expect_heading_only "$run_dir/REPORT.TXT"
  else
    LC_ALL=C grep -aqF "$(printf '%-80s' '$ a card before the long line')" "$run_dir/REPORT.TXT" ||
      fail "the card before the long line was not copied"
  fi
  finish
done

# A 1 GB line of 'x' from a generator: the deck is replaced by a pipe fed by
# it after the existence test, so the program reads a stream it can never
# see the end of. The generator ends when the program stops reading.
if new_case huge-line-generated; then
  put_deck DECK.DAT "$SMALL_DECK"
  generator_in_place() {
    mv DECK.DAT MOVED.DAT && mkfifo DECK.DAT &&
      { timeout 60 sh -c 'head -c 1G /dev/zero | tr "\\0" x > DECK.DAT' > /dev/null 2>&1 3>&- &
        echo $! > "$out/generator"; }
  }
  WRAP="/usr/bin/time -v -o $out/time" run_swap DECK.DAT generator_in_place
  deck_moved "$run_dir/DECK.DAT" "$run_dir/MOVED.DAT"
  expect_status 255
  expect_error 47 OSKA 3024
  peak_memory "a generated 1 GB line"
  gen=$(cat "$out/generator" 2> /dev/null)
  if [ -n "$gen" ]; then
    for ((k = 0; k < 100; k++)); do kill -0 "$gen" 2> /dev/null || break; sleep 0.05; done
    if kill -0 "$gen" 2> /dev/null; then
      kill "$gen"
      fail "the generator was still writing after the program stopped"
    fi
  fi
  finish
fi

# A 1 GB file name from a generator on standard input: 3024 at the read of
# the input name, nothing created.
if new_case huge-name-generated; then
  (cd "$run_dir" && head -c 1G /dev/zero | tr '\0' x |
     env -i timeout 60 /usr/bin/time -v -o "$out/time" "$bin/oska" > "$out/console" 2> "$out/stderr"
   echo "${PIPESTATUS[2]}" > "$out/status")
  expect_status 255
  expect_error 23 PCOSKA 3024
  peak_memory "a generated 1 GB file name"
  [ -z "$(ls -A "$run_dir")" ] || fail "files created: $(ls -A "$run_dir")"
  finish
fi

summary
