#!/usr/bin/env python3
"""Fault injection, end to end, for what needs the real system: a report
into a pipe closed early, a deck another user owns or that may only be
written, a break in the middle of a long deck or while a piped deck is
awaited, and decks, lines and names far beyond any real card deck (their
peak memory measured). The faults that need no kernel (a full disk, a
deck changed after the existence test, message files that cannot serve)
are table tests of the whole program against the fake system
(program/program_faults_test.cc). Every case checks the exit status and
the error report, and that the deck was never written: its bytes, size
and modification time are the same afterwards.

    run.py OSKA [CASE...]

Each case gets its own copy of the program with its message file beside
it (in bin/ of its folder; the program runs in run/), so the case decides
which message file the program sees. Cases that root would pass run as
nobody through setpriv (or as the user running the tests, on files of
their own), or are skipped with the reason. The peak memory of the huge
cases is measured with /usr/bin/time and printed.

Covered elsewhere (tests/dialogue): a deck of mode 000 read as nobody
(3012), the deck removed while the output name is typed (2015), Ctrl-C at
a prompt, outputs that cannot be created.
"""
import itertools
import os
import re
import shutil
import signal
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402
from harness import CRLF, HEADING  # noqa: E402

built = os.path.realpath(sys.argv[1])
messages = os.path.join(os.path.dirname(built), "oska.msg")
if not os.path.isfile(messages):
    sys.exit("no message file beside %s" % built)
MESSAGES = harness.read_file(messages)

suite = harness.Suite("faults", sys.argv[2:])

# Report layout: every card copy is CR LF and the 80 columns of the card.
CARDS_AT = 79
CARD = 82
# Peak memory allowed to any run, in kilobytes.
MAX_RSS_KB = 16384
NAMES = b"DECK.DAT\r\nREPORT.TXT\r\n"
BREAK = b"\r\nExecution terminated because of CTRL-BREAK\r\n"

# ---- decks ----------------------------------------------------------------


SMALL_DECK = b"$ a deck of two cards\r\nEND\r\n"

# ---- the case's own program -------------------------------------------------


def new_case(case):
    """bin/ with the program and its message file, run/ where it runs."""
    case.bin = case.path("bin")
    case.run_dir = case.path("run")
    os.mkdir(case.bin, 0o755)
    os.mkdir(case.run_dir)
    os.chmod(case.bin, 0o755)
    os.chmod(case.run_dir, 0o777)
    shutil.copy(built, os.path.join(case.bin, "oska"))
    shutil.copy(messages, os.path.join(case.bin, "oska.msg"))


def put_deck(case, name, data):
    """Writes the deck `name` into run/ and keeps its fingerprint."""
    case.write(os.path.join("run", name), data)
    case.keep(os.path.join("run", name))


def program(case, args=()):
    return [os.path.join(case.bin, "oska")] + list(args)


def run(case, names, args=(), **options):
    """The program in run/, NAMES on standard input, an empty environment;
    standard error comes back through a pipe (a file size limit does not
    reach it)."""
    return case.run(program(case, args), stdin=names, env={}, cwd=case.run_dir,
                    timeout=60, **options)


def run_swap(case, typed, action, then=None, **options):
    """The dialogue answered on a pipe: TYPED is typed, and once the program
    asks for the output name, ACTION() runs in run/ and REPORT.TXT is
    typed. The existence test has passed by then, the deck is not open
    yet. THEN(process), when given, runs after that."""
    process = case.start(program(case), env={}, cwd=case.run_dir, timeout=60, **options)
    process.type(typed + CRLF)
    if process.wait_for(b"Enter Output File"):
        here = os.getcwd()
        os.chdir(case.run_dir)
        try:
            action()
        finally:
            os.chdir(here)
    else:
        case.fail("no output prompt")
    process.type(b"REPORT.TXT\r\n")
    process.close_input()
    if then:
        then(process)
    return process.wait()


def run_file(case, name):
    return os.path.join(case.run_dir, name)


# ---- what the error reports say ----------------------------------------------


def expect_error(case, result, stmt, unit, *numbers):
    """The report's first line names statement STMT of UNIT (None: an error
    outside input and output) and one of the numbers."""
    for number in numbers:
        if result.stderr.startswith(harness.error_line(unit, number, stmt)):
            return
    case.fail("error report %r, want statement %s of %s, error %s" % (
        result.stderr[:300], stmt, unit, " or ".join(map(str, numbers))))


def expect_message(case, result, number):
    """The report's second line is the message of NUMBER from the message
    file."""
    lines = result.stderr.split(b"\n")
    line = lines[2].replace(b"\r", b"") if len(lines) > 2 else b""
    text = harness.message_text(MESSAGES, number)
    case.expect(text and line == b"      " + text, "message line %r, want the text of %d" % (line, number))


def expect_heading_only(case, path):
    """The report of a deck whose first card fails to be read: the heading,
    three empty records and the final line end."""
    if not os.path.exists(path):
        case.fail("no report %s" % os.path.basename(path))
        return
    case.expect_report("report", harness.read_file(path), HEADING)


def reference(name, deck):
    """The uninterrupted report of DECK (and its standard error), made once."""
    def make():
        folder = suite.folder("ref-" + name)
        with open(os.path.join(folder, "DECK.DAT"), "wb") as f:
            f.write(deck)
        done = subprocess.run([built], input=NAMES, cwd=folder, env={},
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        return harness.read_file(os.path.join(folder, "REPORT.TXT"), b""), done.stderr
    return suite.once(name, make)


def peak_memory(case, label):
    """The peak memory of the run, printed and held against the bound."""
    figures = case.peak_memory()
    if figures:
        case.note("peak memory %s: %d kB, %s elapsed" % (label, *figures))
        case.expect(figures[0] < MAX_RSS_KB, "peak memory %d kB, the bound is %d kB" % (figures[0], MAX_RSS_KB))


# Cases that root would pass run as an ordinary user: as nobody through
# setpriv when the tests run as root, else as the user running them, on
# files of that user. Each case runs its own copy of the program, so the
# probe is a copy in a folder open to all.
probe = suite.folder("probe")
shutil.copy(built, os.path.join(probe, "oska"))
suite.find_user(os.path.join(probe, "oska"))
shutil.rmtree(probe)

# ---- the report on a full disk -----------------------------------------------
# A full disk, a file size limit at every point of interest and a device
# that takes nothing run in-process against the fake system
# (ProgramFaults.ReportOnAFullDisk); the file size limit of the real kernel
# stays covered by the message cases (tests/messages). Here: the pipe.


def closed_pipe(case):
    """The report on standard output into a pipe that is closed early: a
    failed write, never a silent death by the broken pipe. The report must
    outgrow the pipe's buffer, or the program may finish before the reader
    has gone."""
    new_case(case)
    put_deck(case, "DECK.DAT", harness.comment_cards(5000))
    read_end, write_end = os.pipe()
    try:
        process = case.start(program(case), env={}, cwd=case.run_dir, stdout=write_end)
    finally:
        os.close(write_end)
    process.type(b"DECK.DAT\r\n\r\n")
    process.close_input()
    got = 0
    while got < 2000:
        piece = os.read(read_end, 2000 - got)
        if not piece:
            break
        got += len(piece)
    os.close(read_end)
    result = process.wait()
    case.expect_status(result, 255)
    lines = result.stderr.split(CRLF)
    first = lines[1].decode("latin-1") if len(lines) > 1 else ""
    case.expect(re.fullmatch(r"Error at line [0-9]+ in (PCOSKA  |OSKA    )  Error number 303[23]", first),
                "error report: %r" % result.stderr[:300])


suite.case("closed-pipe", closed_pipe)

# ---- the deck unreadable, or gone after the existence test -------------------

# Decks that the user may not read: someone else's, and one the user may
# write but not read (the program must not write it either).
REFUSED = [
    # label          owner   mode
    ("someone-else", "root", 0o600),
    ("write-only",   "user", 0o200),
]


def deck_refused(case, owner, mode):
    if suite.no_user:
        case.skip(suite.no_user)
    if owner == "root" and not suite.as_user:
        case.skip("not running as root: cannot give the deck to another user")
    new_case(case)
    put_deck(case, "DECK.DAT", SMALL_DECK)
    deck = run_file(case, "DECK.DAT")
    if owner == "user" and suite.user_owner:
        os.chown(deck, *suite.user_owner)
    os.chmod(deck, mode)
    result = run(case, NAMES, as_user=True)
    os.chmod(deck, 0o600)  # for the check; the modification time stays
    case.expect_status(result, 255)
    expect_error(case, result, 47, "OSKA", 3012)
    expect_message(case, result, 3012)
    expect_heading_only(case, run_file(case, "REPORT.TXT"))


for label, owner, mode in REFUSED:
    suite.case("deck-refused-" + label, deck_refused, owner, mode)


# The deck's name stops naming a readable file after the existence test
# (renamed, its directory now a file, a link loop or a directory in its
# place, its directory closed): in-process against the fake system
# (ProgramFaults.DeckChangedAfterTheCheck).

# ---- Ctrl-C in the middle of a long deck ---------------------------------------


def break_case(case, output):
    """The break while the report is written: exactly the break message,
    exit 254, and the report is whole records of the uninterrupted report
    followed by the final line end. Each record goes out in one write, line
    control and text together, so the cut falls between records: the next
    byte of the uninterrupted report begins a line control. OUTPUT is the
    output name; empty for the console."""
    new_case(case)
    harness.write_long_deck(run_file(case, "LONG.DAT"))
    case.keep("run/LONG.DAT")
    if output:
        ref, _ = reference("long", case.read("run/LONG.DAT"))
        got = run_file(case, output.decode())
        skip_bytes = 0
    else:
        # The uninterrupted console: the dialogue, then the report.
        ref = run(case, b"LONG.DAT\r\n\r\n").stdout
        got = os.path.join(case.out, "console")
        skip_bytes = ref.find(b"OSKA - Version") - 2
    names = os.path.join(case.out, "names")
    with open(names, "wb") as f:
        f.write(b"LONG.DAT\r\n" + output + CRLF)
    process = case.start(program(case), stdin=names, env={}, cwd=case.run_dir, timeout=60)
    # Once a thousand cards are copied, the break. It is sent while the run
    # is stopped, and falls where the run goes on: in the middle of the deck
    # however slow this machine is at the moment.
    if not harness.wait_for_size(got, skip_bytes + CARDS_AT + 1000 * CARD):
        case.fail("no thousand cards were copied")
    process.stop()
    process.signal(signal.SIGINT)
    process.signal(signal.SIGCONT)
    result = process.wait(harness.PATIENCE)
    case.expect_status(result, 254)
    case.expect_bytes("standard error", result.stderr, BREAK)
    cut = harness.read_file(got, b"")
    case.expect(len(cut) < len(ref), "the deck was finished before the break (%d bytes); make it longer" % len(cut))
    case.expect(cut.endswith(CRLF), "the report does not end with CR LF")
    cut = cut[:-2]
    if case.expect_prefix("the report before its final CR LF", cut, ref):
        following = ref[len(cut):len(cut) + 1]
        case.expect(following in (b"\r", b"\f"), "the report is cut inside a record (ends %r, the next byte is %r)"
                    % (cut[-2:], following))
    case.note("break after %d of %d bytes" % (len(cut) + 2, len(ref)))


def break_waiting_for_a_card(case):
    """The break while the program waits for the next card of a deck that
    is a pipe: every record is complete, so the report is exactly the
    report of the cards read so far, final line end included, as at the
    end of a deck. The deck file is swapped for the pipe after the
    existence test."""
    new_case(case)
    cards = (b"EBD\r\nE=0.75\r\nB=30\r\nD=10\r\nRUN\r\n" +
             b"".join(b"$ card %d after the run\r\n" % k for k in range(1, 51)) +
             b"$ the last card before the break\r\n")
    ref, _ = reference("cards", cards)
    put_deck(case, "DECK.DAT", SMALL_DECK)

    def fifo_in_place():
        os.rename("DECK.DAT", "MOVED.DAT")
        os.mkfifo("DECK.DAT")

    feeds = []

    def feed_then_break(process):
        fd = os.open(run_file(case, "DECK.DAT"), os.O_RDWR)
        feeds.append(fd)
        os.write(fd, cards)
        if not harness.wait_for(run_file(case, "REPORT.TXT"), b"the last card before the break"):
            case.fail("the last card was not copied")
        # The break falls while it waits for the next card, asleep on the pipe.
        process.wait_state("S")
        process.signal(signal.SIGINT)

    try:
        result = run_swap(case, b"DECK.DAT", fifo_in_place, feed_then_break)
    finally:
        for fd in feeds:
            os.close(fd)
    case.moved("run/DECK.DAT", "run/MOVED.DAT")
    case.expect_status(result, 254)
    case.expect_bytes("standard error", result.stderr, BREAK)
    case.expect_report("the report of the cards read", case.read("run/REPORT.TXT"), ref)


suite.case("break-waiting-for-a-card", break_waiting_for_a_card)
suite.case("break-report-file", break_case, b"REPORT.TXT")
suite.case("break-report-console", break_case, b"")

# ---- the message file ------------------------------------------------------------
# Every message file that cannot serve (absent, installed, a directory, a
# FIFO, a device, not readable, without the number, empty, the number
# beyond or within 1 MiB, without the number of a non-fatal error) runs
# in-process against the fake system (ProgramFaults.MessageFile,
# ProgramFaults.MessageFileWithoutTheMathNumber).

# ---- huge decks and huge lines ----------------------------------------------------


def card_copies(path):
    """The card copies of a report: its records of 80 columns, without the
    trailing blanks."""
    return (r.rstrip(b" ") for r in harness.records(path) if len(r) == 80)


def huge_deck(case):
    """A million cards: a normal stop, every card copied in order, memory
    bounded. 1,000,001 cards: blocks of an EBD run (with a point card) and
    994 comment cards, then the end card."""
    new_case(case)
    harness.write_ebd_deck(run_file(case, "HUGE.DAT"), 1000, 994, b"T=5       I=3.1")
    case.keep("run/HUGE.DAT")
    result = run(case, b"HUGE.DAT\r\nREPORT.TXT\r\n", prefix=case.timed())
    case.expect_status(result, 0)
    case.expect_bytes("standard error", result.stderr, b"")
    peak_memory(case, "a deck of 1,000,001 cards")
    deck = harness.lines(run_file(case, "HUGE.DAT"))
    copies = card_copies(run_file(case, "REPORT.TXT"))
    for k, (card, copy) in enumerate(itertools.zip_longest(deck, copies)):
        if card != copy:
            case.fail("the card copies are not the deck: copy %d is %r, the card %r" % (k + 1, copy, card))
            break
    with open(run_file(case, "REPORT.TXT"), "rb") as f:
        f.seek(-84, os.SEEK_END)
        end = f.read()
    case.expect(end == CRLF + b"END".ljust(80) + CRLF,
                "the report does not end with the END card and the final line end")


suite.case("huge-deck", huge_deck)

# A line of 1 GB without a line end, in a sparse file (NUL bytes): error
# 3024 as soon as the line is longer than the maximum record length.
HUGE_LINES = [
    # label            args          first card
    ("first-card",     [],           None),
    ("after-a-card",   [],           b"$ a card before the long line"),
    ("longest-record", ["/R65527"],  None),
]


def huge_line(case, args, first):
    new_case(case)
    with open(run_file(case, "LONG.DAT"), "wb") as f:
        if first:
            f.write(first + CRLF)
        f.truncate(1 << 30)
    case.keep("run/LONG.DAT")
    result = run(case, b"LONG.DAT\r\nREPORT.TXT\r\n", args, prefix=case.timed())
    case.expect_status(result, 255)
    expect_error(case, result, 47, "OSKA", 3024)
    peak_memory(case, "a 1 GB line (%s)" % case.name[len("huge-line-"):])
    if first is None:
        expect_heading_only(case, run_file(case, "REPORT.TXT"))
    else:
        case.expect(first.ljust(80) in case.read("run/REPORT.TXT"), "the card before the long line was not copied")


for label, *row in HUGE_LINES:
    suite.case("huge-line-" + label, huge_line, *row)

GENERATOR = "head -c 1G /dev/zero | tr '\\0' x"


def huge_line_generated(case):
    """A 1 GB line of 'x' from a generator: the deck is replaced by a pipe
    fed by it after the existence test, so the program reads a stream it
    can never see the end of. The generator ends when the program stops
    reading."""
    new_case(case)
    put_deck(case, "DECK.DAT", SMALL_DECK)
    generators = []

    def generator_in_place():
        os.rename("DECK.DAT", "MOVED.DAT")
        os.mkfifo("DECK.DAT")
        generators.append(case.start(["sh", "-c", GENERATOR + " > DECK.DAT"], cwd=case.run_dir,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, timeout=60))

    result = run_swap(case, b"DECK.DAT", generator_in_place, prefix=case.timed())
    case.moved("run/DECK.DAT", "run/MOVED.DAT")
    case.expect_status(result, 255)
    expect_error(case, result, 47, "OSKA", 3024)
    peak_memory(case, "a generated 1 GB line")
    for generator in generators:
        try:
            generator.popen.wait(timeout=harness.PATIENCE)
        except subprocess.TimeoutExpired:
            case.fail("the generator was still writing after the program stopped")


suite.case("huge-line-generated", huge_line_generated)


def huge_name_generated(case):
    """A 1 GB file name from a generator on standard input: 3024 at the read
    of the input name, nothing created."""
    new_case(case)
    read_end, write_end = os.pipe()
    try:
        case.start(["sh", "-c", GENERATOR], stdin=subprocess.DEVNULL, stdout=write_end,
                   stderr=subprocess.DEVNULL, timeout=60)
    finally:
        os.close(write_end)
    try:
        result = run(case, read_end, prefix=case.timed())
    finally:
        os.close(read_end)
    case.expect_status(result, 255)
    expect_error(case, result, 23, "PCOSKA", 3024)
    peak_memory(case, "a generated 1 GB file name")
    case.expect_files(where="run")


suite.case("huge-name-generated", huge_name_generated)
sys.exit(suite.finish())
