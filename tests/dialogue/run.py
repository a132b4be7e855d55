#!/usr/bin/env python3
"""End-to-end tests of the start-up dialogue: the program is driven through
standard input, and the console bytes (run date and time masked), the
report file, the error report and the exit status are compared.

    run.py OSKA SOURCE_DIR [CASE...]

Every case runs in a fresh directory holding DECK.DAT, with an empty
environment apart from what the case sets. Cases that need a user other
than root run as nobody through setpriv when the tests run as root.
"""
import contextlib
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402
from harness import CRLF, HEADING  # noqa: E402

oska = os.path.realpath(sys.argv[1])
source_dir = os.path.realpath(sys.argv[2])
suite = harness.Suite("dialogue", sys.argv[3:])
suite.find_user(oska)

DECK = b"$ a deck of two cards\r\nEND\r\n"
NAMES = b"DECK.DAT\r\nREPORT.TXT\r\n"

# ---- the expected console bytes, piece by piece ------------------------------

# The banner as it looks at a terminal; the program writes it in code page
# 437.
BANNER_LINES = harness.BANNER_LINES


def crlf(n):
    return CRLF * n


def frame(*texts):
    return b"".join(b"\r\n" + b" " * 28 + t.encode() for t in texts)


# Screen clearing, banner and the input prompt: the start of every round.
ROUND = (crlf(16) + crlf(1) + b"".join(b"\r\n    " + line.encode("cp437") for line in BANNER_LINES) +
         crlf(3) + b"\r\n    Enter Input File Name......... ")
OUT_PROMPT = b"\r\n    Enter Output File or Device... "
MISSING = (b"\r\n\a" + crlf(13) +
           frame("::::::::::::::::::::::", "::                  ::", "::  FILE NOT FOUND  ::",
                 "::     RE-ENTER     ::", "::                  ::", "::::::::::::::::::::::") + crlf(8))
EQUAL = (b"\r\n\a" + crlf(13) +
         frame(":::::::::::::::::::", "::               ::", "::  INPUT FILE   ::", "::    EQUALS     ::",
               "::  OUTPUT FILE  ::", "::               ::", ":::::::::::::::::::") + crlf(8))
IN_LINE_END = crlf(1)
ACCEPTED = ROUND + OUT_PROMPT + crlf(1)


def report_of(*cards):
    """The whole report of a deck of comment and end cards: heading, three
    empty records, the card copies, the final line end."""
    return (b"\r\nOSKA - Version: 1.00  " + harness.RUN_STAMP + b"     " + crlf(3) +
            b"".join(b"\r\n" + card.ljust(80) for card in cards) + crlf(1))


REPORT = report_of(b"$ a deck of two cards", b"END")

# ---- running a case ------------------------------------------------------------


def new_case(case):
    """The case's folder holds DECK.DAT."""
    case.write("DECK.DAT", DECK)


def run(case, typed, env=None, **options):
    """The program in the case's folder with TYPED on standard input and
    only the given environment."""
    return case.run([oska], stdin=typed, env=env or {}, **options)


def expect_console(case, result, *parts):
    """The masked console is the parts, one after another."""
    case.expect_bytes("console", harness.mask_run_date(result.stdout), b"".join(parts))


def expect_report(case, name, want=REPORT):
    """The file NAME of the case's folder holds the report of the deck."""
    data = case.read(name, None)
    if data is None:
        case.fail("no report %s" % name)
        return
    case.expect_report("report %s" % name, data, want)


def expect_error(case, result, stmt, unit, number):
    """The first line of the error report."""
    want = harness.error_line(unit, number, stmt)
    case.expect(result.stderr.startswith(want), "error report %r, want line %d %s error %d" % (
        result.stderr[:120], stmt, unit, number))


def expect_deck_intact(case, name="DECK.DAT"):
    case.expect(case.read(name, None) == DECK, "the deck was changed")


def date_now(fmt, tz=None):
    """What date(1) says in an empty environment (TZ alone when given)."""
    env = {} if tz is None else {"TZ": tz}
    return subprocess.run(["date", fmt], env=env, stdout=subprocess.PIPE).stdout.decode().strip()


def run_date(case, name="REPORT.TXT"):
    head = case.read(name)
    return head[34:44].decode("latin-1")


def run_date_and_time(case, name="REPORT.TXT"):
    head = case.read(name)
    return "%s %s" % (head[34:44].decode("latin-1"), head[57:62].decode("latin-1"))


# ---- cases ---------------------------------------------------------------------------


def normal(case):
    """A normal session; the console gets the dialogue only, the report file
    the heading with today's date and the card copies. Bytes go to a pipe
    unchanged even in a UTF-8 locale."""
    new_case(case)
    before = date_now("+%m/%d/%Y")
    result = run(case, NAMES, {"LC_ALL": "C.UTF-8"})
    after = date_now("+%m/%d/%Y")
    case.expect_status(result, 0)
    expect_console(case, result, ACCEPTED)
    expect_report(case, "REPORT.TXT")
    case.expect_no_stderr(result)
    case.expect_files("DECK.DAT", "REPORT.TXT")
    stamp = run_date(case)
    case.expect(stamp in (before, after), "run date %s, want %s" % (stamp, before))


suite.case("normal", normal)

# Input names that are not regular files: FILE NOT FOUND, then the whole
# dialogue again. A name holding a NUL byte names no file, though the
# system would take the part before the NUL for a name.
NOT_FOUND = [
    ("empty",    b""),
    ("dir",      b"SUB"),
    ("missing",  b"NOPE.DAT"),
    ("fifo",     b"PIPE"),
    ("blanks",   b"   "),
    ("nul",      b"DECK.DAT\0junk"),
    ("nul-last", b"DECK.DAT\0"),
]


def not_found(case, typed):
    new_case(case)
    os.mkdir(case.path("SUB"))
    os.mkfifo(case.path("PIPE"))
    result = run(case, typed + b"\r\nDECK.DAT\r\nREPORT.TXT\r\n")
    case.expect_status(result, 0)
    expect_console(case, result, ROUND, MISSING, ACCEPTED)
    expect_report(case, "REPORT.TXT")
    case.expect_no_stderr(result)


for label, typed in NOT_FOUND:
    suite.case("not-found-" + label, not_found, typed)

# The output names the deck: the same name, or another name of the same
# file. The message, then both names again; the deck is never touched.
SAME_FILE = [
    # label          input       output              environment
    ("equal",         b"DECK.DAT", b"DECK.DAT",         {}),
    ("equal-padded",  b"DECK.DAT", b"DECK.DAT   ",      {}),
    ("dot-slash",     b"DECK.DAT", b"./DECK.DAT",       {}),
    ("through-dir",   b"DECK.DAT", b"sub/../DECK.DAT",  {}),
    ("absolute",      b"DECK.DAT", None,                {}),  # the deck's absolute path
    ("symlink",       b"DECK.DAT", b"LINK.DAT",         {}),
    ("hard-link",     b"DECK.DAT", b"HARD.DAT",         {}),
    ("link-as-input", b"LINK.DAT", b"DECK.DAT",         {}),
    ("env-output",    b"DECK.DAT", b"report",           {"Report": "DECK.DAT"}),
    ("env-input",     b"deck",     b"DECK.DAT",         {"DECK": " ./DECK.DAT"}),
]


def same_file(case, typed_input, typed_output, env):
    new_case(case)
    if typed_output is None:
        typed_output = case.path("DECK.DAT").encode()
    os.mkdir(case.path("sub"))
    os.symlink("DECK.DAT", case.path("LINK.DAT"))
    os.link(case.path("DECK.DAT"), case.path("HARD.DAT"))
    result = run(case, typed_input + CRLF + typed_output + CRLF + NAMES, env)
    case.expect_status(result, 0)
    expect_console(case, result, ROUND, OUT_PROMPT, EQUAL, ACCEPTED)
    expect_report(case, "REPORT.TXT")
    expect_deck_intact(case)
    case.expect_files("DECK.DAT", "REPORT.TXT", "sub", "LINK.DAT", "HARD.DAT")


for label, *row in SAME_FILE:
    suite.case("same-file-" + label, same_file, *row)


def stderr_is_the_deck(case):
    """Standard error appended to the deck named (2>> DECK.DAT): the
    run-time error reports would be added to the deck and read back as its
    cards. The names are refused as the same file's are, the next deck
    named is run, and the first, whose bad card would have made a report,
    is as it was."""
    bad = b"RAIN\r\nD=abc\r\nRUN\r\nEND\r\n"
    case.write("DECK.DAT", bad)
    case.write("OTHER.DAT", DECK)
    appended = os.open(case.path("DECK.DAT"), os.O_WRONLY | os.O_APPEND)
    try:
        result = run(case, NAMES + b"OTHER.DAT\r\nREPORT.TXT\r\n", setup=lambda: os.dup2(appended, 2))
    finally:
        os.close(appended)
    case.expect_status(result, 0)
    expect_console(case, result, ROUND, OUT_PROMPT, EQUAL, ACCEPTED)
    expect_report(case, "REPORT.TXT")
    case.expect(case.read("DECK.DAT") == bad, "the deck was changed: %r" % case.read("DECK.DAT"))
    case.expect_files("DECK.DAT", "OTHER.DAT", "REPORT.TXT")


suite.case("stderr-is-the-deck", stderr_is_the_deck)


def case_differs(case):
    """Letter case counts in the name comparison: different names of
    different files pass (file names are case-sensitive here)."""
    new_case(case)
    result = run(case, b"DECK.DAT\r\ndeck.dat\r\n")
    case.expect_status(result, 0)
    expect_console(case, result, ACCEPTED)
    expect_report(case, "deck.dat")
    expect_deck_intact(case)


suite.case("case-differs", case_differs)


def env_alias(case):
    """A name equal to an environment variable's name, in any case, stands
    for its value without leading blanks."""
    new_case(case)
    os.mkdir(case.path("cards"))
    os.rename(case.path("DECK.DAT"), case.path("cards", "RAIN.DAT"))
    result = run(case, b"MyDeck\r\nreport\r\n", {"MYDECK": "   cards/RAIN.DAT", "REPORT": "out.txt"})
    case.expect_status(result, 0)
    expect_console(case, result, ACCEPTED)
    expect_report(case, "out.txt")
    case.expect_files("cards", "out.txt")


suite.case("env-alias", env_alias)


def digests(case, *names):
    """Every file under the names (in the case's folder), with its digest."""
    found = {}
    for name in names:
        for here, _, files in os.walk(case.path(name)):
            for f in files:
                path = os.path.join(here, f)
                found[os.path.relpath(path, case.dir)] = hashlib.sha256(harness.read_file(path)).hexdigest()
        if os.path.isfile(case.path(name)):
            found[name] = hashlib.sha256(case.read(name)).hexdigest()
    return found


# The variables that the system and the login session set are never
# aliases: a typed `shell` names the file ./shell, not the shell. Each
# variable points at a stand-in of what it names (a file of known bytes;
# for HOME a folder holding one), which stays exactly as it was; the
# report goes to the file of the typed name.
SYSTEM_NAMES = [
    # label   typed     variable  stand-in (relative to the case's folder)
    ("shell",  b"shell",  "SHELL",  "stand/sh"),
    ("mail",   b"mail",   "MAIL",   "stand/mailbox"),
    ("editor", b"Editor", "EDITOR", "stand/vi"),
    ("user",   b"USER",   "USER",   "someone"),
    ("home",   b"home",   "HOME",   "stand/home"),
]


def system_variable(case, typed, variable, value):
    new_case(case)
    os.makedirs(case.path("stand", "home"))
    case.write("stand/home/.profile", b"the stand-in %s\n" % value.encode())
    if variable != "HOME":
        case.write(value, b"the stand-in %s\n" % value.encode())
    before = digests(case, "stand", "someone")
    result = run(case, b"DECK.DAT\r\n" + typed + CRLF, {variable: value})
    case.expect_status(result, 0)
    expect_console(case, result, ACCEPTED)
    case.expect_no_stderr(result)
    expect_report(case, typed.decode())
    after = digests(case, "stand", "someone")
    case.expect(before == after, "a stand-in was changed: %s, now %s" % (before, after))
    files = ["DECK.DAT", "stand", typed.decode()] + (["someone"] if variable == "USER" else [])
    case.expect_files(*files)
    expect_deck_intact(case)


for label, *row in SYSTEM_NAMES:
    suite.case("system-variable-" + label, system_variable, *row)


def system_variable_as_deck(case):
    """A system variable's name typed as the deck names the file of that
    name too: ./shell is read, not the file SHELL points at."""
    new_case(case)
    os.mkdir(case.path("stand"))
    case.write("stand/sh", b"not a deck\n")
    os.rename(case.path("DECK.DAT"), case.path("shell"))
    result = run(case, b"shell\r\nREPORT.TXT\r\n", {"SHELL": "stand/sh"})
    case.expect_status(result, 0)
    expect_console(case, result, ACCEPTED)
    case.expect_no_stderr(result)
    expect_report(case, "REPORT.TXT")
    case.expect(case.read("stand/sh") == b"not a deck\n", "the stand-in was changed")
    case.expect_files("shell", "stand", "REPORT.TXT")


suite.case("system-variable-as-deck", system_variable_as_deck)

# A variable a user sets for the program still stands for its value, typed
# in any case, for the deck and for the report.
USER_ALIASES = [
    # label   typed deck    typed report
    ("upper", b"RAINDECK",  b"RAINOUT"),
    ("lower", b"raindeck",  b"rainout"),
]


def user_alias(case, deck_name, report_name):
    new_case(case)
    os.mkdir(case.path("cards"))
    os.mkdir(case.path("out"))
    os.rename(case.path("DECK.DAT"), case.path("cards", "RAIN.DAT"))
    result = run(case, deck_name + CRLF + report_name + CRLF,
                 {"RAINDECK": "cards/RAIN.DAT", "RAINOUT": "out/REPORT.TXT",
                  "SHELL": "/bin/sh", "HOME": "/nonexistent", "USER": "nobody"})
    case.expect_status(result, 0)
    expect_console(case, result, ACCEPTED)
    case.expect_no_stderr(result)
    expect_report(case, "out/REPORT.TXT")
    case.expect_files("cards", "out")
    expect_deck_intact(case, "cards/RAIN.DAT")


for label, *row in USER_ALIASES:
    suite.case("user-alias-" + label, user_alias, *row)

# ---- names longer than a path of the system may be ----------------------------
#
# Such a path is used from within the case's folder only: with the folder
# before it, it may be longer than the system takes. The folders on its
# way are made one at a time, each from the one before it.


@contextlib.contextmanager
def inside(case):
    """The harness works in the case's folder for a while."""
    here = os.getcwd()
    os.chdir(case.dir)
    try:
        yield
    finally:
        os.chdir(here)


def long_path(case, length, tail):
    """A relative path of LENGTH characters that ends in TAIL, made of x's
    in folders of 200 characters (each name well within the system's 255),
    the folders made in the case's folder."""
    path = ""
    while length - len(path) - len(tail) > 200:
        path += "x" * 199 + "/"
    rest = length - len(path) - len(tail)
    if rest > 0:
        path += "x" * rest
    path += tail
    fd = os.open(case.dir, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for folder in path.split("/")[:-1]:
            with contextlib.suppress(FileExistsError):
                os.mkdir(folder, dir_fd=fd)
            inner = os.open(folder, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = inner
    finally:
        os.close(fd)
    return path


def tree(case):
    """Every file and folder under the case's folder, with the digest of
    each file."""
    return harness.tree_state(case.dir)


def run_names(case, args, *names):
    """The program in the case's folder, the names typed one after another
    (CR LF each), ARGS its command line."""
    return case.run([oska] + list(args), stdin=b"".join(n.encode() + CRLF for n in names), env={})


def expect_tree(case, before, label):
    after = tree(case)
    if after != before:
        case.fail("%s: %s" % (label, harness.tree_changes(before, after)))


def read_relative(case, path):
    """The bytes of the file at PATH from the case's folder; None when none."""
    with inside(case):
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None


# A long name is read whole. Deck and report names of 100 and 300
# characters that agree in their first 64 (the x's): the deck is read and
# the report written under their whole names, and the file of the first 64
# characters, which a cut name would reach, stays as it was. At 4095
# characters (the longest path the system takes) the report is still
# written.
WHOLE_NAMES = [
    # label  length  args
    ("100",  100,    []),
    ("300",  300,    []),
    ("4095", 4095,   ["/R", "8000"]),
]


def whole_name(case, length, args):
    new_case(case)
    deck_name = long_path(case, length, "-deck.dat")
    report_name = long_path(case, length, "-report.txt")
    with inside(case):
        os.rename("DECK.DAT", deck_name)
        with open(deck_name[:64], "wb") as f:
            f.write(b"not to be touched\r\n")
    before = tree(case)
    result = run_names(case, args, deck_name, report_name)
    case.expect_status(result, 0)
    expect_console(case, result, ACCEPTED)
    case.expect_no_stderr(result)
    report = read_relative(case, report_name)
    case.expect(report is not None and harness.mask_run_date(report) == REPORT,
                "no report of the deck under its whole name")
    case.expect(read_relative(case, deck_name) == DECK, "the deck was changed")
    case.expect(read_relative(case, deck_name[:64]) == b"not to be touched\r\n",
                "the file of the first 64 characters was changed")
    with inside(case):
        with contextlib.suppress(FileNotFoundError):
            os.remove(report_name)
    expect_tree(case, before, "other files changed")


for label, *row in WHOLE_NAMES:
    suite.case("whole-name-" + label, whole_name, *row)


def whole_name_two_reports(case):
    """Two reports whose names differ only after the 64th character stay two
    reports: each run writes its own, whole."""
    new_case(case)
    case.write("SECOND.DAT", b"$ the second deck\r\nEND\r\n")
    first = "site-0042-upper-creek-catchment-2024-design-storm-report-run-A.txt"
    second = first.replace("run-A", "run-B")
    case.expect_status(run_names(case, [], "DECK.DAT", first), 0)
    expect_report(case, first)
    case.expect_status(run_names(case, [], "SECOND.DAT", second), 0)
    got = case.read(second, None)
    case.expect(got is not None and harness.mask_run_date(got) == report_of(b"$ the second deck", b"END"),
                "the second report is not the second deck's")
    expect_report(case, first)
    case.expect_files("DECK.DAT", "SECOND.DAT", first, second)


suite.case("whole-name-two-reports", whole_name_two_reports)

# A name longer than the system takes names no file, whatever folders
# stand on its way: as the deck it is not found (the dialogue starts
# again), as the report it is refused (3012 when the heading is written),
# and nothing is created. Beyond the maximum record length the line itself
# is refused (3024), nothing created either.
TOO_LONG = [
    # label                length  args            typed as  outcome
    ("deck-4096",           4096,   ["/R", "8000"], "deck",   "not-found"),
    ("deck-5000",           5000,   ["/R", "8000"], "deck",   "not-found"),
    ("report-4096",         4096,   ["/R", "8000"], "report", (39, 3012)),
    ("report-5000",         5000,   ["/R", "8000"], "report", (39, 3012)),
    ("deck-5000-default",   5000,   [],             "deck",   (23, 3024)),
    ("report-5000-default", 5000,   [],             "report", (29, 3024)),
]


def too_long_name(case, length, args, typed, outcome):
    new_case(case)
    long = long_path(case, length, ".txt")
    # Decks under the name cut to 64 characters and to what the system
    # takes are there to be read.
    with inside(case):
        for cut in (long[:64], long[:4095]):
            shutil.copy("DECK.DAT", cut)
    before = tree(case)
    if typed == "deck":
        result = run_names(case, args, long, "DECK.DAT", "REPORT.TXT")
    else:
        result = run_names(case, args, "DECK.DAT", long)
    if outcome == "not-found":
        case.expect_status(result, 0)
        expect_console(case, result, ROUND, MISSING, ACCEPTED)
        case.expect_no_stderr(result)
        expect_report(case, "REPORT.TXT")
        with contextlib.suppress(FileNotFoundError):
            os.remove(case.path("REPORT.TXT"))
    else:
        case.expect_status(result, 255)
        expect_error(case, result, outcome[0], "PCOSKA", outcome[1])
    expect_tree(case, before, "files changed")
    expect_deck_intact(case)


for label, *row in TOO_LONG:
    suite.case("too-long-name-" + label, too_long_name, *row)

# ---- where the report goes -------------------------------------------------------

# An all-blank output name, or CON in any case: the report follows the
# dialogue on the console. NUL throws it away.
CONSOLE_NAMES = [
    ("blank",  b""),
    ("blanks", b"    "),
    ("lower",  b"con"),
    ("upper",  b"CON"),
    ("env",    b"printer"),
]


def console(case, typed):
    new_case(case)
    result = run(case, b"DECK.DAT\r\n" + typed + CRLF, {"PRINTER": "CON"})
    case.expect_status(result, 0)
    expect_console(case, result, ACCEPTED, REPORT)
    case.expect_no_stderr(result)
    case.expect_files("DECK.DAT")


for label, typed in CONSOLE_NAMES:
    suite.case("console-" + label, console, typed)


def nul(case):
    new_case(case)
    result = run(case, b"DECK.DAT\r\nNul\r\n")
    case.expect_status(result, 0)
    expect_console(case, result, ACCEPTED)
    case.expect_no_stderr(result)
    case.expect_files("DECK.DAT")


suite.case("nul", nul)


def replace(case):
    """An existing output is emptied and written anew."""
    new_case(case)
    case.write("REPORT.TXT", b"x" * 5000)
    result = run(case, NAMES)
    case.expect_status(result, 0)
    expect_console(case, result, ACCEPTED)
    expect_report(case, "REPORT.TXT")


suite.case("replace", replace)

# End of console input at either prompt, or a line starting with Ctrl-Z:
# error -1 of the read, exit 255, no file written. Piped input keeps the
# CR LF rule: a name ended by LF alone has no line end, and a last name
# without one fails the same way.
EOF_CASES = [
    # label            typed                             statement error  console
    ("input",          b"",                              23, -1,   [ROUND, IN_LINE_END]),
    ("output",         b"DECK.DAT\r\n",                  29, -1,   [ROUND, OUT_PROMPT, IN_LINE_END]),
    ("ctrl-z-input",   b"\x1a\r\nDECK.DAT\r\n",          23, -1,   [ROUND, IN_LINE_END]),
    ("ctrl-z-output",  b"DECK.DAT\r\n\x1aREPORT.TXT\r\n", 29, -1,  [ROUND, OUT_PROMPT, IN_LINE_END]),
    ("after-message",  b"\r\n",                          23, -1,   [ROUND, MISSING, ROUND, IN_LINE_END]),
    ("lf-only",        b"DECK.DAT\nREPORT.TXT\n",        23, 3023, [ROUND, IN_LINE_END]),
    ("no-line-end",    b"DECK.DAT\r\nREPORT.TXT",        29, 3023, [ROUND, OUT_PROMPT, IN_LINE_END]),
]


def eof_case(case, typed, stmt, number, parts):
    new_case(case)
    result = run(case, typed)
    case.expect_status(result, 255)
    expect_console(case, result, *parts)
    expect_error(case, result, stmt, "PCOSKA", number)
    case.expect_files("DECK.DAT")
    expect_deck_intact(case)


for label, *row in EOF_CASES:
    suite.case("eof-" + label, eof_case, *row)

# An output that cannot be created: 3012 at the heading, nothing written,
# the deck untouched. A name holding a NUL byte is refused the same way.
CANNOT_CREATE = [
    ("directory",      b"SUB"),
    ("missing-dir",    b"NODIR/REPORT.TXT"),
    ("file-as-dir",    b"DECK.DAT/REPORT.TXT"),
    ("nul",            b"REPORT.TXT\0junk"),
    ("nul-after-deck", b"DECK.DAT\0"),
    ("printer",        b"PRN"),
]


def cannot_create(case, typed):
    if typed == b"PRN" and os.path.exists("/dev/lp0"):
        case.skip("this machine has /dev/lp0; not printing on it")
    new_case(case)
    os.mkdir(case.path("SUB"))
    result = run(case, b"DECK.DAT\r\n" + typed + CRLF)
    case.expect_status(result, 255)
    expect_console(case, result, ACCEPTED)
    expect_error(case, result, 39, "PCOSKA", 3012)
    case.expect_files("DECK.DAT", "SUB")
    case.expect(not os.listdir(case.path("SUB")), "something was written into SUB")
    expect_deck_intact(case)


for label, typed in CANNOT_CREATE:
    suite.case("cannot-create-" + label, cannot_create, typed)


def cannot_create_read_only(case):
    if suite.no_user:
        case.skip("running as root, and nobody cannot run %s: a read-only file does not stop root" % oska)
    new_case(case)
    case.write("REPORT.TXT", b"old\r\n")
    if suite.user_owner:  # read-only, not someone else's
        os.chown(case.path("REPORT.TXT"), *suite.user_owner)
    os.chmod(case.path("REPORT.TXT"), 0o444)
    result = run(case, NAMES, as_user=True)
    case.expect_status(result, 255)
    expect_console(case, result, ACCEPTED)
    expect_error(case, result, 39, "PCOSKA", 3012)
    case.expect(case.read("REPORT.TXT") == b"old\r\n", "the read-only file was changed")


suite.case("cannot-create-read-only", cannot_create_read_only)


def deck_refused(case):
    """A deck that the system refuses to open: the heading is written, then
    the first read of a card fails with 3012."""
    if suite.no_user:
        case.skip("running as root, and nobody cannot run %s: root opens any file" % oska)
    new_case(case)
    os.chmod(case.path("DECK.DAT"), 0)
    result = run(case, NAMES, as_user=True)
    case.expect_status(result, 255)
    expect_console(case, result, ACCEPTED)
    expect_error(case, result, 47, "OSKA", 3012)
    case.expect_report("report", case.read("REPORT.TXT"), HEADING)


suite.case("deck-refused", deck_refused)


def deck_gone(case):
    """The deck removed while the output name is typed: 2015 when unit 5 is
    connected to it; the output is never created."""
    new_case(case)
    process = case.start([oska], env={})
    process.type(b"DECK.DAT\r\n")
    case.expect(process.wait_for(b"Enter Output File"), "no output prompt")
    os.remove(case.path("DECK.DAT"))
    process.type(b"REPORT.TXT\r\n")
    result = process.wait()
    case.expect_status(result, 255)
    expect_console(case, result, ACCEPTED)
    expect_error(case, result, 36, "PCOSKA", 2015)
    case.expect_files()


suite.case("deck-gone", deck_gone)


def break_at_prompt(case):
    """Ctrl-C at a prompt: the break message and exit 254."""
    new_case(case)
    process = case.start([oska], env={})
    case.expect(process.wait_for(b"Enter Input File"), "no input prompt")
    process.signal(signal.SIGINT)
    result = process.wait()
    case.expect_status(result, 254)
    expect_console(case, result, ROUND, IN_LINE_END)
    case.expect_bytes("break message", result.stderr, b"\r\nExecution terminated because of CTRL-BREAK\r\n")
    case.expect_files("DECK.DAT")


suite.case("break", break_at_prompt)


def terminal(case):
    """At a real terminal: Enter (LF) ends a typed line, the frame shows as
    box-drawing characters in a UTF-8 locale, and a message stays about a
    second before the screen is cleared."""
    script = shutil.which("script")
    if not script:
        case.skip("no script(1) to run a pseudo-terminal")
    new_case(case)
    start = time.monotonic()
    result = case.run([script, "-qfec", oska, "/dev/null"], stdin=b"\nDECK.DAT\nREPORT.TXT\n",
                      env={"LC_ALL": "C.UTF-8", "TERM": "dumb"}, timeout=30)
    took = int((time.monotonic() - start) * 1000)
    shown = result.stdout + result.stderr
    case.expect_status(result, 0)
    expect_report(case, "REPORT.TXT")
    for box in ["╔══", "═╦═", "═╗", "║             O S K A              ║", "╚══", "═╩═", "═╝"]:
        case.expect(box.encode() in shown, "no %r on the terminal" % box)
    case.expect(not any(b in shown for b in (b"\xc9", b"\xcd", b"\xba")), "code page 437 bytes reached the terminal")
    case.expect(b"FILE NOT FOUND" in shown, "the empty name was not refused")
    case.expect(took >= 1000, "the message did not pause (%d ms)" % took)


suite.case("terminal", terminal)


def sample_deck(case):
    """The sample deck of the repository: a newcomer types OSKA.DAT and
    presses Enter twice."""
    shutil.copy(os.path.join(source_dir, "OSKA.DAT"), case.path("OSKA.DAT"))
    result = run(case, b"OSKA.DAT\r\n\r\n")
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    case.expect(b"ABORT" not in result.stdout, "the sample deck stops with a deck error")
    deck = case.read("OSKA.DAT")
    shown = set(result.stdout.split(b"\n"))
    lines = deck.split(b"\n")
    # Every card of the deck is copied to the report.
    for card in lines[:-1] if deck.endswith(b"\n") else lines:
        card = card[:-1] if card.endswith(b"\r") else card
        case.expect(card.ljust(80) + b"\r" in shown, "card not in the report: %r" % card)
    # At most 80 columns a card, every line ended by CR LF.
    for k, line in enumerate(lines, 1):
        case.expect(len(line.rstrip(b"\r")) <= 80, "a card longer than 80 columns: OSKA.DAT:%d" % k)
    case.expect(all(line.endswith(b"\r") for line in lines[:-1]), "a line of OSKA.DAT does not end with CR LF")
    case.expect(deck.endswith(CRLF), "OSKA.DAT does not end with CR LF")


suite.case("sample-deck", sample_deck)

# The run date and time of the heading are local time: from TZ (a zone
# name, a zone file, a rule of its own) or, without TZ, from
# /etc/localtime; an unknown zone is UTC. Each is held to what date(1)
# says in the same zone just before and just after the run.
ZONES = [
    # label       TZ (None for none)
    ("none",      None),
    ("utc",       "UTC"),
    ("tokyo",     "Asia/Tokyo"),
    ("st-johns",  "America/St_Johns"),
    ("zone-file", ":/usr/share/zoneinfo/Asia/Kathmandu"),
    ("rule",      "<+0545>-5:45"),
    ("unknown",   "Nowhere/Bogus"),
]


def local_time(case, tz):
    if tz and "/" in tz and case.name != "local-time-unknown":
        zone = tz[len(":/usr/share/zoneinfo/"):] if tz.startswith(":/usr/share/zoneinfo/") else tz
        if not os.path.exists("/usr/share/zoneinfo/" + zone):
            case.skip("no zone file for %s" % tz)
    new_case(case)
    before = date_now("+%m/%d/%Y %H:%M", tz)
    result = run(case, NAMES, {} if tz is None else {"TZ": tz})
    after = date_now("+%m/%d/%Y %H:%M", tz)
    case.expect_status(result, 0)
    stamp = run_date_and_time(case)
    case.expect(stamp in (before, after), "run date and time %s, want %s" % (stamp, before))


for label, tz in ZONES:
    suite.case("local-time-" + label, local_time, tz)


def local_time_etc_localtime(case):
    """Without TZ, a zone of /etc/localtime other than this machine's:
    Tokyo's file mounted over it in a mount namespace of the run's own."""
    tokyo = "/usr/share/zoneinfo/Asia/Tokyo"
    in_tokyo = os.path.join(case.out, "in-tokyo")
    with open(in_tokyo, "w") as f:
        f.write('#!/bin/sh\nmount --bind %s /etc/localtime && exec "$@"\n' % tokyo)
    os.chmod(in_tokyo, 0o755)
    if not os.path.exists(tokyo):
        case.skip("no zone file %s" % tokyo)
    probe = subprocess.run(["unshare", "-m", in_tokyo, "true"], stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        case.skip("cannot mount over /etc/localtime in a mount namespace (unshare -m, mount --bind)")
    new_case(case)
    before = date_now("+%m/%d/%Y %H:%M", "Asia/Tokyo")
    result = run(case, NAMES, prefix=[shutil.which("unshare") or "unshare", "-m", in_tokyo])
    after = date_now("+%m/%d/%Y %H:%M", "Asia/Tokyo")
    case.expect_status(result, 0)
    stamp = run_date_and_time(case)
    case.expect(stamp in (before, after), "run date and time %s, want %s" % (stamp, before))


suite.case("local-time-etc-localtime", local_time_etc_localtime)
sys.exit(suite.finish())
