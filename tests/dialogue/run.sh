#!/usr/bin/env bash
# End-to-end tests of the start-up dialogue: the program is driven through
# standard input, and the console bytes (run date and time masked), the
# report file, the error report and the exit status are compared.
#
#   run.sh OSKA SOURCE_DIR [CASE...]
#
# Every case runs in a fresh directory holding DECK.DAT, with an empty
# environment apart from what the case sets. Cases that need a user other
# than root run as nobody through setpriv when the tests run as root.
set -u
. "$(dirname "$0")/../cases.sh"
oska=$1
source_dir=$2
shift 2
only=("$@")

start_cases dialogue

DECK="\$ a deck of two cards${CR}${LF}END${CR}${LF}"

# ---- the expected console bytes, piece by piece --------------------------

crlf() { local k; for ((k = 0; k < $1; k++)); do printf '\r\n'; done; }

# The banner as it looks at a terminal; the program writes it in code page
# 437 (converted here with iconv).
BANNER_LINES=(
  '╔══════════════════════════════════╦══════════════════════════╗ '
  '║             O S K A              ║      Version: 1.00       ║ '
  '║  Rainfall Intensity - Duration   ║                          ║ '
  '║            Equations             ║                          ║ '
  '║                                  ║ Ridgeline Hydro Software ║ '
  '║  This program calculates the     ║     410 Culvert Lane     ║ '
  '║  e, b, d coefficients for        ║         Suite 12         ║ '
  '║  use in the DOVANE computer      ║   Millbrook, OR 97000    ║ '
  '║  program. See OSKA.DAT for       ║                          ║ '
  '║  input format specifications.    ║      (555) 014-2290      ║ '
  '╚══════════════════════════════════╩══════════════════════════╝ '
)

# Screen clearing, banner and the input prompt: the start of every round.
round() {
  crlf 16
  crlf 1
  local line
  for line in "${BANNER_LINES[@]}"; do
    printf '\r\n    %s' "$line" | iconv -f UTF-8 -t CP437
  done
  crlf 3
  printf '\r\n    Enter Input File Name......... '
}
out_prompt() { printf '\r\n    Enter Output File or Device... '; }
frame() { local text; for text in "$@"; do printf '\r\n%28s%s' '' "$text"; done; }
missing() {
  printf '\r\n\a'
  crlf 13
  frame '::::::::::::::::::::::' '::                  ::' '::  FILE NOT FOUND  ::' \
        '::     RE-ENTER     ::' '::                  ::' '::::::::::::::::::::::'
  crlf 8
}
equal() {
  printf '\r\n\a'
  crlf 13
  frame ':::::::::::::::::::' '::               ::' '::  INPUT FILE   ::' '::    EQUALS     ::' \
        '::  OUTPUT FILE  ::' '::               ::' ':::::::::::::::::::'
  crlf 8
}
# The whole report of DECK: heading, three empty records, the two card
# copies, the final line end.
report() {
  printf '\r\nOSKA - Version: 1.00  RUN DATE: MM/DD/YYYY       TIME: HH:MM:SS.hh     '
  crlf 3
  printf '\r\n%-80s' '$ a deck of two cards' 'END'
  crlf 1
}
accepted() { round; out_prompt; crlf 1; }

# ---- running a case ------------------------------------------------------

# new_case NAME: a fresh directory with DECK.DAT; false when the case is
# not selected.
new_case() {
  open_case "$1" || return 1
  chmod 777 "$dir"
  printf '%s' "$DECK" > "$dir/DECK.DAT"
}

# run INPUT [VAR=value...]: the program in the case directory with INPUT
# (printf %b escapes) on standard input and only the given environment.
# RUN_AS, when set, is a command prefix that changes the user.
run() {
  local input=$1
  shift
  (cd "$dir" && printf '%b' "$input" | ${RUN_AS:-} env -i "$@" timeout 20 "$oska" \
      > "$out/console" 2> "$out/stderr"; echo $? > "$out/status")
}

# expect_console FUNCTION...: the masked console equals the output of the
# functions, one after another.
expect_console() {
  local f
  for f in "$@"; do $f; done > "$out/want.console"
  mask_run_date "$out/console" > "$out/got.console"
  if ! cmp -s "$out/got.console" "$out/want.console"; then
    fail "console differs: $(cmp "$out/got.console" "$out/want.console" 2>&1 | head -1)"
    fail "  got:  $(tail -c 200 "$out/got.console" | cat -A | tr '\n' ' ' | tail -c 300)"
    fail "  want: $(tail -c 200 "$out/want.console" | cat -A | tr '\n' ' ' | tail -c 300)"
  fi
}

# expect_report FILE: FILE holds the report of DECK.
expect_report() {
  if [ ! -f "$1" ]; then
    fail "no report in $1"
    return
  fi
  report > "$out/want.report"
  mask_run_date "$1" > "$out/got.report"
  cmp -s "$out/got.report" "$out/want.report" || fail "report $1 differs: $(cat -A "$out/got.report" | head -3 | tr '\n' ' ')"
}

# expect_error STMT UNIT NUMBER: the first line of the error report.
expect_error() {
  local want
  want=$(printf '\r\nError at line %s in %-8s  Error number %s\r\n' "$1" "$2" "$3")
  [ "$(head -c ${#want} "$out/stderr")" = "$want" ] ||
    fail "error report: $(head -c 120 "$out/stderr" | cat -A | tr '\n' ' '), want line $1 $2 error $3"
}

expect_deck_intact() { printf '%s' "$DECK" | cmp -s - "$dir/DECK.DAT" || fail "the deck was changed"; }

finish() { passed_case || true; }

find_user "$oska"

# ---- cases ---------------------------------------------------------------

# A normal session; the console gets the dialogue only, the report file
# the heading with today's date and the card copies. Bytes go to a pipe
# unchanged even in a UTF-8 locale.
if new_case normal; then
  before=$(env -i date +%m/%d/%Y)
  run 'DECK.DAT\r\nREPORT.TXT\r\n' LC_ALL=C.UTF-8
  after=$(env -i date +%m/%d/%Y)
  expect_status 0
  expect_console accepted
  expect_report "$dir/REPORT.TXT"
  expect_no_stderr
  expect_files DECK.DAT REPORT.TXT
  stamp=$(head -c 44 "$dir/REPORT.TXT" | tail -c 10)
  [ "$stamp" = "$before" ] || [ "$stamp" = "$after" ] || fail "run date $stamp, want $before"
  finish
fi

# Input names that are not regular files: FILE NOT FOUND, then the whole
# dialogue again. A name holding a NUL byte names no file, though the
# system would take the part before the NUL for a name.
for input in empty:'' dir:SUB missing:NOPE.DAT fifo:PIPE blanks:'   ' \
             nul:'DECK.DAT\0junk' nul-last:'DECK.DAT\0'; do
  if new_case "not-found-${input%%:*}"; then
    mkdir "$dir/SUB"
    mkfifo "$dir/PIPE"
    run "${input#*:}\\r\\nDECK.DAT\\r\\nREPORT.TXT\\r\\n"
    expect_status 0
    expect_console round missing accepted
    expect_report "$dir/REPORT.TXT"
    expect_no_stderr
    finish
  fi
done

# The output names the deck: the same name, or another name of the same
# file. The message, then both names again; the deck is never touched.
same_file() {
  local label=$1 input=$2 output=$3
  shift 3
  if new_case "same-file-$label"; then
    mkdir "$dir/sub"
    ln -s DECK.DAT "$dir/LINK.DAT"
    ln "$dir/DECK.DAT" "$dir/HARD.DAT"
    run "$input\\r\\n$output\\r\\nDECK.DAT\\r\\nREPORT.TXT\\r\\n" "$@"
    expect_status 0
    expect_console round out_prompt equal accepted
    expect_report "$dir/REPORT.TXT"
    expect_deck_intact
    expect_files DECK.DAT REPORT.TXT sub LINK.DAT HARD.DAT
    finish
  fi
}
same_file equal DECK.DAT DECK.DAT
same_file equal-padded DECK.DAT 'DECK.DAT   '
same_file dot-slash DECK.DAT ./DECK.DAT
same_file through-dir DECK.DAT sub/../DECK.DAT
same_file absolute DECK.DAT "$root/same-file-absolute/DECK.DAT"
same_file symlink DECK.DAT LINK.DAT
same_file hard-link DECK.DAT HARD.DAT
same_file link-as-input LINK.DAT DECK.DAT
same_file env-output DECK.DAT report Report=DECK.DAT
same_file env-input deck DECK.DAT DECK=' ./DECK.DAT'

# Letter case counts in the name comparison: different names of different
# files pass (file names are case-sensitive here).
if new_case case-differs; then
  run 'DECK.DAT\r\ndeck.dat\r\n'
  expect_status 0
  expect_console accepted
  expect_report "$dir/deck.dat"
  expect_deck_intact
  finish
fi

# A name equal to an environment variable's name, in any case, stands for
# its value without leading blanks.
if new_case env-alias; then
  mkdir "$dir/cards"
  mv "$dir/DECK.DAT" "$dir/cards/RAIN.DAT"
  run 'MyDeck\r\nreport\r\n' 'MYDECK=   cards/RAIN.DAT' REPORT=out.txt
  expect_status 0
  expect_console accepted
  expect_report "$dir/out.txt"
  expect_files cards out.txt
  finish
fi

# The variables that the system and the login session set are never
# aliases: a typed `shell` names the file ./shell, not the shell. Each
# variable points at a stand-in of what it names (a file of known bytes;
# for HOME a folder holding one), which stays exactly as it was; the
# report goes to the file of the typed name.
#   label   typed    variable  stand-in (relative to the case's folder)
system_names=(
  "shell   shell    SHELL     stand/sh"
  "mail    mail     MAIL      stand/mailbox"
  "editor  Editor   EDITOR    stand/vi"
  "user    USER     USER      someone"
  "home    home     HOME      stand/home"
)
for row in "${system_names[@]}"; do
  read -r label typed variable value <<< "$row"
  new_case "system-variable-$label" || continue
  mkdir -p "$dir/stand/home"
  printf 'the stand-in %s\n' "$value" > "$dir/stand/home/.profile"
  [ "$variable" != HOME ] && printf 'the stand-in %s\n' "$value" > "$dir/$value"
  (cd "$dir" && find stand someone -type f -exec sha256sum {} + 2> /dev/null | sort) > "$out/stand.before"
  run "DECK.DAT\\r\\n$typed\\r\\n" "$variable=$value"
  expect_status 0
  expect_console accepted
  expect_no_stderr
  expect_report "$dir/$typed"
  (cd "$dir" && find stand someone -type f -exec sha256sum {} + 2> /dev/null | sort) > "$out/stand.after"
  cmp -s "$out/stand.before" "$out/stand.after" || fail "a stand-in was changed: $(diff "$out/stand.before" "$out/stand.after" | tr '\n' ' ')"
  [ "$variable" = USER ] && want_files=(DECK.DAT stand "$typed" someone) || want_files=(DECK.DAT stand "$typed")
  expect_files "${want_files[@]}"
  expect_deck_intact
  finish
done

# A system variable's name typed as the deck names the file of that name
# too: ./shell is read, not the file SHELL points at.
if new_case system-variable-as-deck; then
  mkdir "$dir/stand"
  printf 'not a deck\n' > "$dir/stand/sh"
  mv "$dir/DECK.DAT" "$dir/shell"
  run 'shell\r\nREPORT.TXT\r\n' SHELL=stand/sh
  expect_status 0
  expect_console accepted
  expect_no_stderr
  expect_report "$dir/REPORT.TXT"
  printf 'not a deck\n' | cmp -s - "$dir/stand/sh" || fail "the stand-in was changed"
  expect_files shell stand REPORT.TXT
  finish
fi

# A variable a user sets for the program still stands for its value, typed
# in any case, for the deck and for the report.
#   label   typed deck  typed report
user_aliases=(
  "upper   RAINDECK    RAINOUT"
  "lower   raindeck    rainout"
)
for row in "${user_aliases[@]}"; do
  read -r label deck_name report_name <<< "$row"
  new_case "user-alias-$label" || continue
  mkdir "$dir/cards" "$dir/out"
  mv "$dir/DECK.DAT" "$dir/cards/RAIN.DAT"
  run "$deck_name\\r\\n$report_name\\r\\n" RAINDECK=cards/RAIN.DAT RAINOUT=out/REPORT.TXT \
    SHELL=/bin/sh HOME=/nonexistent USER=nobody
  expect_status 0
  expect_console accepted
  expect_no_stderr
  expect_report "$dir/out/REPORT.TXT"
  expect_files cards out
  printf '%s' "$DECK" | cmp -s - "$dir/cards/RAIN.DAT" || fail "the deck was changed"
  finish
done

# long_path LEN TAIL: a relative path of LEN characters that ends in TAIL,
# made of x's in folders of 200 characters (each name well within the
# system's 255), the folders made in the case's folder. Such a path is
# used from within the case's folder only: with the folder before it, it
# may be longer than the system takes.
long_path() {
  local len=$1 tail=$2 path="" rest
  while ((len - ${#path} - ${#tail} > 200)); do path+=$(printf 'x%.0s' {1..199})/; done
  rest=$((len - ${#path} - ${#tail}))
  ((rest > 0)) && path+=$(head -c "$rest" /dev/zero | tr '\0' x)
  path+=$tail
  [ "${path%/*}" != "$path" ] && (cd "$dir" && mkdir -p "${path%/*}")
  printf '%s' "$path"
}
# tree: every file and folder under the case's folder, with the digest of
# each file.
tree() { (cd "$dir" && find . -mindepth 1 | sort | while IFS= read -r f; do
            [ -f "$f" ] && printf '%s %s\n' "$f" "$(sha256sum < "$f" | cut -c1-16)" || printf '%s/\n' "$f"
          done); }
# run_names ARGS DECK REPORT...: the program in the case's folder, the
# names typed one after another (CR LF each), ARGS its command line (- for
# none, _ for a blank).
run_names() {
  local args=$1
  shift
  [ "$args" = - ] && args=""
  (cd "$dir" && printf '%s\r\n' "$@" | env -i timeout 20 "$oska" ${args//_/ } > "$out/console" 2> "$out/stderr"
   echo $? > "$out/status")
}
# expect_report_at PATH: the report of DECK is at PATH (from the case's
# folder).
expect_report_at() {
  report > "$out/want.report"
  (cd "$dir" && [ -f "$1" ] && mask_run_date "$1") > "$out/got.report"
  cmp -s "$out/got.report" "$out/want.report" || fail "no report of the deck under its whole name"
}

# A long name is read whole. Deck and report names of 100 and 300
# characters that agree in their first 64 (the x's): the deck is read and
# the report written under their whole names, and the file of the first 64
# characters, which a cut name would reach, stays as it was. At 4095
# characters (the longest path the system takes) the report is still
# written.
#   label   length  args
whole_names=(
  "100     100     -"
  "300     300     -"
  "4095    4095    /R_8000"
)
for row in "${whole_names[@]}"; do
  read -r label length args <<< "$row"
  new_case "whole-name-$label" || continue
  deck_name=$(long_path "$length" -deck.dat)
  report_name=$(long_path "$length" -report.txt)
  (cd "$dir" && mv DECK.DAT "$deck_name" && printf 'not to be touched\r\n' > "${deck_name:0:64}")
  before=$(tree)
  run_names "$args" "$deck_name" "$report_name"
  expect_status 0
  expect_console accepted
  expect_no_stderr
  expect_report_at "$report_name"
  (cd "$dir" && printf '%s' "$DECK" | cmp -s - "$deck_name") || fail "the deck was changed"
  (cd "$dir" && printf 'not to be touched\r\n' | cmp -s - "${deck_name:0:64}") ||
    fail "the file of the first 64 characters was changed"
  (cd "$dir" && rm -f "$report_name")
  [ "$(tree)" = "$before" ] || fail "other files changed: $(diff <(printf '%s\n' "$before") <(tree) | cut -c1-80 | head -5 | tr '\n' ' ')"
  finish
done

# Two reports whose names differ only after the 64th character stay two
# reports: each run writes its own, whole.
if new_case whole-name-two-reports; then
  printf '$ the second deck\r\nEND\r\n' > "$dir/SECOND.DAT"
  first=site-0042-upper-creek-catchment-2024-design-storm-report-run-A.txt
  second=${first/run-A/run-B}
  run_names - DECK.DAT "$first"
  expect_status 0
  expect_report "$dir/$first"
  run_names - SECOND.DAT "$second"
  expect_status 0
  { printf '\r\nOSKA - Version: 1.00  RUN DATE: MM/DD/YYYY       TIME: HH:MM:SS.hh     '
    crlf 3; printf '\r\n%-80s' '$ the second deck' 'END'; crlf 1; } > "$out/want.second"
  { [ -f "$dir/$second" ] && mask_run_date "$dir/$second" | cmp -s - "$out/want.second"; } ||
    fail "the second report is not the second deck's"
  expect_report "$dir/$first"
  expect_files DECK.DAT SECOND.DAT "$first" "$second"
  finish
fi

# A name longer than the system takes names no file, whatever folders
# stand on its way: as the deck it is not found (the dialogue starts
# again), as the report it is refused (3012 when the heading is written),
# and nothing is created. Beyond the maximum record length the line itself
# is refused (3024), nothing created either.
#   label               length  args      typed as  outcome
too_long=(
  "deck-4096           4096    /R_8000   deck      not-found"
  "deck-5000           5000    /R_8000   deck      not-found"
  "report-4096         4096    /R_8000   report    39:3012"
  "report-5000         5000    /R_8000   report    39:3012"
  "deck-5000-default   5000    -         deck      23:3024"
  "report-5000-default 5000    -         report    29:3024"
)
for row in "${too_long[@]}"; do
  read -r label length args typed outcome <<< "$row"
  new_case "too-long-name-$label" || continue
  long=$(long_path "$length" .txt)
  # Decks under the name cut to 64 characters and to what the system
  # takes are there to be read.
  (cd "$dir" && cp DECK.DAT "${long:0:64}" && cp DECK.DAT "${long:0:4095}")
  before=$(tree)
  if [ "$typed" = deck ]; then
    run_names "$args" "$long" DECK.DAT REPORT.TXT
  else
    run_names "$args" DECK.DAT "$long"
  fi
  case $outcome in
    not-found)
      expect_status 0
      expect_console round missing accepted
      expect_no_stderr
      expect_report "$dir/REPORT.TXT"
      rm -f "$dir/REPORT.TXT" ;;
    *)
      expect_status 255
      expect_error "${outcome%:*}" PCOSKA "${outcome#*:}" ;;
  esac
  [ "$(tree)" = "$before" ] || fail "files changed: $(diff <(printf '%s\n' "$before") <(tree) | cut -c1-80 | head -5 | tr '\n' ' ')"
  expect_deck_intact
  finish
done

# An all-blank output name, or CON in any case: the report follows the
# dialogue on the console. NUL throws it away.
for output in blank:'' blanks:'    ' lower:con upper:CON env:printer; do
  if new_case "console-${output%%:*}"; then
    run "DECK.DAT\\r\\n${output#*:}\\r\\n" PRINTER=CON
    expect_status 0
    expect_console accepted report
    expect_no_stderr
    expect_files DECK.DAT
    finish
  fi
done
if new_case nul; then
  run 'DECK.DAT\r\nNul\r\n'
  expect_status 0
  expect_console accepted
  expect_no_stderr
  expect_files DECK.DAT
  finish
fi

# An existing output is emptied and written anew.
if new_case replace; then
  head -c 5000 /dev/zero | tr '\0' 'x' > "$dir/REPORT.TXT"
  run 'DECK.DAT\r\nREPORT.TXT\r\n'
  expect_status 0
  expect_console accepted
  expect_report "$dir/REPORT.TXT"
  finish
fi

# End of console input at either prompt, or a line starting with Ctrl-Z:
# error -1 of the read, exit 255, no file written.
eof_case() {
  local label=$1 input=$2 stmt=$3 number=$4
  shift 4
  if new_case "eof-$label"; then
    run "$input"
    expect_status 255
    expect_console "$@"
    expect_error "$stmt" PCOSKA "$number"
    expect_files DECK.DAT
    expect_deck_intact
    finish
  fi
}
in_line_end() { crlf 1; }
eof_case input '' 23 -1 round in_line_end
eof_case output 'DECK.DAT\r\n' 29 -1 round out_prompt in_line_end
eof_case ctrl-z-input '\x1a\r\nDECK.DAT\r\n' 23 -1 round in_line_end
eof_case ctrl-z-output 'DECK.DAT\r\n\x1aREPORT.TXT\r\n' 29 -1 round out_prompt in_line_end
eof_case after-message '\r\n' 23 -1 round missing round in_line_end
# Piped input keeps the CR LF rule: a name ended by LF alone has no line
# end, and a last name without one fails the same way.
eof_case lf-only 'DECK.DAT\nREPORT.TXT\n' 23 3023 round in_line_end
eof_case no-line-end 'DECK.DAT\r\nREPORT.TXT' 29 3023 round out_prompt in_line_end

# An output that cannot be created: 3012 at the heading, nothing written,
# the deck untouched. A name holding a NUL byte is refused the same way.
cannot_create() {
  local label=$1 output=$2
  if new_case "cannot-create-$label"; then
    mkdir "$dir/SUB"
    run "DECK.DAT\\r\\n$output\\r\\n"
    expect_status 255
    expect_console accepted
    expect_error 39 PCOSKA 3012
    expect_files DECK.DAT SUB
    [ -z "$(ls -A "$dir/SUB")" ] || fail "something was written into SUB"
    expect_deck_intact
    finish
  fi
}
cannot_create directory SUB
cannot_create missing-dir NODIR/REPORT.TXT
cannot_create file-as-dir DECK.DAT/REPORT.TXT
cannot_create nul 'REPORT.TXT\0junk'
cannot_create nul-after-deck 'DECK.DAT\0'
if [ ! -e /dev/lp0 ]; then
  cannot_create printer PRN
else
  new_case cannot-create-printer && skip "this machine has /dev/lp0; not printing on it"
fi

if new_case cannot-create-read-only; then
  if [ -z "$NO_USER" ]; then
    printf 'old\r\n' > "$dir/REPORT.TXT"
    [ -n "$USER_OWNER" ] && chown "$USER_OWNER" "$dir/REPORT.TXT"  # read-only, not someone else's
    chmod 444 "$dir/REPORT.TXT"
    RUN_AS=$AS_USER run 'DECK.DAT\r\nREPORT.TXT\r\n'
    expect_status 255
    expect_console accepted
    expect_error 39 PCOSKA 3012
    printf 'old\r\n' | cmp -s - "$dir/REPORT.TXT" || fail "the read-only file was changed"
    finish
  else
    skip "running as root, and nobody cannot run $oska: a read-only file does not stop root"
  fi
fi

# A deck that the system refuses to open: the heading is written, then the
# first read of a card fails with 3012.
if new_case deck-refused; then
  if [ -z "$NO_USER" ]; then
    chmod 000 "$dir/DECK.DAT"
    RUN_AS=$AS_USER run 'DECK.DAT\r\nREPORT.TXT\r\n'
    expect_status 255
    expect_console accepted
    expect_error 47 OSKA 3012
    want=$(printf '\r\nOSKA - Version: 1.00  RUN DATE: MM/DD/YYYY       TIME: HH:MM:SS.hh     \r\n\r\n\r\n\r\n')
    [ "$(mask_run_date "$dir/REPORT.TXT")" = "$want" ] || fail "report: $(cat -A "$dir/REPORT.TXT")"
    finish
  else
    skip "running as root, and nobody cannot run $oska: root opens any file"
  fi
fi

# The deck removed while the output name is typed: 2015 when unit 5 is
# connected to it; the output is never created.
if new_case deck-gone; then
  mkfifo "$dir/keys"
  (cd "$dir" && env -i timeout 20 "$oska" < keys > "$out/console" 2> "$out/stderr"; echo $? > "$out/status") &
  exec 3> "$dir/keys"
  printf 'DECK.DAT\r\n' >&3
  wait_for "$out/console" 'Enter Output File' || fail "no output prompt"
  rm "$dir/DECK.DAT"
  printf 'REPORT.TXT\r\n' >&3
  exec 3>&-
  wait
  expect_status 255
  expect_console accepted
  expect_error 36 PCOSKA 2015
  expect_files keys
  finish
fi

# Ctrl-C at a prompt: the break message and exit 254.
if new_case break; then
  mkfifo "$dir/keys"
  (cd "$dir" && exec env -i "$oska" < keys > "$out/console" 2> "$out/stderr") &
  pid=$!
  exec 3> "$dir/keys"
  wait_for "$out/console" 'Enter Input File' || fail "no input prompt"
  kill -INT $pid
  wait $pid
  echo $? > "$out/status"
  exec 3>&-
  expect_status 254
  expect_console round in_line_end
  [ "$(cat "$out/stderr")" = "$(printf '\r\nExecution terminated because of CTRL-BREAK\r\n')" ] ||
    fail "break message: $(cat -A "$out/stderr")"
  expect_files DECK.DAT keys
  finish
fi

# At a real terminal: Enter (LF) ends a typed line, the frame shows as
# box-drawing characters in a UTF-8 locale, and a message stays about a
# second before the screen is cleared.
if new_case terminal; then
  if command -v script > /dev/null; then
    start=$(date +%s%N)
    (cd "$dir" && printf '\nDECK.DAT\nREPORT.TXT\n' |
       env -i LC_ALL=C.UTF-8 TERM=dumb timeout 30 script -qfec "$oska" /dev/null > "$out/console" 2>&1
     echo $? > "$out/status")
    took=$((($(date +%s%N) - start) / 1000000))
    expect_status 0
    expect_report "$dir/REPORT.TXT"
    for box in '╔══' '═╦═' '═╗' '║             O S K A              ║' '╚══' '═╩═' '═╝'; do
      grep -aqF -- "$box" "$out/console" || fail "no '$box' on the terminal"
    done
    LC_ALL=C grep -aq $'[\xC9\xCD\xBA]' "$out/console" && fail "code page 437 bytes reached the terminal"
    grep -aqF 'FILE NOT FOUND' "$out/console" || fail "the empty name was not refused"
    [ "$took" -ge 1000 ] || fail "the message did not pause (${took} ms)"
    finish
  else
    skip "no script(1) to run a pseudo-terminal"
  fi
fi

# The sample deck of the repository: a newcomer types OSKA.DAT and presses
# Enter twice.
if new_case sample-deck; then
  cp "$source_dir/OSKA.DAT" "$dir/OSKA.DAT"
  run 'OSKA.DAT\r\n\r\n'
  expect_status 0
  expect_no_stderr
  LC_ALL=C grep -aq 'ABORT' "$out/console" && fail "the sample deck stops with a deck error"
  # Every card of the deck is copied to the report.
  while IFS= read -r card; do
    copy=$(printf '%-80s\r' "${card%$CR}")
    grep -aqxF -- "$copy" "$out/console" || fail "card not in the report: ${card%$CR}"
  done < "$dir/OSKA.DAT"
  # At most 80 columns a card, every line ended by CR LF.
  LC_ALL=C awk '{ sub(/\r$/, ""); if (length($0) > 80) { print FILENAME ":" NR; exit 1 } }' \
    "$dir/OSKA.DAT" || fail "a card longer than 80 columns"
  [ "$(LC_ALL=C grep -ac $'\r$' "$dir/OSKA.DAT")" = "$(wc -l < "$dir/OSKA.DAT")" ] ||
    fail "a line of OSKA.DAT does not end with CR LF"
  [ "$(tail -c 2 "$dir/OSKA.DAT" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "OSKA.DAT does not end with CR LF"
  finish
fi


# The run date and time of the heading are local time: from TZ (a zone
# name, a zone file, a rule of its own) or, without TZ, from
# /etc/localtime; an unknown zone is UTC. Each is held to what date(1)
# says in the same zone just before and just after the run.
#   label       TZ (- for none)
zones=(
  "none       -"
  "utc        UTC"
  "tokyo      Asia/Tokyo"
  "st-johns   America/St_Johns"
  "zone-file  :/usr/share/zoneinfo/Asia/Kathmandu"
  "rule       <+0545>-5:45"
  "unknown    Nowhere/Bogus"
)
for row in "${zones[@]}"; do
  read -r label tz <<< "$row"
  new_case "local-time-$label" || continue
  zone=()
  [ "$tz" != - ] && zone=("TZ=$tz")
  case $tz in
    */*) [ -e "/usr/share/zoneinfo/${tz#:/usr/share/zoneinfo/}" ] || [ "$label" = unknown ] ||
           { skip "no zone file for $tz"; continue; } ;;
  esac
  before=$(env -i "${zone[@]}" date '+%m/%d/%Y %H:%M')
  run 'DECK.DAT\r\nREPORT.TXT\r\n' "${zone[@]}"
  after=$(env -i "${zone[@]}" date '+%m/%d/%Y %H:%M')
  expect_status 0
  stamp="$(head -c 44 "$dir/REPORT.TXT" | tail -c 10) $(head -c 62 "$dir/REPORT.TXT" | tail -c 5)"
  [ "$stamp" = "$before" ] || [ "$stamp" = "$after" ] || fail "run date and time $stamp, want $before"
  finish
done
# Without TZ, a zone of /etc/localtime other than this machine's: Tokyo's
# file mounted over it in a mount namespace of the run's own.
if new_case local-time-etc-localtime; then
  tokyo=/usr/share/zoneinfo/Asia/Tokyo
  printf '#!/bin/sh\nmount --bind %s /etc/localtime && exec "$@"\n' "$tokyo" > "$out/in-tokyo"
  chmod +x "$out/in-tokyo"
  if [ ! -e "$tokyo" ]; then
    skip "no zone file $tokyo"
  elif ! unshare -m "$out/in-tokyo" true 2> /dev/null; then
    skip "cannot mount over /etc/localtime in a mount namespace (unshare -m, mount --bind)"
  else
    before=$(env -i TZ=Asia/Tokyo date '+%m/%d/%Y %H:%M')
    RUN_AS="unshare -m $out/in-tokyo" run 'DECK.DAT\r\nREPORT.TXT\r\n'
    after=$(env -i TZ=Asia/Tokyo date '+%m/%d/%Y %H:%M')
    expect_status 0
    stamp="$(head -c 44 "$dir/REPORT.TXT" | tail -c 10) $(head -c 62 "$dir/REPORT.TXT" | tail -c 5)"
    [ "$stamp" = "$before" ] || [ "$stamp" = "$after" ] || fail "run date and time $stamp, want $before"
    finish
  fi
fi

summary
