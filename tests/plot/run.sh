#!/usr/bin/env bash
# End-to-end tests of oska-plot: the built program on real reports (made by
# the built oska from the sample deck and the deck fixtures), its exit
# statuses, its messages, and the files it writes or must not write.
#
#   run.sh OSKA_PLOT OSKA SOURCE_DIR [CASE...]
set -u
. "$(dirname "$0")/../cases.sh"
plot=$(realpath "$1")
oska=$(realpath "$2")
source_dir=$(realpath "$3")
shift 3
only=("$@")

start_cases plot

# The sample deck's report, made as a user makes it.
mkdir "$root/sample"
cp "$source_dir/OSKA.DAT" "$root/sample/"
(cd "$root/sample" && printf 'OSKA.DAT\r\nOSKA.TXT\r\n' | "$oska" > /dev/null)
sample=$root/sample/OSKA.TXT

# new_case NAME: a fresh output directory; false when not selected.
new_case() { open_case "$1"; }

# run ARGS...: oska-plot with ARGS from the case's output directory.
run() {
  (cd "$dir" && "$plot" "$@" > "$out/stdout" 2> "$out/stderr"; echo $? > "$out/status")
}

expect_stdout_has() { grep -qF -- "$1" "$out/stdout" || fail "standard output lacks '$1': $(head -c 300 "$out/stdout")"; }
expect_no_stdout() { [ ! -s "$out/stdout" ] || fail "standard output: $(head -c 200 "$out/stdout")"; }
# expect_message TEXT: one line on standard error, holding TEXT.
expect_message() {
  [ "$(wc -l < "$out/stderr")" = 1 ] || fail "standard error is not one line: $(cat "$out/stderr")"
  grep -qF -- "$1" "$out/stderr" || fail "standard error lacks '$1': $(cat "$out/stderr")"
}

finish() { passed_case || true; }

if new_case usage; then
  for args in "" "--bogus $sample" "-o" "$sample $sample" "-x $sample"; do
    # shellcheck disable=SC2086
    run $args
    expect_status 2
    grep -q "Try 'oska-plot --help'" "$out/stderr" || fail "'$args': no hint on standard error"
    expect_no_stdout
  done
  expect_files
  finish
fi

if new_case help-and-version; then
  run --help
  expect_status 0
  expect_stdout_has "Usage: oska-plot [-o DIR] [--log] REPORT"
  run --version
  expect_status 0
  expect_stdout_has "oska-plot "
  # Text that cannot be written is a failure, not a success, and not the
  # end by a signal: to a full device or a pipe nobody reads.
  for option in --help --version; do
    "$plot" $option > /dev/full 2> "$out/stderr"
    status=$?
    [ "$status" = 1 ] || fail "$option to a full device: exit status $status, want 1"
    grep -q "^oska-plot: cannot write" "$out/stderr" || fail "$option to a full device: $(cat "$out/stderr")"
    if command -v python3 > /dev/null; then
      to_closed_pipe "$plot" $option
      [ "$(cat "$out/status")" = 1 ] || fail "$option to a closed pipe: exit status $(cat "$out/status"), want 1"
      [ "$(cat "$out/stderr")" = "oska-plot: cannot write to standard output: Broken pipe" ] ||
        fail "$option to a closed pipe: $(cat "$out/stderr")"
    fi
  done
  expect_files
  finish
fi

if new_case sample-deck; then
  mkdir "$dir/charts"
  run -o charts "$sample"
  expect_status 0
  expect_no_stderr
  (cd "$dir/charts" && ls -A | sort | tr '\n' ' ') > "$out/files"
  [ "$(cat "$out/files")" = "OSKA-run-1.csv OSKA-run-1.svg OSKA-run-2.csv OSKA-run-2.svg " ] ||
    fail "files in charts: $(cat "$out/files")"
  [ "$(wc -l < "$out/stdout")" = 4 ] || fail "summary is not 4 lines: $(cat "$out/stdout")"
  expect_stdout_has "   1  RAIN         0.563        21.4       3.8       5          4.84       0.169"
  expect_stdout_has "      compare "
  expect_stdout_has "   2  EBD          0.750        40.0      10.0       0             -           -  EBD run with no points to compare"
  head -1 "$dir/charts/OSKA-run-1.csv" | grep -q '^duration (minutes),' || fail "no CSV header"
  [ "$(sed -n 6p "$dir/charts/OSKA-run-1.csv")" = "5.,6.29,6.00,4.84" ] || fail "CSV row 5: $(sed -n 6p "$dir/charts/OSKA-run-1.csv")"
  [ "$(wc -l < "$dir/charts/OSKA-run-2.csv")" = 61 ] || fail "CSV of run 2 is not 61 lines"
  if grep -q $'\r' "$dir/charts/OSKA-run-1.csv"; then fail "CR in the CSV"; fi
  finish
fi

if new_case standard-input; then
  run - < "$sample"
  expect_status 0
  expect_files stdin-run-1.csv stdin-run-1.svg stdin-run-2.csv stdin-run-2.svg
  cmp -s "$dir/stdin-run-1.csv" <(cd "$root" && "$plot" -o "$out" "$sample" > /dev/null && cat "$out/OSKA-run-1.csv") ||
    fail "the CSV from standard input differs"
  finish
fi

# The program's report on standard output, after its dialogue, piped
# straight in; --log gives logarithmic axes.
if new_case pipe-from-oska; then
  cp "$source_dir/OSKA.DAT" "$dir/"
  (cd "$dir" && printf 'OSKA.DAT\r\n\r\n' | "$oska" | "$plot" --log - > "$out/stdout" 2> "$out/stderr"
   echo $? > "$out/status")
  expect_status 0
  expect_no_stderr
  expect_files OSKA.DAT stdin-run-1.csv stdin-run-1.svg stdin-run-2.csv stdin-run-2.svg
  expect_stdout_has "   1  RAIN         0.563        21.4       3.8       5          4.84       0.169"
  grep -q "Duration tc (minutes, logarithmic)" "$dir/stdin-run-1.svg" || fail "the chart's axes are not logarithmic"
  finish
fi

# A report whose first run is complete and whose second is cut short: no
# file at all, nothing on standard output, one line naming file and line.
if new_case cut-short-writes-nothing; then
  head -c $(( $(wc -c < "$sample") - 900 )) "$sample" > "$dir/cut.txt"
  run -o . cut.txt
  expect_status 1
  expect_no_stdout
  expect_message "oska-plot: cut.txt:"
  expect_message "cut short"
  expect_files cut.txt
  finish
fi

if new_case not-a-report; then
  cp "$source_dir/OSKA.DAT" "$dir/"
  run OSKA.DAT
  expect_status 1
  expect_no_stdout
  expect_message "oska-plot: OSKA.DAT:1: not an OSKA report"
  run missing.txt
  expect_status 1
  expect_message "oska-plot: missing.txt: "
  run .
  expect_status 1
  expect_message "oska-plot: .: "
  expect_files OSKA.DAT
  finish
fi

if new_case only-refused-runs; then
  run "$source_dir/tests/decks/rain-no-trial-fits/expected.report"
  expect_status 0
  expect_no_stderr
  expect_stdout_has "refused: No d from 0.0 to 99.9 fits these intensities - ABORT"
  expect_files
  finish
fi

if new_case output-not-writable; then
  run -o "$dir/no/such/dir" "$sample"
  expect_status 1
  expect_no_stdout
  expect_message "cannot write $dir/no/such/dir/OSKA-run-1."
  expect_files
  finish
fi

# Old outputs as a user leaves them: the sample's four final names holding
# files of known bytes.
old_outputs() {
  local f
  for f in OSKA-run-1.svg OSKA-run-1.csv OSKA-run-2.svg OSKA-run-2.csv; do
    printf 'old %s\n' "$f" > "$1/$f"
  done
}

# A final name that holds something other than a regular file fails the
# run before any file is renamed: every old file keeps its bytes, the thing
# that stands there is untouched (a link is not replaced, a directory keeps
# what it holds), and no temporary file is left.
#   row: final name | what stands there | message
if new_case final-name-not-a-regular-file; then
  while IFS='|' read -r row final kind message; do
    mkdir "$dir/$row"
    old_outputs "$dir/$row"
    printf 'victim\n' > "$dir/$row.victim"
    rm -f "$dir/$row/$final"
    case $kind in
      directory) mkdir "$dir/$row/$final" && printf 'kept\n' > "$dir/$row/$final/inside" ;;
      link) ln -s "../$row.victim" "$dir/$row/$final" ;;
      fifo) mkfifo "$dir/$row/$final" ;;
    esac
    tree_state "$dir" > "$out/$row.before"
    (cd "$dir/$row" && timeout 20 "$plot" "$sample" > "$out/stdout" 2> "$out/stderr"; echo $? > "$out/status")
    expect_status 1
    expect_no_stdout
    expect_message "oska-plot: cannot write ./$final: $message"
    tree_state "$dir" > "$out/$row.after"
    cmp -s "$out/$row.before" "$out/$row.after" ||
      fail "$row: the folder changed: $(diff "$out/$row.before" "$out/$row.after" | head -6 | tr '\n' ' ')"
  done <<'ROWS'
dir-last|OSKA-run-2.csv|directory|Is a directory
link-first|OSKA-run-1.svg|link|not a regular file
fifo-third|OSKA-run-2.svg|fifo|not a regular file
ROWS
  finish
fi

# Past the file size limit the write fails: a message naming the file,
# exit 1, the old files as they were and no temporary file left.
if new_case file-size-limit; then
  old_outputs "$dir"
  tree_state "$dir" > "$out/before"
  (cd "$dir" && ulimit -f 4 && "$plot" "$sample" > "$out/stdout" 2> "$out/stderr"; echo $? > "$out/status")
  expect_status 1
  expect_no_stdout
  expect_message "oska-plot: cannot write ./OSKA-run-1.svg: File too large"
  tree_state "$dir" > "$out/after"
  cmp -s "$out/before" "$out/after" || fail "the folder changed: $(diff "$out/before" "$out/after" | head -6 | tr '\n' ' ')"
  finish
fi

# Standard input closed: reading it fails, and nothing the program opens
# takes its place (a report named on the command line is read as usual).
#   row: report | status | message, or none | files
if new_case standard-input-closed; then
  while IFS='|' read -r row report status message files; do
    mkdir "$dir/$row"
    (cd "$dir/$row" && "$plot" "$report" > "$out/stdout" 2> "$out/stderr" <&-; echo $? > "$out/status")
    expect_status "$status"
    if [ "$message" = none ]; then expect_no_stderr; else expect_message "$message"; fi
    got=$(cd "$dir/$row" && ls -A | tr '\n' ' ')
    [ "$got" = "$files" ] || fail "$row: files '$got', want '$files'"
  done <<ROWS
dash|-|1|oska-plot: cannot read standard input: it is closed|
named|$sample|0|none|OSKA-run-1.csv OSKA-run-1.svg OSKA-run-2.csv OSKA-run-2.svg 
ROWS
  [ "$(wc -l < "$out/stdout")" = 4 ] || fail "named: the summary is not 4 lines: $(cat "$out/stdout")"
  finish
fi

# A long report name: the outputs are made whenever their own names can be,
# and a name the system cannot make is reported as what it is.
#   row: length of NAME | status | message, or none
if new_case long-report-name; then
  while IFS='|' read -r length status message; do
    long=$(printf 'r%.0s' $(seq "$length"))
    mkdir "$dir/$length"
    cp "$sample" "$dir/$length/$long.txt"
    (cd "$dir/$length" && "$plot" "$long.txt" > "$out/stdout" 2> "$out/stderr"; echo $? > "$out/status")
    expect_status "$status"
    got=$(cd "$dir/$length" && ls -A | sed "s/$long/NAME/" | LC_ALL=C sort | tr '\n' ' ')
    if [ "$message" = none ]; then
      expect_no_stderr
      [ "$got" = "NAME-run-1.csv NAME-run-1.svg NAME-run-2.csv NAME-run-2.svg NAME.txt " ] ||
        fail "$length: files '$got'"
      cmp -s "$dir/$length/$long-run-1.csv" <(cd "$root" && "$plot" -o "$out" "$sample" > /dev/null && cat "$out/OSKA-run-1.csv") ||
        fail "$length: the CSV differs from the sample's"
    else
      expect_message "oska-plot: cannot write ./$long-run-1.svg: $message"
      [ "$got" = "NAME.txt " ] || fail "$length: files '$got'"
    fi
  done <<'ROWS'
245|0|none
246|1|File name too long
ROWS
  finish
fi

# Someone who can write to the output folder watches it and, as soon as a
# temporary file appears, plants symbolic links to a victim file at the
# names of the files still to come, guessed from the name just seen. The
# run writes its own files, never through a link: the victim keeps its
# bytes and every output is the one a quiet run makes.
if new_case temporary-names-not-through-links; then
  if ! command -v python3 > /dev/null; then
    skip "python3 is not installed"
  else
    mkdir "$dir/out" "$dir/quiet"
    printf 'victim\n' > "$dir/victim"
    cp "$dir/victim" "$out/victim"
    {
      printf 'RAIN\r\n'
      for k in $(seq 20); do
        printf 'T=5       I=6.0\r\nT=10      I=5.0\r\nT=15      I=4.3\r\n'
        printf 'T=30      I=3.0\r\nT=60      I=2.0\r\nRUN\r\n'
      done
      printf 'END\r\n'
    } > "$dir/RUNS.DAT"
    (cd "$dir" && printf 'RUNS.DAT\r\nRUNS.TXT\r\n' | "$oska" > /dev/null)
    (cd "$dir/quiet" && "$plot" - < "$dir/RUNS.TXT" > "$out/quiet.stdout")
    python3 - "$plot" "$dir/RUNS.TXT" "$dir/out" "$dir/victim" > "$out/attack" 2>&1 <<'PY' || fail "$(cat "$out/attack")"
import os, re, subprocess, sys, time
plot, report, folder, victim = sys.argv[1:]
data = open(report, "rb").read()
proc = subprocess.Popen([plot, "-o", folder, "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE)
proc.stdin.write(data[: len(data) // 2])
proc.stdin.flush()
deadline = time.time() + 10
while not os.listdir(folder) and time.time() < deadline:
    time.sleep(0.01)
seen = os.listdir(folder)
if not seen:
    sys.exit("no temporary file appeared within 10 s")
planted = set()
for name in seen:
    for run in range(1, 21):
        for ext in ("svg", "csv"):
            guess = re.sub(r"-run-\d+\.(svg|csv)", "-run-%d.%s" % (run, ext), name)
            if guess not in seen and guess not in planted:
                os.symlink(victim, os.path.join(folder, guess))
                planted.add(guess)
out, err = proc.communicate(data[len(data) // 2:], timeout=20)
for name in planted:
    if os.path.lexists(os.path.join(folder, name)):
        os.unlink(os.path.join(folder, name))
if proc.returncode != 0:
    sys.exit("status %d: %s" % (proc.returncode, err.decode(errors="replace")))
sys.stdout.buffer.write(out)
PY
    expect_bytes "$dir/victim" "$out/victim" "the victim file"
    (cd "$dir/quiet" && ls -A) > "$out/quiet.files"
    (cd "$dir/out" && ls -A) > "$out/out.files"
    expect_bytes "$out/out.files" "$out/quiet.files" "the list of files"
    [ "$(wc -l < "$out/quiet.files")" = 40 ] || fail "a quiet run wrote $(wc -l < "$out/quiet.files") files"
    while read -r f; do
      expect_bytes "$dir/out/$f" "$dir/quiet/$f" "$f"
    done < "$out/quiet.files"
    expect_bytes "$out/attack" "$out/quiet.stdout" "the summary"
  fi
  finish
fi

# A figure beyond its column is printed at its true magnitude, in exponent
# form, never cut: b = 1E30 against an intensity of 1E-45 differs by
# 7.136e+76 %.
if new_case figures-at-true-magnitude; then
  printf 'EBD\r\nB=1E30\r\nE=0\r\nD=0\r\nT=5       I=1E-45\r\nRUN\r\nEND\r\n' > "$dir/HUGE.DAT"
  (cd "$dir" && printf 'HUGE.DAT\r\nHUGE.TXT\r\n' | "$oska" > /dev/null)
  run HUGE.TXT
  expect_status 0
  expect_no_stderr
  [ "$(sed -n 2p "$out/stdout")" = "   1  EBD          0.000    ********       0.0       1     7.136e+76   1.000e+30" ] ||
    fail "summary: $(cat "$out/stdout")"
  finish
fi

# A difference that is not a number shows, whatever the order of the cards:
# the same summary both ways.
if new_case not-a-number-in-any-order; then
  for order in zero-first zero-last; do
    if [ $order = zero-first ]; then points='T=5       I=0\r\nT=10      I=1\r\n'; else points='T=10      I=1\r\nT=5       I=0\r\n'; fi
    printf "EBD\r\nB=0\r\nE=0\r\nD=0\r\n${points}RUN\r\nEND\r\n" > "$dir/$order.dat"
    (cd "$dir" && printf '%s.dat\r\n%s.txt\r\n' $order $order | "$oska" > /dev/null)
    (cd "$dir" && "$plot" -o "$out" $order.txt > "$out/$order" 2> "$out/stderr"; echo $? > "$out/status")
    expect_status 0
    expect_no_stderr
  done
  expect_bytes "$out/zero-last" "$out/zero-first" "the summary"
  [ "$(sed -n 2p "$out/zero-first")" = "   1  EBD          0.000         0.0       0.0       2           nan       0.707" ] ||
    fail "summary: $(cat "$out/zero-first")"
  finish
fi

# A number field holding anything the program never prints there (bytes
# that would reach the terminal, the chart or a spreadsheet as more than a
# figure) is no OSKA report: its file and line, exit 1, nothing written.
#   row (tab-separated): what, text in the sample's report, the text put in
#   its place (with printf's backslash escapes), the message's end
if new_case fields-the-program-never-prints; then
  while IFS=$'\t' read -r row from to message; do
    line=$(LC_ALL=C grep -n -a -F -m1 -- "$from" "$sample" | cut -d: -f1)
    [ -n "$line" ] || { fail "$row: '$from' is not in the sample's report"; continue; }
    mkdir "$dir/$row"
    FROM=$from TO=$(printf '%b' "$to") LC_ALL=C perl -0777 -pe 's/\Q$ENV{FROM}\E/$ENV{TO}/' "$sample" > "$dir/$row/bad.txt"
    cmp -s "$dir/$row/bad.txt" "$sample" && fail "$row: nothing replaced"
    (cd "$dir/$row" && "$plot" bad.txt > "$out/stdout" 2> "$out/stderr"; echo $? > "$out/status")
    expect_status 1
    expect_no_stdout
    expect_message "oska-plot: bad.txt:$line: not an OSKA report: $message"
    got=$(cd "$dir/$row" && ls -A)
    [ "$got" = bad.txt ] || fail "$row: files $got"
  done <<'ROWS'
escape-in-e	e =     0.563	e =\033[2J 0.563	the value after "e =" is not a number the program prints
code-page-437-in-b	b =    21.4	b =\0260\0261\0262\033321.4	the value after "b =" is not a number the program prints
formula-for-a-calculated-intensity	        1.              8.85	        1.        =cmd|'/C'!	the calculated intensity in row 1 of the table is not a number the program prints
bells-in-a-difference	% DIFFERENCE=  4.84	% DIFFERENCE=\a\a4.84	the % difference in row 5 of the table is not a number the program prints
ROWS
  finish
fi

# A signal that stops the program while it waits for the rest of a report
# on standard input leaves no file behind, temporary ones included, and the
# program ends as the signal ends it. A signal ignored at start (a
# background job's Ctrl-C) stays ignored: the report is read to its end.
if new_case stopped-leaves-nothing; then
  if ! command -v python3 > /dev/null; then
    skip "python3 is not installed"
  else
    {
      printf 'RAIN\r\n'
      for k in $(seq 200); do
        printf 'T=5       I=6.0\r\nT=10      I=5.0\r\nT=15      I=4.3\r\n'
        printf 'T=30      I=3.0\r\nT=60      I=2.0\r\nRUN\r\n'
      done
      printf 'END\r\n'
    } > "$dir/RUNS.DAT"
    (cd "$dir" && printf 'RUNS.DAT\r\nRUNS.TXT\r\n' | "$oska" > /dev/null)
    for row in INT TERM HUP INT-ignored; do
      mkdir "$dir/$row"
      python3 - "$plot" "$dir/RUNS.TXT" "$dir/$row" "$row" > "$out/$row" 2>&1 <<'PY' || fail "$row: $(cat "$out/$row")"
import os, signal, subprocess, sys, time
plot, report, folder, row = sys.argv[1:]
sig = getattr(signal, "SIG" + row.split("-")[0])
ignored = row.endswith("-ignored")
data = open(report, "rb").read()
proc = subprocess.Popen([plot, "-o", folder, "-"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                        preexec_fn=(lambda: signal.signal(sig, signal.SIG_IGN)) if ignored else None)
proc.stdin.write(data[: len(data) // 2])
proc.stdin.flush()
deadline = time.time() + 10
while not os.listdir(folder) and time.time() < deadline:
    time.sleep(0.01)
if not os.listdir(folder):
    sys.exit("no temporary file appeared within 10 s")
proc.send_signal(sig)
if ignored:
    proc.stdin.write(data[len(data) // 2:])
proc.stdin.close()
status = proc.wait(timeout=10)
left = sorted(os.listdir(folder))
if ignored:
    if status != 0 or len(left) != 400 or any(name.endswith(".tmp") for name in left):
        sys.exit("status %d, %d files, temporary ones: %s" % (status, len(left), [n for n in left if n.endswith(".tmp")][:3]))
elif status != -sig or left:
    sys.exit("status %d, want %d; files left: %s" % (status, -sig, left[:4]))
PY
    done
  fi
  finish
fi

# Memory does not grow with the report: a report of 300000 cards needs no
# more than the sample's (peak resident size, within 4 MiB).
if new_case bounded-memory; then
  if ! command -v python3 > /dev/null; then
    skip "python3 is not installed"
  else
    {
      printf 'RAIN\r\nT=5       I=6.0\r\nT=10      I=5.0\r\nT=15      I=4.3\r\n'
      printf 'T=30      I=3.0\r\nT=60      I=2.0\r\nRUN\r\n'
      awk 'BEGIN { for (k = 0; k < 300000; k++) printf "$ remark %d\r\n", k }'
      printf 'EBD\r\nRUN\r\nEND\r\n'
    } > "$dir/BIG.DAT"
    (cd "$dir" && printf 'BIG.DAT\r\nBIG.TXT\r\n' | "$oska" > /dev/null)
    [ "$(wc -c < "$dir/BIG.TXT")" -gt 24000000 ] || fail "the big report is only $(wc -c < "$dir/BIG.TXT") bytes"
    python3 - "$plot" "$sample" "$dir/BIG.TXT" "$dir" > "$out/peaks" <<'PY' || fail "oska-plot failed: $(cat "$out/peaks")"
import resource, subprocess, sys
plot, small, big, out = sys.argv[1:]
peaks = []
for report in (small, big):
    subprocess.run([plot, "-o", out, report], check=True, stdout=subprocess.DEVNULL)
    peaks.append(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
print(peaks[0], peaks[1])
PY
    read -r small_kb big_kb < "$out/peaks"
    [ $((big_kb - small_kb)) -le 4096 ] || fail "peak resident size $small_kb KiB for the sample, $big_kb KiB for the big report"
    [ -f "$dir/BIG-run-2.svg" ] || fail "no chart of the big report's second run"
  fi
  finish
fi

# The README's commands, run as written there, give the chart it shows.
if new_case readme-chart; then
  cp "$source_dir/OSKA.DAT" "$dir/"
  mkdir "$dir/build"
  (cd "$dir" && printf 'OSKA.DAT\r\nbuild/OSKA.TXT\r\n' | "$oska" > /dev/null &&
     "$plot" -o build build/OSKA.TXT > "$out/stdout")
  cmp -s "$dir/build/OSKA-run-1.svg" "$source_dir/docs/OSKA-run-1.svg" ||
    fail "docs/OSKA-run-1.svg is not what the README's command writes now"
  grep -qF -- "$(sed -n 2p "$out/stdout")" "$source_dir/README.md" || fail "the README's summary differs: $(cat "$out/stdout")"
  finish
fi

# Every fixture's report gives CSV files that a second reading of the same
# report from standard input repeats byte for byte.
if new_case every-fixture; then
  for fixture in "$source_dir"/tests/decks/*/; do
    f=$(basename "$fixture")
    [ -s "$fixture/expected.report" ] || continue
    mkdir -p "$dir/$f"
    (cd "$dir/$f" && "$plot" "$fixture/expected.report" > summary 2> stderr; echo $? > status)
    [ "$(cat "$dir/$f/status")" = 0 ] || fail "$f: status $(cat "$dir/$f/status"): $(cat "$dir/$f/stderr")"
    runs=$(grep -c $'^RUN' "$fixture/expected.report")
    charts=$(grep -c $'\f' "$fixture/expected.report")
    csvs=$(ls "$dir/$f" | grep -c '\.csv$')
    [ "$csvs" = "$charts" ] || fail "$f: $csvs CSV files for $charts tables"
    [ "$(grep -c '^ *[0-9]\+  ' "$dir/$f/summary")" = "$runs" ] || fail "$f: summary lines: $(cat "$dir/$f/summary")"
  done
  finish
fi

summary
