#!/usr/bin/env python3
"""End-to-end tests of oska-plot: the built program on real reports (made by
the built oska from the sample deck and the deck fixtures), its exit
statuses, its messages, and the files it writes or must not write.

    run.py OSKA_PLOT OSKA SOURCE_DIR [CASE...]
"""
import os
import re
import shutil
import signal
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

plot = os.path.realpath(sys.argv[1])
oska = os.path.realpath(sys.argv[2])
source_dir = os.path.realpath(sys.argv[3])
suite = harness.Suite("plot", sys.argv[4:])


def source(*parts):
    return os.path.join(source_dir, *parts)


# The sample deck's report, made as a user makes it.
setup = suite.setup()
shutil.copy(source("OSKA.DAT"), setup.dir)
made = setup.run([oska], stdin=b"OSKA.DAT\r\nOSKA.TXT\r\n", stdout=os.devnull)
setup.expect_status(made, 0)
sample = setup.path("OSKA.TXT")
SAMPLE = harness.read_file(sample, b"")


def run(case, *args, **options):
    """oska-plot with ARGS from the case's folder."""
    return case.run([plot] + list(args), **options)


def expect_stdout_has(case, result, text):
    case.expect(text.encode() in result.stdout, "standard output lacks %r: %r" % (text, result.stdout[:300]))


def expect_no_stdout(case, result):
    case.expect(result.stdout == b"", "standard output: %r" % result.stdout[:200])


def expect_message(case, result, text):
    """One line on standard error, holding TEXT."""
    case.expect(result.stderr.count(b"\n") == 1, "standard error is not one line: %r" % result.stderr)
    case.expect(text.encode() in result.stderr, "standard error lacks %r: %r" % (text, result.stderr))


def usage(case):
    for args in ["", "--bogus " + sample, "-o", sample + " " + sample, "-x " + sample,
                 "--linear " + sample, "--title T " + sample, sample + " --title", sample + " --summary-csv", "--summary-csv= " + sample, sample + " --labels"]:
        result = run(case, *args.split())
        case.expect(result.status == 2, "%r: exit status %s, want 2" % (args, result.status))
        case.expect(b"Try 'oska-plot --help'" in result.stderr, "%r: no hint on standard error" % args)
        expect_no_stdout(case, result)
    case.expect_files()


def help_and_version(case):
    result = run(case, "--help")
    case.expect_status(result, 0)
    expect_stdout_has(case, result, "Usage: oska-plot [-o DIR] [--log] [--family [--linear] [--labels A,B,...]]")
    for option in ("--family", "--linear", "--labels A,B,...", "--html", "--summary-csv FILE"):
        expect_stdout_has(case, result, "  " + option)
    # -h is --help, byte for byte.
    short = run(case, "-h")
    case.expect_status(short, 0)
    case.expect_bytes("-h", short.stdout, result.stdout)
    result = run(case, "--version")
    case.expect_status(result, 0)
    expect_stdout_has(case, result, "oska-plot ")
    # Text that cannot be written is a failure, not a success, and not the
    # end by a signal: to a full device or a pipe nobody reads.
    for option in ("--help", "-h", "--version"):
        result = run(case, option, stdout="/dev/full")
        case.expect(result.status == 1, "%s to a full device: exit status %s, want 1" % (option, result.status))
        case.expect(any(line.startswith(b"oska-plot: cannot write") for line in result.stderr.split(b"\n")),
                    "%s to a full device: %r" % (option, result.stderr))
        result = run(case, option, stdout=harness.CLOSED_PIPE)
        case.expect(result.status == 1, "%s to a closed pipe: exit status %s, want 1" % (option, result.status))
        case.expect(result.stderr.rstrip(b"\n") == b"oska-plot: cannot write to standard output: Broken pipe",
                    "%s to a closed pipe: %r" % (option, result.stderr))
    case.expect_files()


def csv_line(data, n):
    lines = data.split(b"\n")
    return lines[n - 1] if len(lines) >= n else None


def sample_deck(case):
    os.mkdir(case.path("charts"))
    result = run(case, "-o", "charts", sample)
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    case.expect_files("OSKA-run-1.csv", "OSKA-run-1.svg", "OSKA-run-2.csv", "OSKA-run-2.svg", where="charts")
    case.expect(result.stdout.count(b"\n") == 4, "summary is not 4 lines: %r" % result.stdout)
    expect_stdout_has(case, result, "   1  RAIN         0.563        21.4       3.8       5          4.84         +4.84          -4.59       0.169")
    expect_stdout_has(case, result, "      compare ")
    expect_stdout_has(case, result, "   2  EBD          0.750        40.0      10.0       0             -             -              -           -"
                      "  EBD run with no points to compare")
    run1 = case.read("charts/OSKA-run-1.csv")
    case.expect(run1.startswith(b"duration (minutes),"), "no CSV header")
    case.expect(csv_line(run1, 6) == b"5,6.29,6.00,4.84", "CSV row 5: %r" % csv_line(run1, 6))
    case.expect(case.read("charts/OSKA-run-2.csv").count(b"\n") == 61, "CSV of run 2 is not 61 lines")
    case.expect(b"\r" not in run1, "CR in the CSV")


def standard_input(case):
    result = run(case, "-", stdin=sample)
    case.expect_status(result, 0)
    case.expect_files("stdin-run-1.csv", "stdin-run-1.svg", "stdin-run-2.csv", "stdin-run-2.svg")
    by_name = run(case, "-o", case.out, sample, cwd=suite.root)
    case.expect_status(by_name, 0)
    case.expect(case.read("stdin-run-1.csv") == harness.read_file(os.path.join(case.out, "OSKA-run-1.csv"), b"x"),
                "the CSV from standard input differs")


def pipe_from_oska(case):
    """The program's report on standard output, after its dialogue, piped
    straight in; --log gives logarithmic axes."""
    shutil.copy(source("OSKA.DAT"), case.dir)
    read_end, write_end = os.pipe()
    try:
        maker = case.start([oska], stdout=write_end)
    finally:
        os.close(write_end)
    maker.type(b"OSKA.DAT\r\n\r\n")
    maker.close_input()
    try:
        result = run(case, "--log", "-", stdin=read_end)
    finally:
        os.close(read_end)
    maker.wait()
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    case.expect_files("OSKA.DAT", "stdin-run-1.csv", "stdin-run-1.svg", "stdin-run-2.csv", "stdin-run-2.svg")
    expect_stdout_has(case, result, "   1  RAIN         0.563        21.4       3.8       5          4.84         +4.84          -4.59       0.169")
    case.expect(b"Duration tc (minutes, logarithmic)" in case.read("stdin-run-1.svg"),
                "the chart's axes are not logarithmic")


def cut_short_writes_nothing(case):
    """A report whose first run is complete and whose second is cut short:
    no file at all, nothing on standard output, one line naming file and
    line."""
    case.write("cut.txt", SAMPLE[:len(SAMPLE) - 900])
    result = run(case, "-o", ".", "cut.txt")
    case.expect_status(result, 1)
    expect_no_stdout(case, result)
    expect_message(case, result, "oska-plot: cut.txt:")
    expect_message(case, result, "cut short")
    case.expect_files("cut.txt")


def not_a_report(case):
    shutil.copy(source("OSKA.DAT"), case.dir)
    result = run(case, "OSKA.DAT")
    case.expect_status(result, 1)
    expect_no_stdout(case, result)
    expect_message(case, result, "oska-plot: OSKA.DAT:1: not an OSKA report")
    result = run(case, "missing.txt")
    case.expect_status(result, 1)
    expect_message(case, result, "oska-plot: missing.txt: ")
    result = run(case, ".")
    case.expect_status(result, 1)
    expect_message(case, result, "oska-plot: .: ")
    case.expect_files("OSKA.DAT")


def only_refused_runs(case):
    result = run(case, source("tests", "decks", "rain-no-trial-fits", "expected.report"))
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    expect_stdout_has(case, result, "refused: No d from 0.0 to 99.9 fits these intensities - ABORT")
    case.expect_files()


def output_not_writable(case):
    result = run(case, "-o", case.path("no", "such", "dir"), sample)
    case.expect_status(result, 1)
    expect_no_stdout(case, result)
    expect_message(case, result, "cannot write %s/OSKA-run-1." % case.path("no", "such", "dir"))
    case.expect_files()


OUTPUTS = ["OSKA-run-1.svg", "OSKA-run-1.csv", "OSKA-run-2.svg", "OSKA-run-2.csv"]


def old_outputs(folder):
    """Old outputs as a user leaves them: the sample's four final names
    holding files of known bytes."""
    for name in OUTPUTS:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"old %s\n" % name.encode())


# A final name that holds something other than a regular file fails the
# run before any file is renamed: every old file keeps its bytes, the thing
# that stands there is untouched (a link is not replaced, a directory keeps
# what it holds), and no temporary file is left.
NOT_REGULAR = [
    # row           final name        what stands there  message
    ("dir-last",    "OSKA-run-2.csv", "directory",       "Is a directory"),
    ("link-first",  "OSKA-run-1.svg", "link",            "not a regular file"),
    ("fifo-third",  "OSKA-run-2.svg", "fifo",            "not a regular file"),
]


def final_name_not_a_regular_file(case):
    for row, final, kind, message in NOT_REGULAR:
        folder = case.path(row)
        os.mkdir(folder)
        old_outputs(folder)
        case.write(row + ".victim", b"victim\n")
        os.remove(os.path.join(folder, final))
        if kind == "directory":
            os.mkdir(os.path.join(folder, final))
            case.write(os.path.join(row, final, "inside"), b"kept\n")
        elif kind == "link":
            os.symlink("../%s.victim" % row, os.path.join(folder, final))
        else:
            os.mkfifo(os.path.join(folder, final))
        before = harness.tree_state(case.dir)
        result = run(case, sample, cwd=folder)
        case.expect(result.status == 1, "%s: exit status %s, want 1" % (row, result.status))
        expect_no_stdout(case, result)
        expect_message(case, result, "oska-plot: cannot write ./%s: %s" % (final, message))
        after = harness.tree_state(case.dir)
        case.expect(before == after, "%s: the folder changed: %s" % (row, harness.tree_changes(before, after)))


def file_size_limit(case):
    """Past the file size limit the write fails: a message naming the file,
    exit 1, the old files as they were and no temporary file left."""
    old_outputs(case.dir)
    before = harness.tree_state(case.dir)
    result = run(case, sample, fsize=4 * 1024)
    case.expect_status(result, 1)
    expect_no_stdout(case, result)
    expect_message(case, result, "oska-plot: cannot write ./OSKA-run-1.svg: File too large")
    after = harness.tree_state(case.dir)
    case.expect(before == after, "the folder changed: %s" % harness.tree_changes(before, after))


def summary_not_written(case):
    """A summary that cannot be written (a full device, standard output
    closed) fails the run before any file takes its final name: the
    message, exit 1, the old files as they were and no temporary file."""
    rows = [
        # row     output                     message
        ("full",   {"stdout": "/dev/full"},  "No space left on device"),
        ("closed", {"closed": (1,)},         "Bad file descriptor"),
    ]
    for row, output, message in rows:
        folder = case.path(row)
        os.mkdir(folder)
        old_outputs(folder)
        before = harness.tree_state(case.dir)
        result = run(case, sample, cwd=folder, **output)
        case.expect(result.status == 1, "%s: exit status %s, want 1" % (row, result.status))
        expect_message(case, result, "oska-plot: cannot write the summary: " + message)
        after = harness.tree_state(case.dir)
        case.expect(before == after, "%s: the folder changed: %s" % (row, harness.tree_changes(before, after)))


HOLDER = """
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.flock(fd, fcntl.LOCK_EX if sys.argv[2] == "-x" else fcntl.LOCK_SH)
print("held", flush=True)
time.sleep(3600)  # till the case ends it
"""


def report_being_written(case):
    """A report that a run of oska is still writing is no whole report,
    though what is there so far may look like one: oska-plot refuses it,
    named or on standard input, with one line and exit 1, and writes
    nothing. A report that others only read is plotted."""
    def plot_refused(row, *args, **options):
        before = harness.tree_state(case.dir)
        result = run(case, *args, **options)
        name = "standard input" if args[-1] == "-" else args[-1]
        case.expect(result.status == 1, "%s: exit status %s, want 1" % (row, result.status))
        expect_no_stdout(case, result)
        case.expect(result.stderr == b"oska-plot: %s: another run is still writing it; "
                    b"wait until it has finished\n" % name.encode(),
                    "%s: standard error %r" % (row, result.stderr))
        after = harness.tree_state(case.dir)
        case.expect(before == after, "%s: the folder changed: %s" % (row, harness.tree_changes(before, after)))

    # A real run of oska, stopped in the middle of its report.
    harness.write_long_deck(case.path("LONG.DAT"))
    first = case.start([oska, "LONG.DAT", "R.TXT"], env={}, stdout=os.devnull, timeout=60)
    if not harness.wait_for_size(case.path("R.TXT"), 100000):
        case.fail("the run of oska wrote no 100 kB of its report")
    first.stop()
    plot_refused("oska stopped", "R.TXT")
    plot_refused("oska stopped, standard input", "-", stdin=case.path("R.TXT"))
    first.signal(signal.SIGCONT)
    done = first.wait(60)
    case.expect(done.status == 0, "the run of oska ended with %s" % done.status)
    os.remove(case.path("LONG.DAT"))
    os.remove(case.path("R.TXT"))

    # Another process holding the lock: exclusive as a writer, shared as a
    # reader (oska reading it as its deck, another oska-plot).
    shutil.copy(sample, case.path("OSKA.TXT"))
    for kind, status in (("-x", 1), ("-s", 0)):
        holder = case.start([sys.executable, "-c", HOLDER, "OSKA.TXT", kind], stdin=os.devnull,
                            stdout=case.path("held"), stderr=os.devnull, timeout=60)
        case.expect(harness.wait_for(case.path("held"), b"held"), "the holder took no lock")
        if status == 1:
            plot_refused("held exclusive", "OSKA.TXT")
        else:
            result = run(case, "OSKA.TXT")
            case.expect_status(result, 0)
            case.expect_files("OSKA.TXT", "held", *OUTPUTS)
        holder.signal(signal.SIGKILL)
        holder.popen.wait()
        os.remove(case.path("held"))


def standard_input_closed(case):
    """Standard input closed: reading it fails, and nothing the program
    opens takes its place (a report named on the command line is read as
    usual)."""
    rows = [
        # row      report  status message                                               files
        ("dash",   "-",    1,     "oska-plot: cannot read standard input: it is closed", []),
        ("named",  sample, 0,     None,                                                  sorted(OUTPUTS)),
    ]
    for row, report, status, message, files in rows:
        folder = case.path(row)
        os.mkdir(folder)
        result = run(case, report, cwd=folder, stdin=os.devnull, closed=(0,))
        case.expect(result.status == status, "%s: exit status %s, want %d" % (row, result.status, status))
        if message is None:
            case.expect_no_stderr(result)
        else:
            expect_message(case, result, message)
        case.expect_files(*files, where=row)
        if row == "named":
            case.expect(result.stdout.count(b"\n") == 4, "named: the summary is not 4 lines: %r" % result.stdout)


def long_report_name(case):
    """A long report name: the outputs are made whenever their own names can
    be, and a name the system cannot make is reported as what it is."""
    sample_csv = None
    for length, status, message in [(245, 0, None), (246, 1, "File name too long")]:
        long = "r" * length
        folder = case.path(str(length))
        os.mkdir(folder)
        shutil.copy(sample, os.path.join(folder, long + ".txt"))
        result = run(case, long + ".txt", cwd=folder)
        case.expect(result.status == status, "%d: exit status %s, want %d" % (length, result.status, status))
        got = sorted(name.replace(long, "NAME") for name in os.listdir(folder))
        if message is None:
            case.expect_no_stderr(result)
            case.expect(got == ["NAME-run-1.csv", "NAME-run-1.svg", "NAME-run-2.csv", "NAME-run-2.svg", "NAME.txt"],
                        "%d: files %s" % (length, got))
            if sample_csv is None:
                by_name = run(case, "-o", case.out, sample, cwd=suite.root)
                case.expect_status(by_name, 0)
                sample_csv = harness.read_file(os.path.join(case.out, "OSKA-run-1.csv"), b"x")
            case.expect(harness.read_file(os.path.join(folder, long + "-run-1.csv"), b"") == sample_csv,
                        "%d: the CSV differs from the sample's" % length)
        else:
            expect_message(case, result, "oska-plot: cannot write ./%s-run-1.svg: %s" % (long, message))
            case.expect(got == ["NAME.txt"], "%d: files %s" % (length, got))


def temporary_names_not_through_links(case):
    """Someone who can write to the output folder watches it and, as soon as
    a temporary file appears, plants symbolic links to a victim file at the
    names of the files still to come, guessed from the name just seen. The
    run writes its own files, never through a link: the victim keeps its
    bytes and every output is the one a quiet run makes."""
    os.mkdir(case.path("out"))
    os.mkdir(case.path("quiet"))
    case.write("victim", b"victim\n")
    case.keep("victim")
    case.write("RUNS.DAT", runs_deck(20))
    made = case.run([oska], stdin=b"RUNS.DAT\r\nRUNS.TXT\r\n", stdout=os.devnull)
    case.expect_status(made, 0)
    quiet = run(case, "-", cwd=case.path("quiet"), stdin=case.path("RUNS.TXT"))
    case.expect_status(quiet, 0)
    data = case.read("RUNS.TXT")
    folder = case.path("out")
    process = case.start([plot, "-o", folder, "-"])
    process.type(data[:len(data) // 2])
    harness.wait_until(lambda: os.listdir(folder))
    seen = os.listdir(folder)
    if not seen:
        case.fail("no temporary file appeared within %d s" % harness.PATIENCE)
    planted = set()
    for name in seen:
        for k in range(1, 21):
            for ext in ("svg", "csv"):
                guess = re.sub(r"-run-\d+\.(svg|csv)", "-run-%d.%s" % (k, ext), name)
                if guess not in seen and guess not in planted:
                    os.symlink(case.path("victim"), os.path.join(folder, guess))
                    planted.add(guess)
    process.type(data[len(data) // 2:])
    result = process.wait()
    for name in planted:
        if os.path.lexists(os.path.join(folder, name)):
            os.unlink(os.path.join(folder, name))
    case.expect(result.status == 0, "status %s: %r" % (result.status, result.stderr[:300]))
    quiet_files = case.files("quiet")
    case.expect(case.files("out") == quiet_files, "the list of files: %s, a quiet run's %s" % (
        case.files("out"), quiet_files))
    case.expect(len(quiet_files) == 40, "a quiet run wrote %d files" % len(quiet_files))
    for name in quiet_files:
        case.expect(case.read(os.path.join("out", name), None) == case.read(os.path.join("quiet", name)),
                    "%s differs from a quiet run's" % name)
    case.expect_bytes("the summary", result.stdout, quiet.stdout)


def summary_line(result, n=2):
    lines = result.stdout.split(b"\n")
    return lines[n - 1] if len(lines) >= n else None


def figures_at_true_magnitude(case):
    """A figure beyond its column is printed at its true magnitude, in
    exponent form, never cut: b = 1E30 against an intensity of 1E-45
    differs by 7.136e+76 %."""
    case.write("HUGE.DAT", b"EBD\r\nB=1E30\r\nE=0\r\nD=0\r\nT=5       I=1E-45\r\nRUN\r\nEND\r\n")
    case.run([oska], stdin=b"HUGE.DAT\r\nHUGE.TXT\r\n", stdout=os.devnull)
    result = run(case, "HUGE.TXT")
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    want = b"   1  EBD          0.000    ********       0.0       1     7.136e+76    +7.136e+76     +7.136e+76   1.000e+30"
    case.expect(summary_line(result) == want, "summary: %r" % result.stdout)


def not_a_number_in_any_order(case):
    """A difference that is not a number shows, whatever the order of the
    cards: the same summary both ways."""
    summaries = {}
    for order, points in [("zero-first", b"T=5       I=0\r\nT=10      I=1\r\n"),
                          ("zero-last", b"T=10      I=1\r\nT=5       I=0\r\n")]:
        case.write(order + ".dat", b"EBD\r\nB=0\r\nE=0\r\nD=0\r\n" + points + b"RUN\r\nEND\r\n")
        case.run([oska], stdin=b"%s.dat\r\n%s.txt\r\n" % (order.encode(), order.encode()), stdout=os.devnull)
        result = run(case, "-o", case.out, order + ".txt")
        case.expect_status(result, 0)
        case.expect_no_stderr(result)
        summaries[order] = result
    case.expect_bytes("the summary", summaries["zero-last"].stdout, summaries["zero-first"].stdout)
    want = b"   1  EBD          0.000         0.0       0.0       2           nan           nan            nan       0.707"
    case.expect(summary_line(summaries["zero-first"]) == want, "summary: %r" % summaries["zero-first"].stdout)


# A number field holding anything the program never prints there (bytes
# that would reach the terminal, the chart or a spreadsheet as more than a
# figure) is no OSKA report: its file and line, exit 1, nothing written.
NEVER_PRINTED = [
    # row, text in the sample's report, the text put in its place, the message's end
    ("escape-in-e", b"e =     0.563", b"e =\033[2J 0.563",
     'the value after "e =" is not a number the program prints'),
    # A NUL byte is no fill character: eight of them were once read as one.
    ("nul-bytes-in-b", b"b =    21.4", b"b =" + b"\0" * 8,
     'the value after "b =" is not a number the program prints'),
    ("code-page-437-in-b", b"b =    21.4", b"b =\260\261\262\33321.4",
     'the value after "b =" is not a number the program prints'),
    ("formula-for-a-calculated-intensity", b"        1.              8.85", b"        1.        =cmd|'/C'!",
     "the calculated intensity in row 1 of the table is not a number the program prints"),
    ("bells-in-a-difference", b"% DIFFERENCE=  4.84", b"% DIFFERENCE=\a\a4.84",
     "the % difference in row 5 of the table is not a number the program prints"),
]


def fields_the_program_never_prints(case):
    # The report the fuzz target found it in, beside the sample's.
    tiny = harness.read_file(source("tests", "decks", "rain-noisy-tiny-pair", "expected.report"))
    rows = [(row, SAMPLE, old, new, message) for row, old, new, message in NEVER_PRINTED]
    rows.append(("nul-bytes-in-b-of-a-tiny-pair", tiny, b"b =    37.4", b"b =" + b"\0" * 8,
                 'the value after "b =" is not a number the program prints'))
    for row, report, old, new, message in rows:
        at = report.find(old)
        if at < 0:
            case.fail("%s: %r is not in the sample's report" % (row, old))
            continue
        line = report.count(b"\n", 0, at) + 1
        os.mkdir(case.path(row))
        case.write(os.path.join(row, "bad.txt"), report.replace(old, new, 1))
        result = run(case, "bad.txt", cwd=case.path(row))
        case.expect(result.status == 1, "%s: exit status %s, want 1" % (row, result.status))
        expect_no_stdout(case, result)
        expect_message(case, result, "oska-plot: bad.txt:%d: not an OSKA report: %s" % (line, message))
        case.expect_files("bad.txt", where=row)
        case.expect(case.read(os.path.join(row, "bad.txt")) == report.replace(old, new, 1), "%s: the report changed" % row)


def runs_deck(blocks):
    return b"RAIN\r\n" + (b"T=5       I=6.0\r\nT=10      I=5.0\r\nT=15      I=4.3\r\n"
                          b"T=30      I=3.0\r\nT=60      I=2.0\r\nRUN\r\n") * blocks + b"END\r\n"


# A signal that stops the program while it waits for the rest of a report
# on standard input leaves no file behind, temporary ones included, and the
# program ends as the signal ends it. A signal ignored at start (a
# background job's Ctrl-C) stays ignored: the report is read to its end.
STOPS = [
    # label         signal          ignored at start
    ("INT",         signal.SIGINT,  False),
    ("TERM",        signal.SIGTERM, False),
    ("HUP",         signal.SIGHUP,  False),
    ("INT-ignored", signal.SIGINT,  True),
]


def stopped_leaves_nothing(case):
    case.write("RUNS.DAT", runs_deck(200))
    made = case.run([oska], stdin=b"RUNS.DAT\r\nRUNS.TXT\r\n", stdout=os.devnull)
    case.expect_status(made, 0)
    data = case.read("RUNS.TXT")
    for label, sig, ignored in STOPS:
        folder = case.path(label)
        os.mkdir(folder)
        process = case.start([plot, "-o", folder, "-"], stdout=os.devnull,
                             ignored=(sig,) if ignored else ())
        process.type(data[:len(data) // 2])
        if not harness.wait_until(lambda: os.listdir(folder)):
            case.fail("%s: no temporary file appeared within %d s" % (label, harness.PATIENCE))
        process.signal(sig)
        if ignored:
            process.type(data[len(data) // 2:])
        result = process.wait(harness.PATIENCE)
        left = sorted(os.listdir(folder))
        temporary = [n for n in left if n.endswith(".tmp")]
        if ignored:
            case.expect(result.status == 0 and len(left) == 400 and not temporary,
                        "%s: status %s, %d files, temporary ones: %s" % (label, result.status, len(left), temporary[:3]))
        else:
            case.expect(result.status == -sig and not left,
                        "%s: status %s, want %d; files left: %s" % (label, result.status, -sig, left[:4]))


def bounded_memory(case):
    """Memory does not grow with the report: a report of 300000 cards needs
    no more than the sample's (peak resident size, within 4 MiB)."""
    deck = (b"RAIN\r\nT=5       I=6.0\r\nT=10      I=5.0\r\nT=15      I=4.3\r\n"
            b"T=30      I=3.0\r\nT=60      I=2.0\r\nRUN\r\n" +
            b"".join(b"$ remark %d\r\n" % k for k in range(300000)) + b"EBD\r\nRUN\r\nEND\r\n")
    case.write("BIG.DAT", deck)
    case.run([oska], stdin=b"BIG.DAT\r\nBIG.TXT\r\n", stdout=os.devnull)
    size = os.path.getsize(case.path("BIG.TXT"))
    case.expect(size > 24000000, "the big report is only %d bytes" % size)
    peaks = []
    for label, report in (("small", sample), ("big", case.path("BIG.TXT"))):
        result = run(case, "-o", case.dir, report, stdout=os.devnull, prefix=case.timed(label))
        case.expect(result.status == 0, "oska-plot failed on the %s report: %r" % (label, result.stderr[:300]))
        figures = case.peak_memory(label)
        peaks.append(figures[0] if figures else 0)
    case.note("peak resident size %d KiB for the sample, %d KiB for the big report" % tuple(peaks))
    case.expect(peaks[1] - peaks[0] <= 4096,
                "peak resident size %d KiB for the sample, %d KiB for the big report" % tuple(peaks))
    case.expect(os.path.isfile(case.path("BIG-run-2.svg")), "no chart of the big report's second run")


def readme_chart(case):
    """The README's commands, run as written there, give the chart it shows."""
    shutil.copy(source("OSKA.DAT"), case.dir)
    os.mkdir(case.path("build"))
    made = case.run([oska], stdin=b"OSKA.DAT\r\nbuild/OSKA.TXT\r\n", stdout=os.devnull)
    case.expect_status(made, 0)
    result = run(case, "-o", "build", "build/OSKA.TXT")
    case.expect_status(result, 0)
    case.expect(case.read("build/OSKA-run-1.svg") == harness.read_file(source("docs", "OSKA-run-1.svg")),
                "docs/OSKA-run-1.svg is not what the README's command writes now")
    second = csv_line(result.stdout, 2) or b"\0none"
    case.expect(second in harness.read_file(source("README.md")),
                "the README's summary differs: %r" % result.stdout)


def readme_family(case):
    """The README's family commands, run as written there, give the family
    chart it shows and the summary CSV it prints."""
    os.makedirs(case.path("tests", "plot", "decks"))
    shutil.copy(FAMILY_DECK, case.path("tests", "plot", "decks"))
    os.mkdir(case.path("build"))
    made = case.run([oska], stdin=b"tests/plot/decks/FAMILY.DAT\r\nbuild/FAMILY.TXT\r\n", stdout=os.devnull)
    case.expect_status(made, 0)
    result = run(case, "-o", "build", "--family", "--html", "--summary-csv", "build/FAMILY.csv", "build/FAMILY.TXT")
    case.expect_status(result, 0)
    case.expect(case.read("build/FAMILY-family.svg") == harness.read_file(source("docs", "FAMILY-family.svg")),
                "docs/FAMILY-family.svg is not what the README's command writes now")
    readme = harness.read_file(source("README.md"))
    csv = case.read("build/FAMILY.csv")
    case.expect(b"```\n" + csv + b"```\n" in readme, "the README's FAMILY.csv differs: %r" % csv)


def fixture_reports():
    """(name, path) of every deck fixture's expected report that is not empty."""
    decks = source("tests", "decks")
    for name in sorted(os.listdir(decks)):
        report = os.path.join(decks, name, "expected.report")
        if os.path.isfile(report) and os.path.getsize(report) > 0:
            yield name, report


def every_fixture(case):
    """Every fixture's report reads: one CSV file for each table of the
    report, one summary line for each run card."""
    for name, report in fixture_reports():
        folder = case.path(name)
        os.mkdir(folder)
        result = run(case, report, cwd=folder)
        case.expect(result.status == 0, "%s: status %s: %r" % (name, result.status, result.stderr[:300]))
        lines = harness.read_file(report).split(b"\n")
        runs = sum(1 for line in lines if line.startswith(b"RUN"))
        charts = sum(1 for line in lines if b"\f" in line)
        csvs = sum(1 for f in os.listdir(folder) if f.endswith(".csv"))
        case.expect(csvs == charts, "%s: %d CSV files for %d tables" % (name, csvs, charts))
        summary = [l for l in result.stdout.split(b"\n") if _summary_line(l)]
        case.expect(len(summary) == runs, "%s: summary lines: %r" % (name, result.stdout))


def summary_fields(line):
    """The fields of a line of the fixed-width summary, by its columns: run,
    method, e, b, d, points, max |diff| %, signed max %, worst under %, RMS,
    notes."""
    line = line.decode("latin-1")
    cols = [(0, 4), (6, 13), (14, 24), (26, 36), (38, 46), (48, 54), (56, 68), (70, 82), (84, 97), (99, 109)]
    fields = [line[a:b].strip() for a, b in cols] + [line[111:]]
    return ["" if f == "-" else f for f in fields]


def read_csv(data):
    import csv
    import io
    return list(csv.reader(io.StringIO(data.decode("latin-1"), newline="")))


def summary_csv_every_fixture(case):
    """--summary-csv holds, for every fixture's report, what the fixed-width
    summary prints: each run's line and its comparison line, field by field."""
    for name, report in fixture_reports():
        folder = case.path(name)
        os.mkdir(folder)
        result = run(case, "--summary-csv", "summary.csv", report, cwd=folder)
        if not case.expect(result.status == 0, "%s: status %s: %r" % (name, result.status, result.stderr[:300])):
            continue
        rows = read_csv(harness.read_file(os.path.join(folder, "summary.csv"), b""))
        case.expect(rows and rows[0][:12] == ["run", "name", "method", "e", "b", "d", "points", "max_abs_diff_pct",
                                              "signed_max_diff_pct", "worst_under_pct", "rms_in_per_hr", "notes"],
                    "%s: the CSV's header: %r" % (name, rows[:1]))
        lines = result.stdout.split(b"\n")[1:]
        want = []
        for k, line in enumerate(lines):
            if not _summary_line(line):
                continue
            f = summary_fields(line)
            compare = ["", "", "", "", "", "", "", ""]
            if k + 1 < len(lines) and lines[k + 1].startswith(b"      compare"):
                c = summary_fields(lines[k + 1])
                compare = c[2:5] + c[6:11]
            want.append(f[:1] + f[1:11] + compare)
        got = [r[:1] + r[2:] for r in rows[1:]]
        runs = sum(1 for line in harness.read_file(report).split(b"\n") if line.startswith(b"RUN"))
        case.expect(len(want) == runs, "%s: %d summary lines for %d runs" % (name, len(want), runs))
        case.expect(got == want, "%s: the CSV's rows %r, the summary's %r" % (name, got, want))


FAMILY_DECK = source("tests", "plot", "decks", "FAMILY.DAT")


def family_deck(case, refused=b""):
    """The family deck's report in the case's folder, with `refused` (a run
    the program refuses) before its END card."""
    deck = harness.read_file(FAMILY_DECK).replace(b"END\r\n", refused + b"END\r\n")
    case.write("FAMILY.DAT", deck)
    case.run([oska], stdin=b"FAMILY.DAT\r\nFAMILY.TXT\r\n", stdout=os.devnull)
    return case.path("FAMILY.TXT")


def family_and_page(case):
    """--family, --html and --summary-csv: the files beside the runs', the
    runs' names from their comment cards or --labels, a refused run in the
    family's notes and not drawn."""
    report = family_deck(case, b"$ 5-year\r\nRAIN\r\nT=5       I=7.0\r\nRUN\r\n")
    os.mkdir(case.path("out"))
    result = run(case, "-o", "out", "--family", "--html", "--summary-csv", "out/summary.csv", report)
    case.expect_status(result, 0)
    case.expect_files("FAMILY-family.svg", "FAMILY.html", "summary.csv", *["FAMILY-run-%d.%s" % (k, e)
                      for k in (1, 2, 3) for e in ("csv", "svg")], where="out")
    family = case.read("out/FAMILY-family.svg").decode()
    curves = re.findall(r'<path [^>]*class="equation" data-run="([0-9]+)"', family)
    case.expect(curves == ["1", "2", "3"], "family curves of runs %r" % curves)
    for name in ("2-year: e = ", "10-year: e = ", "100-year: e = "):
        case.expect(name in family, "no %r in the family's legend" % name)
    case.expect("Run 4 (5-year) is not drawn: refused" in family, "the refused run is not in the notes")
    case.expect('data-run="4"' not in family, "the refused run is drawn")
    case.expect("logarithmic" in family, "the family chart is not log-log")
    page = case.read("out/FAMILY.html").decode()
    case.expect(page.count("<svg") == 4, "the page holds %d charts, want 4" % page.count("<svg"))
    for k in (1, 2, 3):
        case.expect('href="FAMILY-run-%d.csv"' % k in page, "the page does not link run %d's CSV" % k)
    rows = read_csv(case.read("out/summary.csv"))
    case.expect([r[1] for r in rows[1:]] == ["2-year", "10-year", "100-year", "5-year"], "names %r" % rows)

    # --labels names the runs in order; a run without a label keeps its
    # own name; --linear gives the family linear axes.
    result = run(case, "-o", "out", "--family", "--linear", "--labels", "two,,hundred,=1+1", "--summary-csv",
                 "out/summary.csv", report)
    case.expect_status(result, 0)
    family = case.read("out/FAMILY-family.svg").decode()
    for name in ("two: e = ", "10-year: e = ", "hundred: e = "):
        case.expect(name in family, "no %r in the family's legend" % name)
    case.expect("logarithmic" not in family, "--linear: the family chart is logarithmic")
    rows = read_csv(case.read("out/summary.csv"))
    # A name a spreadsheet would take for a formula stays text.
    case.expect([r[1] for r in rows[1:]] == ["two", "10-year", "hundred", "'=1+1"], "names %r" % rows)


def y_tick_labels(svg):
    """The labels of the intensity axis, bottom to top."""
    return [float(v) for v in re.findall(r'<text x="69.00" y="[0-9.]+" font-size="12.00" text-anchor="end">([-0-9.e+]+)</text>', svg)]


def path_points(d):
    return [(float(x), float(y)) for x, y in re.findall(r"[ML](-?[0-9.]+),(-?[0-9.]+)", d)]


def between(points, x):
    """y at x on the polyline `points` (x increasing), or None outside it."""
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        if x0 <= x <= x1 and x1 > x0:
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0)
    return None


def rain_chart_band(case):
    """A RAIN run's chart shades the 90 % band of its least-squares
    comparison, under the dashed curve, which lies inside it from 1 to 60
    minutes on both kinds of axes; the legend names it; an EBD run's chart
    has none."""
    for axes in ("linear", "log"):
        folder = case.path(axes)
        os.mkdir(folder)
        result = run(case, *(["--log"] if axes == "log" else []), sample, cwd=folder)
        case.expect_status(result, 0)
        case.expect_no_stderr(result)
        chart = case.read(os.path.join(axes, "OSKA-run-1.svg")).decode()
        band = re.findall(r'<path d="([^"]*) Z" fill="#e08000" fill-opacity="0.22" stroke="none" '
                          r'clip-path="url\(#area\)" class="band"/>', chart)
        dashed = re.findall(r'<path d="([^"]*)"[^>]*class="comparison"', chart)
        if not case.expect(len(band) == 1 and len(dashed) == 1, "%s: %d bands, %d comparisons" % (axes, len(band), len(dashed))):
            continue
        edge = path_points(band[0])
        case.expect(len(edge) == 120, "%s: the band's outline has %d points, want 60 a side" % (axes, len(edge)))
        upper, lower = edge[:60], edge[60:][::-1]
        case.expect(all(u[1] <= l[1] for u, l in zip(upper, lower)), "%s: the band's edges cross" % axes)
        case.expect(chart.index('class="band"') < chart.index('class="comparison"'), "%s: the band is over the curve" % axes)
        inside = 0
        for x, y in path_points(dashed[0]):
            hi, lo = between(upper, x), between(lower, x)
            if hi is not None:
                case.expect(hi - 0.6 <= y <= lo + 0.6, "%s: the comparison at x %.1f (y %.1f) is outside the band "
                            "(%.1f to %.1f)" % (axes, x, y, hi, lo))
                inside += 1
        case.expect(inside > 100, "%s: only %d points of the comparison checked" % (axes, inside))
        case.expect(">90 % band of the least-squares fit<" in chart, "%s: the legend does not name the band" % axes)
        case.expect('class="band"' not in case.read(os.path.join(axes, "OSKA-run-2.svg")).decode(),
                    "%s: the EBD run's chart has a band" % axes)
    case.expect(harness.read_file(sample) == SAMPLE, "the report changed")


def page_for_a_design_report(case):
    """--only summary,page,family writes the page and the family chart and
    no run's file; the page holds the design table (durations down, runs
    across, as the reports print them) and draws every run on one scale of
    intensity. Over many runs the page holds the summary of all, the family
    chart, and the charts and table columns of the first 20 runs, and says
    so."""
    report = family_deck(case)
    case.keep("FAMILY.TXT")
    os.mkdir(case.path("only"))
    result = run(case, "-o", "only", "--only", "summary,page,family", report)
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    case.expect_files("FAMILY-family.svg", "FAMILY.html", where="only")
    case.expect(result.stdout.count(b"\n") == 7, "the summary: %r" % result.stdout)
    page = case.read("only/FAMILY.html").decode()
    case.expect("href=" not in page, "the page links files that were not written")
    design = re.search(r'<table class="design">(.*?)</table>', page, re.S)
    if case.expect(design is not None, "no design table"):
        rows = re.findall(r"<tr>(.*?)</tr>", design[1])
        case.expect(len(rows) == 61, "the design table has %d rows" % len(rows))
        case.expect(rows[0].startswith("<th>tc (minutes)</th><th>Run 1<br>2-year</th><th>Run 2<br>10-year</th>"),
                    "the design table's head: %r" % rows[0])
        # Row 5 as the report prints the three runs' tables.
        report_rows = re.findall(rb"\r\n +5\. +([0-9.]+)", harness.read_file(report))
        want = "<th>5.</th>" + "".join("<td>%s</td>" % v.decode() for v in report_rows)
        case.expect(len(report_rows) == 3 and rows[5] == want, "row 5: %r, the reports' %r" % (rows[5], report_rows))
    scales = [tuple(y_tick_labels(svg)) for svg in re.findall(r"<svg .*?</svg>", page, re.S)
              if 'class="equation" data-run' not in svg]
    case.expect(len(scales) == 3 and len(set(scales)) == 1, "the runs' charts on the page: scales %r" % scales)
    # Without --only the run files are written and linked as before.
    result = run(case, "-o", "only", "--html", report)
    case.expect_status(result, 0)
    case.expect('href="FAMILY-run-3.csv"' in case.read("only/FAMILY.html").decode(), "the page links no CSV")

    # 25 runs: the summary of every one, the charts of 20.
    case.write("RUNS.DAT", runs_deck(25))
    case.run([oska], stdin=b"RUNS.DAT\r\nRUNS.TXT\r\n", stdout=os.devnull)
    os.mkdir(case.path("many"))
    case.keep("RUNS.TXT")
    result = run(case, "-o", "many", "--only", "page,family", "RUNS.TXT")
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    case.expect_files("RUNS-family.svg", "RUNS.html", where="many")
    page = case.read("many/RUNS.html").decode()
    case.expect(page.count('<tr><td>') == 25, "the summary's table holds %d runs" % page.count('<tr><td>'))
    case.expect(page.count("<svg") == 21, "the page holds %d charts, want 20 and the family's" % page.count("<svg"))
    case.expect("Runs 21 to 25 are in the summary only: the page draws the first 20 runs." in page,
                "the page does not say which runs it leaves out")
    design = re.search(r'<table class="design">(.*?)</table>', page, re.S)
    case.expect(design is not None and design[1].count("<br>") == 20, "the design table's runs")


# --only names the outputs, and an option for one it leaves out is bad usage.
ONLY_USAGE = [
    ("--only charts", "--only takes runs, family, page and summary, not 'charts'"),
    ("--only page --family", "--family asks for the family chart, which --only leaves out"),
    ("--only runs --html", "--html asks for the page, which --only leaves out"),
    ("--only page --summary-csv s.csv", "--summary-csv asks for the summary's CSV, which --only leaves out"),
    ("--only", "option --only needs a list of outputs"),
]


def only_usage(case):
    for args, message in ONLY_USAGE:
        result = run(case, *(args.split() + [sample] if args != "--only" else [sample, args]))
        case.expect(result.status == 2, "%r: exit status %s, want 2" % (args, result.status))
        case.expect(result.stderr == b"oska-plot: %s\nTry 'oska-plot --help'.\n" % message.encode(),
                    "%r: %r" % (args, result.stderr))
        expect_no_stdout(case, result)
    case.expect_files()


def family_chart_for_a_design_report(case):
    """The family chart as a design report can use it: each run's dashed
    least-squares comparison in the run's colour, the runs' notes (one shared
    by several told once with their names), an intensity axis that fits the
    data, the title from the deck's first comment card that names no run or
    from --title, and the yellow drawn with a darker casing."""
    report = family_deck(case)
    case.keep("FAMILY.TXT")
    result = run(case, "--family", report)
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    family = case.read("FAMILY-family.svg").decode()
    dashed = re.findall(r'<path d="[^"]*" fill="none" stroke="(#[0-9A-F]+)" stroke-width="[0-9.]+" '
                        r'stroke-dasharray="8 5" clip-path="url\(#area\)" class="comparison" data-run="([0-9]+)"', family)
    case.expect(dashed == [("#004488", "1"), ("#BB5566", "2"), ("#DDAA33", "3")], "the dashed comparisons: %r" % dashed)
    # The data run from 1.66 to 13.39 in/hr and the curves to about 19.5
    # at 1 minute: the axis runs 1 to 20, not 1 to 100.
    ticks = y_tick_labels(family)
    case.expect(ticks and ticks[0] == 1 and ticks[-1] == 20, "the intensity axis: %r" % ticks)
    case.expect(re.search(r'<text [^>]*font-weight="bold"[^>]*>A family of intensity-duration curves: one station, '
                          r'three return periods\.</text>', family) is not None, "the title is not the deck's")
    notes = " ".join(re.findall(r'class="note">([^<]*)<', family))
    for note in ("10-year: The equation's largest difference (7.13 %) is more than twice",
                 "2-year, 10-year, 100-year: Below the first measured duration"):
        case.expect(note in notes, "no %r in the notes: %r" % (note, notes))
    # The yellow run's curve, its comparison and its markers have the casing.
    case.expect(len(re.findall(r'stroke="#6B4A00"', family)) >= 3 + 5, "the yellow has no casing")
    # --title names the chart.
    result = run(case, "--family", "--title", "Station 7: design storms", report)
    case.expect_status(result, 0)
    case.expect(b'font-weight="bold">Station 7: design storms</text>' in case.read("FAMILY-family.svg"),
                "--title is not the family chart's title")
    # A deck whose only comment cards name its runs: the report's name.
    case.write("NAMED.DAT", harness.read_file(FAMILY_DECK).replace(b"$ A family of intensity-duration curves: one "
                                                                   b"station, three return periods.\r\n", b""))
    case.run([oska], stdin=b"NAMED.DAT\r\nNAMED.TXT\r\n", stdout=os.devnull)
    result = run(case, "--family", "NAMED.TXT")
    case.expect_status(result, 0)
    case.expect(b'font-weight="bold">Intensity-duration curves of NAMED</text>' in case.read("NAMED-family.svg"),
                "the title of a deck without one")


def extra_outputs_all_or_nothing(case):
    """The family chart, the page and the summary's CSV are written with the
    runs' files or not at all: a report cut short writes none, and a CSV
    whose name is a directory fails the run before any file is replaced."""
    report = family_deck(case)
    case.write("cut.txt", harness.read_file(report)[:-900])
    result = run(case, "--family", "--html", "--summary-csv", "s.csv", "cut.txt")
    case.expect_status(result, 1)
    os.mkdir(case.path("s.csv.d"))
    result = run(case, "--family", "--html", "--summary-csv", "s.csv.d", report)
    case.expect_status(result, 1)
    expect_message(case, result, "cannot write s.csv.d")
    case.expect_files("FAMILY.DAT", "FAMILY.TXT", "cut.txt", "s.csv.d")


# No output may be the report being read, under any name, link or
# descriptor: refused before anything is written (exit 2, one line naming
# both), the report and every other file as they were. Each row runs in a
# folder of its own holding the sample's report as r.txt and old files in
# out/; `links` are (name, target) symbolic links, `hard` (name, target)
# hard links made first; stdin is a file name or None.
OUTPUT_IS_REPORT = [
    # row                    links/hard links                 stdin    arguments                                  message
    ("summary-csv-is-it",    [],                              None,    "-o out --summary-csv r.txt r.txt",        "cannot write r.txt: it is the report being read (r.txt)"),
    ("read-through-a-link",  [("s", "s.txt", "r.txt")],       None,    "-o out --summary-csv r.txt s.txt",        "cannot write r.txt: it is the report being read (s.txt)"),
    ("written-through-a-link", [("s", "s.txt", "r.txt")],     None,    "-o out --summary-csv s.txt r.txt",        "cannot write s.txt: it is the report being read (r.txt)"),
    ("a-hard-link",          [("h", "out/h.csv", "r.txt")],   None,    "-o out --summary-csv out/h.csv r.txt",    "cannot write out/h.csv: it is the report being read (r.txt)"),
    ("on-standard-input",    [],                              "r.txt", "-o out --summary-csv r.txt -",            "cannot write r.txt: it is the report being read (standard input)"),
    ("its-descriptor",       [],                              "r.txt", "-o out --summary-csv /dev/stdin -",       "cannot write /dev/stdin: it is the report being read (standard input)"),
    ("the-page",             [("h", "r.html", "r.txt")],      None,    "--html r.html",                           "cannot write ./r.html: it is the report being read (r.html)"),
    ("the-family-chart",     [("h", "out/r-family.svg", "r.txt")], None, "-o out --family r.txt",                 "cannot write out/r-family.svg: it is the report being read (r.txt)"),
    # A run's own files are known when the run is reached: the second's.
    ("a-run-chart",          [("h", "out/stdin-run-2.svg", "r.txt")], "r.txt", "-o out -",                        "cannot write out/stdin-run-2.svg: it is the report being read (standard input)"),
    ("a-run-table",          [("h", "out/stdin-run-1.csv", "r.txt")], "r.txt", "-o out -",                        "cannot write out/stdin-run-1.csv: it is the report being read (standard input)"),
]


def output_is_the_report(case):
    for row, links, stdin, args, message in OUTPUT_IS_REPORT:
        folder = case.path(row)
        os.makedirs(os.path.join(folder, "out"))
        shutil.copy(sample, os.path.join(folder, "r.txt"))
        old_outputs(os.path.join(folder, "out"))
        for kind, name, target in links:
            if kind == "s":
                os.symlink(target, os.path.join(folder, name))
            else:
                os.link(os.path.join(folder, target), os.path.join(folder, name))
        if row == "the-page":  # the report as oska OSKA.DAT r.html leaves it
            os.remove(os.path.join(folder, "r.txt"))
        before = harness.tree_state(folder)
        result = run(case, *args.split(), cwd=folder,
                     stdin=os.path.join(folder, stdin) if stdin else b"")
        case.expect(result.status == 2, "%s: exit status %s, want 2" % (row, result.status))
        expect_no_stdout(case, result)
        case.expect(result.stderr == b"oska-plot: %s\n" % message.encode(),
                    "%s: standard error %r" % (row, result.stderr))
        after = harness.tree_state(folder)
        case.expect(before == after, "%s: the folder changed: %s" % (row, harness.tree_changes(before, after)))
        report = "r.html" if row == "the-page" else "r.txt"
        case.expect(harness.read_file(os.path.join(folder, report)) == SAMPLE, "%s: the report changed" % row)


# Standard output and standard error are outputs too: appended to the
# report being read (`>> r.txt`, `2>> r.txt`), named or on standard input,
# they are refused before anything is written (exit 2), the report as it
# was. That standard error is the report is said on standard output.
STREAM_IS_REPORT = [
    # row                   stdin    the stream on r.txt  arguments     where the line goes, the line
    ("stdout-named",        None,    1,                   "-o out r.txt", "stderr", "standard output is the report being read (r.txt)"),
    ("stdout-on-stdin",     "r.txt", 1,                   "-o out -",     "stderr", "standard output is the report being read (standard input)"),
    ("stderr-named",        None,    2,                   "-o out --html --summary-csv s.csv r.txt", "stdout",
     "standard error is the report being read (r.txt)"),
    ("stderr-on-stdin",     "r.txt", 2,                   "-o out -",     "stdout", "standard error is the report being read (standard input)"),
]


def stream_is_the_report(case):
    for row, stdin, fd, args, where, message in STREAM_IS_REPORT:
        folder = case.path(row)
        os.makedirs(os.path.join(folder, "out"))
        shutil.copy(sample, os.path.join(folder, "r.txt"))
        old_outputs(os.path.join(folder, "out"))
        before = harness.tree_state(folder)
        appended = os.open(os.path.join(folder, "r.txt"), os.O_WRONLY | os.O_APPEND)
        try:
            result = run(case, *args.split(), cwd=folder,
                         stdin=os.path.join(folder, stdin) if stdin else b"",
                         stdout=appended if fd == 1 else None,
                         setup=(lambda a=appended: os.dup2(a, 2)) if fd == 2 else None)
        finally:
            os.close(appended)
        case.expect(result.status == 2, "%s: exit status %s, want 2" % (row, result.status))
        line = b"oska-plot: %s\n" % message.encode()
        said = result.stderr if where == "stderr" else result.stdout
        case.expect(said == line, "%s: %s %r, want %r" % (row, where, said, line))
        after = harness.tree_state(folder)
        case.expect(before == after, "%s: the folder changed: %s" % (row, harness.tree_changes(before, after)))
        case.expect(harness.read_file(os.path.join(folder, "r.txt")) == SAMPLE, "%s: the report changed" % row)


# --summary-csv naming one of the run's own outputs, however its directory
# is spelt, is refused the same way (exit 2, one line, every old file as it
# was); a name the run does not write (the page without --html) is the
# summary's.
SUMMARY_IS_AN_OUTPUT = [
    # row                  arguments before the report                          status  message
    ("a-runs-table",       "--summary-csv out/r-run-1.csv",                     2, "cannot write the summary CSV to out/r-run-1.csv: it is the table of run 1 (out/r-run-1.csv)"),
    ("a-runs-chart",       "--summary-csv out/../out/r-run-2.svg",              2, "cannot write the summary CSV to out/../out/r-run-2.svg: it is the chart of run 2 (out/r-run-2.svg)"),
    ("the-page",           "--html --summary-csv ./out/r.html",                 2, "cannot write the summary CSV to ./out/r.html: it is the page (out/r.html)"),
    ("the-family-chart",   "--family --summary-csv linked/r-family.svg",        2, "cannot write the summary CSV to linked/r-family.svg: it is the family chart (out/r-family.svg)"),
    ("no-page-written",    "--summary-csv out/r.html",                          0, None),
]


def summary_csv_is_an_output(case):
    for row, args, status, message in SUMMARY_IS_AN_OUTPUT:
        folder = case.path(row)
        os.makedirs(os.path.join(folder, "out"))
        os.symlink("out", os.path.join(folder, "linked"))
        shutil.copy(sample, os.path.join(folder, "r.txt"))
        for name in ("r-run-1.csv", "r-run-2.svg", "r.html", "r-family.svg"):
            case.write(os.path.join(row, "out", name), b"old %s\n" % name.encode())
        before = harness.tree_state(folder)
        result = run(case, "-o", "out", *args.split(), "r.txt", cwd=folder)
        case.expect(result.status == status, "%s: exit status %s, want %d" % (row, result.status, status))
        if message is None:
            case.expect_no_stderr(result)
            rows = read_csv(case.read(os.path.join(row, "out", "r.html")))
            case.expect(rows and rows[0][:2] == ["run", "name"], "%s: the summary CSV: %r" % (row, rows[:1]))
            continue
        expect_no_stdout(case, result)
        case.expect(result.stderr == b"oska-plot: %s\n" % message.encode(),
                    "%s: standard error %r" % (row, result.stderr))
        after = harness.tree_state(folder)
        case.expect(before == after, "%s: the folder changed: %s" % (row, harness.tree_changes(before, after)))


def manual_pages_see_also(case):
    """Every tool's manual page names the other tools in its SEE ALSO."""
    import glob
    pages = sorted(glob.glob(source("*", "oska.1")) + glob.glob(source("*", "oska-*.1")))
    tools = {os.path.basename(p)[:-2]: p for p in pages}
    case.expect({"oska", "oska-fit", "oska-plot"} <= set(tools), "manual pages found: %s" % sorted(tools))
    for tool, page in sorted(tools.items()):
        text = harness.read_file(page).decode("utf-8")
        at = re.search(r'^\.SH "?SEE ALSO"?$', text, re.M)
        if not case.expect(at is not None, "%s: no SEE ALSO" % tool):
            continue
        rest = text[at.end():]
        end = re.search(r"^\.SH ", rest, re.M)
        named = set(re.findall(r"^\.BR (\S+) \(1\)", (rest[:end.start()] if end else rest).replace("\\-", "-"), re.M))
        others = set(tools) - {tool}
        case.expect(named >= others, "%s: SEE ALSO names %s, not %s" % (tool, sorted(named), sorted(others - named)))


def _summary_line(line):
    """A line of the summary that begins a run: blanks, digits, two blanks."""
    rest = line.lstrip(b" ")
    digits = len(rest) - len(rest.lstrip(b"0123456789"))
    return digits > 0 and rest[digits:digits + 2] == b"  "


suite.case("usage", usage)
suite.case("help-and-version", help_and_version)
suite.case("sample-deck", sample_deck)
suite.case("standard-input", standard_input)
suite.case("pipe-from-oska", pipe_from_oska)
suite.case("cut-short-writes-nothing", cut_short_writes_nothing)
suite.case("not-a-report", not_a_report)
suite.case("only-refused-runs", only_refused_runs)
suite.case("output-not-writable", output_not_writable)
suite.case("final-name-not-a-regular-file", final_name_not_a_regular_file)
suite.case("file-size-limit", file_size_limit)
suite.case("summary-not-written", summary_not_written)
suite.case("report-being-written", report_being_written)
suite.case("standard-input-closed", standard_input_closed)
suite.case("long-report-name", long_report_name)
suite.case("temporary-names-not-through-links", temporary_names_not_through_links)
suite.case("figures-at-true-magnitude", figures_at_true_magnitude)
suite.case("not-a-number-in-any-order", not_a_number_in_any_order)
suite.case("fields-the-program-never-prints", fields_the_program_never_prints)
suite.case("stopped-leaves-nothing", stopped_leaves_nothing)
suite.case("bounded-memory", bounded_memory)
suite.case("readme-chart", readme_chart)
suite.case("readme-family", readme_family)
suite.case("every-fixture", every_fixture)
suite.case("summary-csv-every-fixture", summary_csv_every_fixture)
suite.case("family-and-page", family_and_page)
suite.case("extra-outputs-all-or-nothing", extra_outputs_all_or_nothing)
suite.case("family-chart-for-a-design-report", family_chart_for_a_design_report)
suite.case("rain-chart-band", rain_chart_band)
suite.case("page-for-a-design-report", page_for_a_design_report)
suite.case("only-usage", only_usage)
suite.case("output-is-the-report", output_is_the_report)
suite.case("stream-is-the-report", stream_is_the_report)
suite.case("summary-csv-is-an-output", summary_csv_is_an_output)
suite.case("manual-pages-see-also", manual_pages_see_also)
sys.exit(suite.finish())
