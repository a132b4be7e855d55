#!/usr/bin/env python3
"""End-to-end tests of the deck's protection and of honest outcomes: the
report is never the deck or the program's standard input, whatever name,
link, alias or descriptor leads to it; a report another run is writing,
or reading as its deck, is left alone, and a deck another run is writing
is not read; a heading that cannot fit leaves an existing report as it
was; standard streams that are closed, non-blocking or have SIGINT
ignored neither hang nor fail the run.

    run.py OSKA [CASE...]

Every case runs in a fresh directory holding DECK.DAT, with an empty
environment apart from what the case sets and no descriptor above 2
inherited (so the deck opens as descriptor 3), and checks the exit status,
the error report or the report, and that the deck kept its bytes and its
modification time.
"""
import errno
import fcntl
import itertools
import os
import select
import signal
import sys
import termios
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402
from harness import CRLF, HEADING  # noqa: E402

oska = os.path.realpath(sys.argv[1])
messages = os.path.join(os.path.dirname(oska), "oska.msg")
if not os.path.isfile(messages):
    sys.exit("no message file beside %s" % oska)
MESSAGES = harness.read_file(messages)

suite = harness.Suite("safety", sys.argv[2:])
suite.find_user(oska)

DECK = b"EBD\r\nE=0.75\r\nB=30\r\nD=10\r\nRUN\r\nEND\r\n"
OLD_REPORT = b"an earlier report\r\n"
NAMES = b"DECK.DAT\r\nREPORT.TXT\r\n"

# ---- running a case ------------------------------------------------------------


def new_case(case):
    """DECK.DAT in the case's folder, its bytes and time kept."""
    case.write("DECK.DAT", DECK)
    case.keep("DECK.DAT")


def run(case, typed, env=None, **options):
    """The program in the case's folder with TYPED on standard input and
    only the given environment."""
    return case.run([oska] + list(options.pop("args", [])), stdin=typed, env=env or {}, **options)


def expect_report_error(case, result, stmt, number):
    """Standard error is exactly the report of error NUMBER at statement
    STMT of PCOSKA, with its message line."""
    text = harness.message_text(MESSAGES, number)
    case.expect(text, "no message for %d in %s" % (number, messages))
    want = harness.error_line("PCOSKA", number, stmt) + b"      %s\r\nCalled at OSKA     + 0x00029\r\n" % text
    case.expect_bytes("standard error", result.stderr, want)


def expect_same(case, name, data):
    case.expect(case.read(name, None) == data, "%s was changed: %r" % (name, case.read(name)[:200]))


def reference_report():
    """The report of DECK, made once by a plain run, headings masked."""
    def make():
        setup = suite.setup()
        setup.write("DECK.DAT", DECK)
        setup.run([oska], stdin=NAMES, env={})
        return harness.mask_run_date(setup.read("REPORT.TXT"))
    return suite.once("report", make)


def expect_report(case, name):
    """The file NAME holds the report of DECK."""
    data = case.read(name, None)
    if data is None:
        case.fail("no report %s" % name)
        return
    case.expect_bytes("report %s" % name, harness.mask_run_date(data), reference_report())


# ---- the report is never the deck --------------------------------------------------

# Names that lead to the open deck (descriptor 3) only once it is open. The
# equality test of the names passes them; the open report is found to be
# the deck before anything is emptied or written: 3012 at the connection
# of the report, the deck untouched, nothing created.
def symlink_to(target):
    return lambda case: os.symlink(target, case.path("report.txt"))


DECK_NAMES = [
    # label               typed output               environment                   setup
    ("proc-self-fd",      b"/proc/self/fd/3",        {},                           None),
    ("dev-fd",            b"/dev/fd/3",              {},                           None),
    ("proc-thread-self",  b"/proc/thread-self/fd/3", {},                           None),
    ("symlink",           b"report.txt",             {},                           symlink_to("/proc/self/fd/3")),
    ("symlink-to-dev-fd", b"report.txt",             {},                           symlink_to("/dev/fd/3")),
    ("env-alias",         b"report",                 {"REPORT": "/proc/self/fd/3"}, None),
    ("env-alias-blanks",  b"Out",                    {"OUT": "  /dev/fd/3"},       None),
    ("read-only-deck",    b"/proc/self/fd/3",        {},                           lambda case: os.chmod(case.path("DECK.DAT"), 0o444)),
]


def deck_by(case, output, env, setup):
    new_case(case)
    if setup:
        setup(case)
    case.keep("DECK.DAT")
    before = case.files()
    result = run(case, b"DECK.DAT\r\n" + output + CRLF, env)
    case.expect_status(result, 255)
    expect_report_error(case, result, 37, 3012)
    case.expect_files(*before)


for label, *row in DECK_NAMES:
    suite.case("deck-by-" + label, deck_by, *row)

# Standard error closed: the deck would open as descriptor 2, which
# /dev/stderr names. Nothing the program opens takes the place of a
# standard stream, so the deck is descriptor 3: /dev/stderr names no file
# (3012 when the heading is written) and /dev/fd/3 is still refused. The
# error reports go nowhere; the status and the deck tell.
CLOSED_STDERR = [
    # label        typed output
    ("dev-stderr", b"/dev/stderr"),
    ("dev-fd-3",   b"/dev/fd/3"),
]


def stderr_closed(case, output):
    new_case(case)
    result = run(case, b"DECK.DAT\r\n" + output + CRLF, closed=(2,))
    case.expect_status(result, 255)
    case.expect_no_stderr(result)
    case.expect_files("DECK.DAT")


for label, output in CLOSED_STDERR:
    suite.case("stderr-closed-" + label, stderr_closed, output)


def stderr_closed_report_not_descriptor_2(case):
    """Standard error closed and a deck the system refuses to open (3012 at
    the first card): the report must not take descriptor 2, where the
    error report would be written into it. It holds the heading alone."""
    if suite.no_user:
        case.skip("running as root, and nobody cannot run %s: root opens any file" % oska)
    new_case(case)
    os.chmod(case.path("DECK.DAT"), 0)
    try:
        result = run(case, NAMES, as_user=True, closed=(2,))
    finally:
        os.chmod(case.path("DECK.DAT"), 0o644)
    case.expect_status(result, 255)
    case.expect_report("report", case.read("REPORT.TXT"), HEADING)


suite.case("stderr-closed-report-not-descriptor-2", stderr_closed_report_not_descriptor_2)


def stdout_closed(case):
    """Standard output closed: the first record of the dialogue fails (3032
    at the screen clearing) rather than going nowhere; nothing is opened."""
    new_case(case)
    result = run(case, NAMES, closed=(1,))
    case.expect_status(result, 255)
    expect_report_error(case, result, 20, 3032)
    case.expect_files("DECK.DAT")


suite.case("stdout-closed", stdout_closed)

# ---- the report is never standard input ----------------------------------------


def stdin_pipe_as_output(case):
    """The typed names come from a pipe: /dev/stdin as the output would put
    the report into the pipe that nobody reads once the dialogue is over."""
    new_case(case)
    result = run(case, b"DECK.DAT\r\n/dev/stdin\r\n")
    case.expect_status(result, 255)
    expect_report_error(case, result, 37, 3012)
    case.expect_files("DECK.DAT")


suite.case("stdin-pipe-as-output", stdin_pipe_as_output)

# The typed names come from a file, which is then named as the output,
# directly or through /dev/stdin: the file keeps its bytes.
STDIN_FILES = [
    # label      typed output
    ("by-name",   b"NAMES.TXT"),
    ("dev-stdin", b"/dev/stdin"),
]


def stdin_file(case, output):
    new_case(case)
    case.write("NAMES.TXT", b"DECK.DAT\r\n" + output + CRLF)
    case.keep("NAMES.TXT")
    result = run(case, case.path("NAMES.TXT"))
    case.expect_status(result, 255)
    expect_report_error(case, result, 37, 3012)
    case.expect_files("DECK.DAT", "NAMES.TXT")


for label, output in STDIN_FILES:
    suite.case("stdin-file-" + label, stdin_file, output)


def stdin_fifo_by_name(case):
    """A named pipe as standard input, named as the output."""
    new_case(case)
    os.mkfifo(case.path("KEYS"))
    # The program opens the pipe as it starts, as a shell redirection does.
    process = case.start(["sh", "-c", 'exec "$0" < KEYS', oska], stdin=os.devnull, env={})
    deadline = time.monotonic() + harness.PATIENCE
    while True:
        try:
            fd = os.open(case.path("KEYS"), os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError as e:
            if e.errno != errno.ENXIO or time.monotonic() > deadline:
                raise
            time.sleep(0.01)
    os.write(fd, b"DECK.DAT\r\nKEYS\r\n")
    os.close(fd)
    result = process.wait()
    case.expect_status(result, 255)
    expect_report_error(case, result, 37, 3012)


suite.case("stdin-fifo-by-name", stdin_fifo_by_name)

# ---- the report lock ---------------------------------------------------------------

HOLDER = """
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.flock(fd, fcntl.LOCK_EX if sys.argv[2] == "-x" else fcntl.LOCK_SH)
time.sleep(3600)  # till the case ends it
"""
EXCLUSIVE, SHARED = "-x", "-s"


def hold(case, path, kind=EXCLUSIVE):
    """Another process holds the lock of PATH, exclusive (as a run writing
    its report) or shared (as a run reading its deck), until the case ends
    it (release)."""
    holder = case.start([sys.executable, "-c", HOLDER, path, kind], stdin=os.devnull,
                        stdout=os.devnull, stderr=os.devnull, timeout=60)
    probe = os.open(path, os.O_RDONLY)

    def taken():
        try:
            fcntl.flock(probe, fcntl.LOCK_EX | fcntl.LOCK_NB)
            fcntl.flock(probe, fcntl.LOCK_UN)
        except BlockingIOError:
            return True
        return False
    try:
        if not harness.wait_until(taken, pause=0.05):
            case.fail("the lock of %s was not taken" % path)
    finally:
        os.close(probe)
    return holder


def release(holder):
    holder.signal(signal.SIGKILL)
    holder.popen.wait()


# A report whose lock another process holds, under its name or another
# name of the file, whether it writes the file (exclusive) or reads it as
# its deck (shared): 3014 at the connection of the report; the report
# keeps its bytes.
def hard_link(case):
    os.link(case.path("REPORT.TXT"), case.path("OTHER.TXT"))


LOCKED = [
    # label               name locked   lock       setup
    ("same-name",         "REPORT.TXT", EXCLUSIVE, None),
    ("hard-link",         "OTHER.TXT",  EXCLUSIVE, hard_link),
    ("read-as-deck",      "REPORT.TXT", SHARED,    None),
    ("read-as-deck-link", "OTHER.TXT",  SHARED,    hard_link),
]


def locked(case, held, kind, setup):
    new_case(case)
    case.write("REPORT.TXT", OLD_REPORT)
    if setup:
        setup(case)
    holder = hold(case, case.path(held), kind)
    result = run(case, NAMES)
    release(holder)
    case.expect_status(result, 255)
    expect_report_error(case, result, 37, 3014)
    expect_same(case, "REPORT.TXT", OLD_REPORT)


for label, *row in LOCKED:
    suite.case("locked-" + label, locked, *row)

# A deck that another process holds under the exclusive lock (a run
# writing it as its report) is refused before a byte of it is read: 3014
# at the connection of the deck, no report created. A shared lock (another
# run reading the same deck) does not stop the run.
LOCKED_DECKS = [
    # label          lock       status error
    ("deck-written", EXCLUSIVE, 255,   (36, 3014)),
    ("deck-read",    SHARED,    0,     None),
]


def locked_deck(case, kind, status, error):
    new_case(case)
    holder = hold(case, case.path("DECK.DAT"), kind)
    result = run(case, NAMES)
    release(holder)
    case.expect_status(result, status)
    if error is None:
        case.expect_no_stderr(result)
        expect_report(case, "REPORT.TXT")
        case.expect_files("DECK.DAT", "REPORT.TXT")
    else:
        expect_report_error(case, result, *error)
        case.expect_files("DECK.DAT")


for label, *row in LOCKED_DECKS:
    suite.case("locked-" + label, locked_deck, *row)


# Devices and standard output are not locked: a lock another process holds
# on them does not stop the run.
def locked_device_not_locked(case):
    new_case(case)
    holder = hold(case, "/dev/null")
    result = run(case, b"DECK.DAT\r\nNUL\r\n")
    release(holder)
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    case.expect_files("DECK.DAT")


def locked_stdout_not_locked(case):
    new_case(case)
    case.write("CONSOLE.TXT", b"")
    holder = hold(case, case.path("CONSOLE.TXT"))
    result = run(case, b"DECK.DAT\r\n\r\n", stdout=case.path("CONSOLE.TXT"))
    release(holder)
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    case.expect(b"For use in the equation" in case.read("CONSOLE.TXT"), "no report on standard output")


suite.case("locked-device-not-locked", locked_device_not_locked)
suite.case("locked-stdout-not-locked", locked_stdout_not_locked)


def two_runs_one_report(case):
    """Two runs on one report: the first is stopped in the middle of its
    report; the second, started then, fails with 3014 and leaves the file
    alone; the first, continued, writes its whole report."""
    new_case(case)
    harness.write_long_deck(case.path("LONG.DAT"))
    case.keep("LONG.DAT")
    first = case.start([oska], env={}, stdout=os.devnull, stderr=os.path.join(case.out, "first.stderr"),
                       timeout=60)
    first.type(b"LONG.DAT\r\nREPORT.TXT\r\n")
    first.close_input()
    if not harness.wait_for_size(case.path("REPORT.TXT"), 100000):
        case.fail("the first run wrote no 100 kB of its report")
    first.stop()
    size = os.path.getsize(case.path("REPORT.TXT"))
    result = run(case, NAMES)
    case.expect(os.path.getsize(case.path("REPORT.TXT")) == size, "the second run changed the report")
    first.signal(signal.SIGCONT)
    done = first.wait()
    case.expect_status(result, 255)
    expect_report_error(case, result, 37, 3014)
    case.expect(done.status == 0, "the first run ended with %s" % done.status)
    case.expect(done.stderr == b"", "the first run wrote %r" % done.stderr[:200])
    # The first run's report: its card copies are the long deck, in order.
    copies = (r.rstrip(b" ") for r in harness.records(case.path("REPORT.TXT")) if len(r) == 80)
    deck = harness.lines(case.path("LONG.DAT"))
    for k, (card, copy) in enumerate(itertools.zip_longest(deck, copies)):
        if card != copy:
            case.fail("the card copies of the first run are not its deck: copy %d is %r, the card %r"
                      % (k + 1, copy, card))
            break


suite.case("two-runs-one-report", two_runs_one_report)


def start_first(case, deck, report):
    """A first run of DECK into REPORT in the case's folder, stopped once
    REPORT holds some 100 kB (in the middle of its deck)."""
    first = case.start([oska], env={}, stdout=os.devnull, stderr=os.path.join(case.out, "first.stderr"),
                       timeout=60)
    first.type(b"%s\r\n%s\r\n" % (deck.encode(), report.encode()))
    first.close_input()
    if not harness.wait_for_size(case.path(report), 100000):
        case.fail("the first run wrote no 100 kB of %s" % report)
    first.stop()
    return first


def expect_first_whole(case, done, report):
    """The first run ended normally and its report holds every card of the
    long deck, in order, and the end of a whole report."""
    case.expect(done.status == 0, "the first run ended with %s" % done.status)
    case.expect(done.stderr == b"", "the first run wrote %r" % done.stderr[:200])
    copies = (r.rstrip(b" ") for r in harness.records(case.path(report)) if len(r) == 80)
    deck = harness.lines(case.path("LONG.DAT"))
    for k, (card, copy) in enumerate(itertools.zip_longest(deck, copies)):
        if card != copy:
            case.fail("the card copies of the first run are not its deck: copy %d is %r, the card %r"
                      % (k + 1, copy, card))
            break
    with open(case.path(report), "rb") as f:
        f.seek(-84, os.SEEK_END)
        end = f.read()
    case.expect(end == CRLF + b"END".ljust(80) + CRLF,
                "the first run's report does not end with the END card's copy and the final line end")


def deck_being_read_as_report(case):
    """A first run reads LONG.DAT and is stopped in the middle of it; a
    second run given LONG.DAT as its report leaves it alone (3014 at the
    connection of the report), and the first, continued, reads its whole
    deck."""
    new_case(case)
    harness.write_long_deck(case.path("LONG.DAT"))
    case.keep("LONG.DAT")
    long_before = case.read("LONG.DAT")
    first = start_first(case, "LONG.DAT", "A.TXT")
    result = run(case, b"DECK.DAT\r\nLONG.DAT\r\n")
    case.expect(case.read("LONG.DAT") == long_before, "the second run changed the first run's deck")
    first.signal(signal.SIGCONT)
    done = first.wait()
    case.expect_status(result, 255)
    expect_report_error(case, result, 37, 3014)
    expect_first_whole(case, done, "A.TXT")
    case.expect_files("DECK.DAT", "LONG.DAT", "A.TXT")


def report_being_written_as_deck(case):
    """A first run writes REPORT.TXT and is stopped in the middle of it; a
    second run given REPORT.TXT as its deck refuses it before reading a
    byte (3014 at the connection of the deck, no report of its own), and
    the first, continued, writes its whole report."""
    new_case(case)
    harness.write_long_deck(case.path("LONG.DAT"))
    case.keep("LONG.DAT")
    first = start_first(case, "LONG.DAT", "REPORT.TXT")
    size = os.path.getsize(case.path("REPORT.TXT"))
    result = run(case, b"REPORT.TXT\r\nB.TXT\r\n")
    case.expect(os.path.getsize(case.path("REPORT.TXT")) == size, "the second run changed the first run's report")
    first.signal(signal.SIGCONT)
    done = first.wait()
    case.expect_status(result, 255)
    expect_report_error(case, result, 36, 3014)
    expect_first_whole(case, done, "REPORT.TXT")
    case.expect_files("DECK.DAT", "LONG.DAT", "REPORT.TXT")


suite.case("deck-being-read-as-report", deck_being_read_as_report)
suite.case("report-being-written-as-deck", report_being_written_as_deck)

# ---- a heading that cannot fit ---------------------------------------------------

# With a maximum record length of 69 to 71 the dialogue fits but the
# heading (72 columns) does not: 2504 at the heading, and an existing
# report is left as it was (a missing one is not created). At 72 the
# heading fits, the report is replaced, and the first card copy fails.
HEADING_ROWS = [
    # length existing status error        report afterwards
    (69,     True,    255,   (39, 2504),  "old"),
    (70,     True,    255,   (39, 2504),  "old"),
    (71,     True,    255,   (39, 2504),  "old"),
    (71,     False,   255,   (39, 2504),  "none"),
    (72,     True,    255,   None,        "heading"),
]


def heading_length(case, length, existing, status, error, after):
    new_case(case)
    if existing:
        case.write("REPORT.TXT", OLD_REPORT)
    result = run(case, NAMES, args=["/R", str(length)])
    case.expect_status(result, status)
    if error:
        expect_report_error(case, result, *error)
    if after == "old":
        expect_same(case, "REPORT.TXT", OLD_REPORT)
    elif after == "none":
        case.expect_files("DECK.DAT")
    else:
        case.expect_report("report", case.read("REPORT.TXT"), HEADING)


for row in HEADING_ROWS:
    suite.case("heading-length-%d-existing-%s" % (row[0], "yes" if row[1] else "no"), heading_length, *row)

# ---- standard streams left non-blocking, SIGINT ignored ----------------------------

# A non-blocking standard output into a pipe read slowly: the report on the
# console (some 400 kB) waits for the reader instead of failing with 3033.
# A non-blocking standard input whose names come late: the reads wait
# instead of failing with 3087.
NONBLOCKING = [
    # label     descriptors
    ("stdout",  (1,)),
    ("stdin",   (0,)),
    ("both",    (0, 1)),
]
CARDS = harness.comment_cards(5000)


def plain_console():
    """The console of a plain run of the 5,000 cards, masked."""
    def make():
        setup = suite.setup()
        setup.write("CARDS.DAT", CARDS)
        return harness.mask_run_date(setup.run([oska], stdin=b"CARDS.DAT\r\n\r\n", env={}).stdout)
    return suite.once("cards", make)


def nonblocking(case, fds):
    case.write("CARDS.DAT", CARDS)
    case.keep("CARDS.DAT")
    read_end, write_end = os.pipe()
    try:
        process = case.start([oska], env={}, stdout=write_end, nonblocking=fds)
    finally:
        os.close(write_end)
    # The names are typed once the program waits for them at the prompt
    # (its standard input empty), and the console is read once the program
    # waits with the pipe full (the report is far more than a pipe holds).
    console = bytearray()

    def prompted():
        while select.select([read_end], [], [], 0)[0]:
            piece = os.read(read_end, 65536)
            if not piece:
                return True
            console.extend(piece)
        return b"Enter Input File" in console and process.state() == "S"

    def console_full():
        waiting = fcntl.ioctl(read_end, termios.FIONREAD, b"\0\0\0\0")
        return int.from_bytes(waiting, sys.byteorder) > 4096 and process.state() == "S"

    case.expect(harness.wait_until(prompted), "no input prompt")
    process.type(b"CARDS.DAT\r\n\r\n")
    process.close_input()
    case.expect(harness.wait_until(console_full), "the program does not wait on the full console")
    with os.fdopen(read_end, "rb") as reader:
        for piece in iter(lambda: reader.read(65536), b""):
            console += piece
    console = bytes(console)
    result = process.wait()
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    case.expect_bytes("the console (against the plain run's)", harness.mask_run_date(console), plain_console())


for label, fds in NONBLOCKING:
    suite.case("nonblocking-" + label, nonblocking, fds)


def sigint_ignored(case):
    """SIGINT ignored by the caller (as for a background job) stays ignored:
    a Ctrl-C at the prompt does not end the run."""
    new_case(case)
    process = case.start([oska], env={}, ignored=(signal.SIGINT,))
    case.expect(process.wait_for(b"Enter Input File"), "no input prompt")
    process.signal(signal.SIGINT)
    time.sleep(0.2)
    # A program that the break has ended no longer reads: no fault here.
    process.type(NAMES)
    result = process.wait()
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    expect_report(case, "REPORT.TXT")


suite.case("sigint-ignored", sigint_ignored)
sys.exit(suite.finish())
