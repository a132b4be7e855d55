#!/usr/bin/env python3
"""The command line end to end: `oska [/R n] DECK [REPORT]` without the
dialogue, its refusals in the Unix form, the options refused in both
modes, and the decks whose lines end in LF alone.

    run.py OSKA SOURCE_DIR [CASE...]

Every case runs in a fresh folder holding DECK.DAT (its bytes and time
kept unless the case changes it), with an empty environment apart from
what the case sets, and checks standard output, standard error, the exit
status and the files left in the folder.
"""
import fcntl
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402
from harness import CRLF  # noqa: E402

oska = os.path.realpath(sys.argv[1])
source_dir = os.path.realpath(sys.argv[2])
decks = os.path.join(source_dir, "tests", "decks")
suite = harness.Suite("cli", sys.argv[3:])
suite.find_user(oska)

ENV = {"PATH": "/usr/bin:/bin"}
DECK = b"EBD\r\nE=0.75\r\nB=30\r\nD=10\r\nRUN\r\nEND\r\n"
NAMES = b"DECK.DAT\r\nREPORT.TXT\r\n"
USAGE = b" (see oska --help)\n"


def with_deck(case, deck=DECK):
    case.write("DECK.DAT", deck)
    case.keep("DECK.DAT")


def dialogue_report(deck, args=()):
    """The report, standard error and status the dialogue gives for `deck`
    (made once for each deck and command line)."""
    def make():
        folder = suite.folder("dialogue-%d" % len(suite.shared))
        with open(os.path.join(folder, "DECK.DAT"), "wb") as f:
            f.write(deck)
        run = subprocess.run([oska] + list(args), input=NAMES, cwd=folder, env=ENV,
                             capture_output=True, timeout=20)
        return (harness.read_file(os.path.join(folder, "REPORT.TXT"), b""), run.stderr,
                run.returncode)
    return suite.once(("dialogue", deck, tuple(args)), make)


def expect_refused(case, result, line):
    """Exit status 2, nothing on standard output, exactly `line` (and a
    line end) on standard error."""
    case.expect_status(result, 2)
    case.expect_bytes("stdout", result.stdout, b"")
    case.expect_bytes("stderr", result.stderr, line + b"\n")


# ---- the table of deck fixtures: the same report through both doors ---------

def fixture_case(case, fixture, to):
    """The fixture's deck named on the command line: the report file (or
    standard output) holds the bytes the dialogue writes into its report,
    with the same standard error and exit status."""
    def fixture_file(name, default=None):
        return harness.read_file(os.path.join(fixture, name), default)

    args = fixture_file("args", b"").decode().split()
    with_deck(case, fixture_file("deck"))
    want = fixture_file("expected.report")
    if to == "file":
        result = case.run([oska] + args + ["DECK.DAT", "REPORT.TXT"], env=ENV)
        case.expect_report("report", case.read("REPORT.TXT"), want)
        case.expect_bytes("stdout", result.stdout, b"")
        # The dialogue leaves no report when the command line stops it first.
        case.expect_files("DECK.DAT", "REPORT.TXT" if want else None)
    else:
        argv = ["DECK.DAT"] if to == "stdout" else ["DECK.DAT", "-"]
        result = case.run([oska] + args + argv, env=ENV)
        case.expect_report("stdout", result.stdout, want)
        case.expect_files("DECK.DAT")
    case.expect_bytes("stderr", result.stderr, fixture_file("expected.stderr", b""))
    case.expect_status(result, int(fixture_file("expected.status", b"0")))


for name in sorted(os.listdir(decks)):
    fixture = os.path.join(decks, name)
    if os.path.isdir(fixture):
        for to in ("file", "stdout", "dash"):
            suite.case("deck %s to %s" % (name, to), fixture_case, fixture, to)


# ---- the sample deck: what a newcomer runs ------------------------------------

def sample_case(case, argv, to_stdout):
    sample = harness.read_file(os.path.join(source_dir, "OSKA.DAT"))
    case.write("OSKA.DAT", sample)
    case.keep("OSKA.DAT")
    want, _, _ = dialogue_report(sample)
    result = case.run([oska] + argv, env=ENV, stdin=b"never read\r\n")
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    if to_stdout:
        case.expect_report("stdout", result.stdout, want)
        case.expect_files("OSKA.DAT")
    else:
        case.expect_bytes("stdout", result.stdout, b"")
        case.expect_report("out.txt", case.read("out.txt"), want)
        case.expect_files("OSKA.DAT", "out.txt")


suite.case("sample deck to a file", sample_case, ["OSKA.DAT", "out.txt"], False)
suite.case("sample deck to standard output", sample_case, ["OSKA.DAT"], True)


# ---- what the command line leaves alone ---------------------------------------

def no_input_case(case):
    """Standard input is never read: closed, it makes no difference."""
    with_deck(case)
    want, _, _ = dialogue_report(DECK)
    result = case.run([oska, "DECK.DAT", "REPORT.TXT"], env=ENV, closed=(0,))
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    case.expect_report("report", case.read("REPORT.TXT"), want)


suite.case("standard input closed", no_input_case)


def replace_case(case):
    """An existing report is replaced; one longer than the new report
    keeps none of its old bytes."""
    with_deck(case)
    case.write("REPORT.TXT", b"x" * 50000)
    want, _, _ = dialogue_report(DECK)
    result = case.run([oska, "DECK.DAT", "REPORT.TXT"], env=ENV)
    case.expect_status(result, 0)
    case.expect_report("report", case.read("REPORT.TXT"), want)


suite.case("existing report replaced", replace_case)

# Names are used as given: no environment alias, no blanks removed, no
# limit of 64 characters. Device names count in any letter case.
#   name, argv, environment, setup, report (None: on standard output; "" none)
NAMES_TABLE = [
    ("device NUL", ["DECK.DAT", "NUL"], {}, None, ""),
    ("device nul", ["DECK.DAT", "nul"], {}, None, ""),
    ("device CON", ["DECK.DAT", "CON"], {}, None, None),
    ("device con", ["DECK.DAT", "Con"], {}, None, None),
    ("report not an alias", ["DECK.DAT", "report"], {"REPORT": "other.txt"}, None, "report"),
    ("long path", ["D" * 100 + "/" + "E" * 100 + "/DECK.DAT", "R" * 120 + ".TXT"], {},
     lambda case: (os.makedirs(case.path("D" * 100, "E" * 100)),
                   shutil.copy(case.path("DECK.DAT"), case.path("D" * 100, "E" * 100))),
     "R" * 120 + ".TXT"),
    ("a name after --", ["--", "-deck.dat", "-"], {},
     lambda case: shutil.copy(case.path("DECK.DAT"), case.path("-deck.dat")), None),
    ("absolute names", ["@/DECK.DAT", "@/REPORT.TXT"], {}, None, "REPORT.TXT"),
]


def names_case(case, argv, env, setup, report):
    with_deck(case)
    if setup:
        setup(case)
    before = set(case.files())
    argv = [a.replace("@", case.dir) for a in argv]
    want, _, _ = dialogue_report(DECK)
    result = case.run([oska] + argv, env=dict(ENV, **env))
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    if report is None:
        case.expect_report("stdout", result.stdout, want)
    else:
        case.expect_bytes("stdout", result.stdout, b"")
    if report:
        case.expect_report(report, case.read(report), want)
    case.expect_files(*(before | {report} if report else before))


for row in NAMES_TABLE:
    suite.case("names: " + row[0], names_case, *row[1:])


# ---- refusals of the command line: exit 2, one line, nothing created ---------

def lock(case, name, how=fcntl.LOCK_EX):
    """Another run's lock on `name`, held while the case runs."""
    fd = os.open(case.path(name), os.O_RDONLY)
    fcntl.flock(fd, how)
    case.locks = getattr(case, "locks", []) + [fd]


OLD = b"an earlier report\r\n"

#   name, argv, setup, standard error (without its line end), other user
REFUSALS = [
    ("deck missing", ["NOPE.DAT", "x"], None, b"oska: NOPE.DAT: no such file"),
    ("deck missing, to standard output", ["NOPE.DAT"], None, b"oska: NOPE.DAT: no such file"),
    ("deck missing, the report kept", ["NOPE.DAT", "OLD.TXT"], "old",
     b"oska: NOPE.DAT: no such file"),
    ("deck in a missing folder", ["NODIR/DECK.DAT"], None,
     b"oska: NODIR/DECK.DAT: no such file"),
    ("deck with a trailing blank", ["DECK.DAT "], None, b"oska: DECK.DAT : no such file"),
    ("deck an alias", ["deck"], None, b"oska: deck: no such file"),
    ("deck a directory", ["SUB", "x"], "sub", b"oska: SUB: not a regular file"),
    ("deck a FIFO", ["PIPE", "x"], "fifo", b"oska: PIPE: not a regular file"),
    ("deck standard input", ["-", "x"], None,
     b"oska: -: the deck is read from a file, not from standard input" + USAGE[:-1]),
    ("report in a missing folder", ["DECK.DAT", "out/r.txt"], None,
     b"oska: out/r.txt: cannot create: No such file or directory"),
    ("report a directory", ["DECK.DAT", "SUB"], "sub", b"oska: SUB: cannot create: Is a directory"),
    ("report the deck", ["DECK.DAT", "DECK.DAT"], None, b"oska: DECK.DAT is the deck"),
    ("report the deck by ./", ["DECK.DAT", "./DECK.DAT"], None, b"oska: ./DECK.DAT is the deck"),
    ("report the deck by a folder", ["DECK.DAT", "SUB/../DECK.DAT"], "sub",
     b"oska: SUB/../DECK.DAT is the deck"),
    ("report a symbolic link to the deck", ["DECK.DAT", "LINK.DAT"], "links",
     b"oska: LINK.DAT is the deck"),
    ("report a hard link to the deck", ["DECK.DAT", "HARD.DAT"], "links",
     b"oska: HARD.DAT is the deck"),
    ("report the deck's descriptor", ["DECK.DAT", "/proc/self/fd/3"], None,
     b"oska: /proc/self/fd/3 is the deck"),
    ("report a link to the deck's descriptor", ["DECK.DAT", "fd.txt"], "fd-link",
     b"oska: fd.txt is the deck"),
    ("report another run holds", ["DECK.DAT", "OLD.TXT"], "locked",
     b"oska: OLD.TXT: another run is reading or writing it"),
    ("deck another run is writing", ["DECK.DAT", "R.TXT"], "deck-locked",
     b"oska: DECK.DAT: another run is writing it as its report"),
    ("report another run reads as its deck", ["DECK.DAT", "OLD.TXT"], "shared",
     b"oska: OLD.TXT: another run is reading or writing it"),
    ("three names", ["DECK.DAT", "R.TXT", "EXTRA"], None,
     b"oska: EXTRA: one deck and one report at most" + USAGE[:-1]),
]
if not os.path.exists("/dev/lp0"):
    REFUSALS.append(("printer missing", ["DECK.DAT", "PRN"], None,
                     b"oska: PRN: cannot open /dev/lp0: No such file or directory"))


def setup_folder(case, what):
    if what in ("sub", "links"):
        os.mkdir(case.path("SUB"))
    if what == "links":
        os.symlink("DECK.DAT", case.path("LINK.DAT"))
        os.link(case.path("DECK.DAT"), case.path("HARD.DAT"))
    if what == "fifo":
        os.mkfifo(case.path("PIPE"))
    if what == "fd-link":
        os.symlink("/proc/self/fd/3", case.path("fd.txt"))
    if what in ("old", "locked"):
        case.write("OLD.TXT", OLD)
        case.keep("OLD.TXT")
    if what == "shared":
        case.write("OLD.TXT", OLD)
        case.keep("OLD.TXT")
        lock(case, "OLD.TXT", fcntl.LOCK_SH)
    if what == "locked":
        lock(case, "OLD.TXT")
    if what == "deck-locked":
        lock(case, "DECK.DAT")


def refusal_case(case, argv, setup, line):
    with_deck(case)
    if setup:
        setup_folder(case, setup)
    before = case.files()
    result = case.run([oska] + argv, env=ENV)
    expect_refused(case, result, line)
    case.expect_files(*before)


for name, argv, setup, line in REFUSALS:
    suite.case("refused: " + name, refusal_case, argv, setup, line)


def other_user_case(case, what):
    """What root would pass: a deck the user cannot read, a report the
    user cannot write."""
    with_deck(case)
    if what == "deck":
        os.chmod(case.path("DECK.DAT"), 0)
        case.keep("DECK.DAT")
        argv, line = ["DECK.DAT", "R.TXT"], b"oska: DECK.DAT: cannot open: Permission denied"
    else:
        case.write("OLD.TXT", OLD)
        if suite.user_owner:  # read-only, not someone else's
            os.chown(case.path("OLD.TXT"), *suite.user_owner)
        os.chmod(case.path("OLD.TXT"), 0o444)
        case.keep("OLD.TXT")
        argv, line = ["DECK.DAT", "OLD.TXT"], b"oska: OLD.TXT: cannot create: Permission denied"
    before = case.files()
    result = case.run([oska] + argv, env=ENV, as_user=True)
    expect_refused(case, result, line)
    case.expect_files(*before)


suite.case("refused: deck unreadable", other_user_case, "deck")
suite.case("refused: report read-only", other_user_case, "report")


def stream_is_deck_case(case, argv, streams, shown):
    """Standard output or standard error appended to the deck: the report,
    or the run-time errors of a bad card, would go into it and be read back
    as its cards. Refused, the deck untouched; the refusal goes to the
    other stream (to none when both are the deck)."""
    with_deck(case, b"RAIN\r\nD=xx\r\nEND\r\n")
    deck = case.read("DECK.DAT")
    path = case.path("DECK.DAT")

    def stderr_on_the_deck():
        fd = os.open(path, os.O_WRONLY | os.O_APPEND)
        os.dup2(fd, 2)
        os.close(fd)

    fd = os.open(path, os.O_WRONLY | os.O_APPEND)
    try:
        result = case.run([oska] + argv, env=ENV, stdout=fd if "stdout" in streams else None,
                          setup=stderr_on_the_deck if "stderr" in streams else None)
    finally:
        os.close(fd)
    case.expect_status(result, 2)
    message = b"oska: standard %s is the deck\n" % shown.encode() if shown else b""
    got = result.stdout if "stderr" in streams else result.stderr
    case.expect_bytes("message", got or b"", message)
    case.expect(case.read("DECK.DAT") == deck, "the deck was changed: %r" % case.read("DECK.DAT")[:200])
    case.expect_files("DECK.DAT")


#   argv, the streams on the deck, the stream the refusal names
STREAMS_ON_THE_DECK = [
    (["DECK.DAT"], ["stdout"], "output"),
    (["DECK.DAT", "-"], ["stdout"], "output"),
    (["DECK.DAT", "con"], ["stdout"], "output"),
    (["DECK.DAT", "R.TXT"], ["stderr"], "error"),
    (["DECK.DAT"], ["stderr"], "error"),
    (["DECK.DAT", "NUL"], ["stderr"], "error"),
    (["DECK.DAT"], ["stdout", "stderr"], None),
]
for argv, streams, shown in STREAMS_ON_THE_DECK:
    named = " and ".join({"stdout": "output", "stderr": "error"}[name] for name in streams)
    suite.case("refused: standard %s the deck, %s" % (named, " ".join(argv)),
               stream_is_deck_case, argv, streams, shown)


def report_is_input_case(case):
    """The report named as standard input, which is the deck: refused like
    any other name of the deck."""
    with_deck(case)
    result = case.run([oska, "DECK.DAT", "/dev/stdin"], env=ENV, stdin=case.path("DECK.DAT"))
    expect_refused(case, result, b"oska: /dev/stdin is the deck")
    case.expect_files("DECK.DAT")


suite.case("refused: report standard input, the deck", report_is_input_case)


def heading_does_not_fit_case(case):
    """A heading that cannot fit the record length: the run-time error of
    the heading, as in the dialogue, and the old report untouched."""
    with_deck(case)
    case.write("OLD.TXT", OLD)
    case.keep("OLD.TXT")
    result = case.run([oska, "/R", "70", "DECK.DAT", "OLD.TXT"], env=ENV)
    case.expect_status(result, 255)
    case.expect(result.stderr.startswith(
        b"\r\nError at line 39 in PCOSKA    Error number 2504\r\n"),
        "standard error: %r" % result.stderr[:200])
    case.expect_files("DECK.DAT", "OLD.TXT")


suite.case("heading does not fit, the report kept", heading_does_not_fit_case)


# ---- options: refused in both modes; /R in both ------------------------------

BOGUS = ["-x", "--bogus", "/X", "--HELP", "--help=1", "-hx", "/?", "--version=2"]


def option_case(case, argv, bad):
    """An argument that looks like an option and is none: one line naming
    it, exit 2, no banner, nothing created, wherever it stands."""
    with_deck(case)
    result = case.run([oska] + argv, env=ENV, stdin=NAMES)
    expect_refused(case, result, b"oska: %s: unknown option" % bad.encode() + USAGE[:-1])
    case.expect_files("DECK.DAT")


for bad in BOGUS:
    suite.case("unknown option %s" % bad, option_case, [bad], bad)
    suite.case("unknown option %s before a deck" % bad, option_case, [bad, "DECK.DAT"], bad)
    suite.case("unknown option %s after a deck" % bad, option_case,
               ["DECK.DAT", "REPORT.TXT", bad], bad)
suite.case("unknown option after /R", option_case, ["/R", "100", "-x"], "-x")


def record_length_case(case, argv, first, status):
    """/R keeps its meaning and its errors with a deck on the command line
    and without one."""
    deck = b"$" + b"x" * 1500 + b"\r\nEND\r\n"
    with_deck(case, deck)
    dialogue = "DECK.DAT" not in argv
    result = case.run([oska] + argv, env=ENV, stdin=NAMES if dialogue else b"")
    case.expect_status(result, status)
    if first is None:
        case.expect_no_stderr(result)
    else:
        case.expect(result.stderr.startswith(b"\r\n" + first + CRLF),
                    "standard error: %r, want %r" % (result.stderr[:120], first))
    if status == 0:
        report = case.read("REPORT.TXT") if dialogue or "REPORT.TXT" in argv else result.stdout
        case.expect(b"\r\n$" + b"x" * 79 + b"\r\n" in report,
                    "the long card's copy is not in the report")


#   argv, first line of standard error (None: empty), status
RECORD_LENGTH = [
    (["/R", "2000"], None, 0),
    (["/R2000", "DECK.DAT", "REPORT.TXT"], None, 0),
    (["/r", "2000", "DECK.DAT"], None, 0),
    (["DECK.DAT", "/R", "2000"], None, 0),
    (["DECK.DAT", "REPORT.TXT"], b"Error at line 47 in OSKA      Error number 3024", 255),
    (["/R", "0", "DECK.DAT", "REPORT.TXT"], b"Error in OSKA      Error number 3070", 255),
    (["/R", "DECK.DAT"], b"Error in OSKA      Error number 3070", 255),
    (["/R"], b"Error in OSKA      Error number 3070", 255),
    (["/R", "70000", "DECK.DAT"], b"Error in OSKA      Error number 3088", 255),
    (["/R70000"], b"Error in OSKA      Error number 3088", 255),
    (["/RAIN", "DECK.DAT"], b"Error in OSKA      Error number 3070", 255),
]
for argv, first, status in RECORD_LENGTH:
    suite.case("record length " + " ".join(argv), record_length_case, argv, first, status)


def record_length_creates_nothing_case(case):
    with_deck(case)
    result = case.run([oska, "/R", "0", "DECK.DAT", "REPORT.TXT"], env=ENV)
    case.expect_status(result, 255)
    case.expect_files("DECK.DAT")


suite.case("record length refused, nothing created", record_length_creates_nothing_case)


# ---- decks and names with LF line ends -----------------------------------------

def lf_hint(name):
    return (b"      The line holds an LF with no CR before it: a deck needs CR LF" + CRLF +
            b"      Convert it: sed -i 's/$/\\r/' " + name + CRLF)


NAMES_HINT = (b"      The line holds an LF with no CR before it: piped names need CR LF" +
              CRLF + b"      printf 'DECK\\r\\nREPORT\\r\\n' | oska, or name them: oska DECK REPORT" +
              CRLF)


def lf_case(case, deck, argv, names, number, hint):
    """A deck (or piped names) with LF line ends: the number and status
    stay; the report says that a CR is missing and how to add it; the
    conversion it shows makes the deck run."""
    with_deck(case, deck)
    result = case.run([oska] + argv, env=ENV, stdin=names)
    case.expect_status(result, 255)
    lines = result.stderr.split(CRLF)
    case.expect(len(lines) > 2 and lines[1].endswith(b"Error number %d" % number),
                "standard error: %r" % result.stderr[:200])
    case.expect(hint in result.stderr if hint else b"no CR before it" not in result.stderr,
                "standard error %r, want the hint %r" % (result.stderr, hint))
    if hint and b"sed -i" in hint:
        subprocess.run(["sed", "-i", "s/$/\\r/", case.path("DECK.DAT")], check=True)
        case.keep("DECK.DAT")
        again = case.run([oska] + argv, env=ENV, stdin=names)
        case.expect_status(again, 0)
        case.expect_no_stderr(again)


LF_DECK = DECK.replace(CRLF, b"\n")
#   name, deck, argv, piped names, number, hint (None: no hint)
LF_TABLE = [
    ("deck 3023, command line", LF_DECK, ["DECK.DAT", "REPORT.TXT"], b"", 3023,
     lf_hint(b"DECK.DAT")),
    ("deck 3023, dialogue", LF_DECK, [], NAMES, 3023, lf_hint(b"DECK.DAT")),
    ("deck 3024, command line", b"$ a comment card\n" * 80, ["DECK.DAT"], b"", 3024,
     lf_hint(b"DECK.DAT")),
    ("deck 3024, dialogue", b"$ a comment card\n" * 80, [], NAMES, 3024, lf_hint(b"DECK.DAT")),
    ("names piped with LF", DECK, [], b"DECK.DAT\nREPORT.TXT\n", 3023, NAMES_HINT),
    ("names with LF over the record length", DECK, [], b"DECK.DAT\n" * 200, 3024, NAMES_HINT),
    # Without a line feed it is not so: the message alone.
    ("no line end at all", b"$ a card\r\nEND", ["DECK.DAT"], b"", 3023, None),
    ("a line too long without LF", b"$" + b"x" * 1100 + CRLF, ["DECK.DAT"], b"", 3024, None),
    ("a name without its line end", DECK, [], b"DECK.DAT\r\nREPORT.TXT", 3023, None),
]
for name, deck, argv, names, number, hint in LF_TABLE:
    suite.case("LF: " + name, lf_case, deck, argv, names, number, hint)


def lf_quoted_case(case):
    """A deck name the shell would split is quoted in the conversion, and
    the conversion as shown works."""
    name = "my deck's.dat"
    case.write(name, LF_DECK)
    result = case.run([oska, name], env=ENV)
    case.expect_status(result, 255)
    want = b"      Convert it: sed -i 's/$/\\r/' 'my deck'\\''s.dat'" + CRLF
    case.expect(want in result.stderr, "standard error %r, want %r" % (result.stderr, want))
    command = result.stderr.split(b"Convert it: ")[-1].split(CRLF)[0]
    subprocess.run(["sh", "-c", command.decode()], cwd=case.dir, check=True)
    again = case.run([oska, name], env=ENV)
    case.expect_status(again, 0)


suite.case("LF: deck name quoted", lf_quoted_case)


# ---- the README: the first screen and the batch loop, true --------------------

def readme():
    return harness.read_file(os.path.join(source_dir, "README.md")).decode()


def first_screen_case(case):
    """The first screen (24 lines) holds the prerequisites as one command and
    the two commands, build-and-run and build-and-test; CI runs the same
    test command."""
    lines = readme().split("\n")[:24]
    commands = [line.strip() for line in lines if line.startswith("    ")]
    install = [c for c in commands if c.startswith("apt-get update && apt-get install -y ")]
    case.expect(len(install) == 1, "no one-line install among %r" % commands)
    # The one list of prerequisites, which CI installs from too.
    listed = [line for line in harness.read_file(os.path.join(source_dir, ".ci", "packages")).decode().split("\n")
              if line and not line.startswith("#")]
    for package in ("g++", "cmake", "make", "libgtest-dev", "libbenchmark-dev", "python3",
                    "groff-base", "man-db", "chromium", "clang"):
        case.expect(package in listed, ".ci/packages lacks " + package)
    case.expect(install and install[0].split()[6:] == listed,
                "the README's install is not .ci/packages: %r" % install[:1])
    run = [c for c in commands if "--target oska" in c and c.endswith("./build/oska OSKA.DAT")]
    case.expect(len(run) == 1, "no build-and-run command among %r" % commands)
    test = [c for c in commands if "ctest" in c]
    case.expect(len(test) == 1 and " -j" in test[0].split("ctest")[1],
                "no parallel build-and-test command among %r" % commands)
    ci = harness.read_file(os.path.join(source_dir, ".ci", "run")).decode()
    case.expect(test and test[0] in ci.split("\n"), "CI does not run %r" % test[:1])


suite.case("readme: first screen", first_screen_case)


def batch_loop_case(case):
    """The loop of "From a script", run as printed on a folder of decks: a
    line a run with e, b and d, and the status of each deck."""
    text = readme()
    section = text[text.index("### From a script"):]
    loop = section[section.index("```sh\n") + 6:]
    loop = loop[:loop.index("```")]
    os.mkdir(case.path("build"))
    os.symlink(oska, case.path("build", "oska"))
    os.mkdir(case.path("decks"))
    shutil.copy(os.path.join(source_dir, "OSKA.DAT"), case.path("decks", "A.DAT"))
    case.write("decks/B.DAT", b"RUN\r\nEND\r\n")
    case.write("decks/C.DAT", LF_DECK)
    result = case.run(["sh", "-c", loop], env=ENV)
    case.expect_status(result, 0)
    case.expect_bytes("stdout", result.stdout,
                      b"decks/A.DAT 0 0.563 21.4 3.8\n"
                      b"decks/A.DAT 0 0.750 40.0 10.0\n"
                      b"decks/B.DAT 1 - - -\n"
                      b"decks/C.DAT 255 - - -\n")


suite.case("readme: batch loop", batch_loop_case)

sys.exit(suite.finish())
