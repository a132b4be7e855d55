#!/usr/bin/env python3
"""Every run-time error number against its real causes, end to end.

    run.py OSKA SOURCE_DIR TABLES [CASE...]

The numbers come from the program's table of error numbers, as the build
writes it into TABLES (tables.tsv, made by oska_tables). Each number has
one or more causes below: the built program is run on that cause (its
command line, its typed names, its deck, its limits), and the error report
on standard error must begin with the expected first line and carry the
message line that the shipped message file (program/oska.msg) holds for the
number. A number of the table without a cause fails, unless it is one
that no input can reach; those are raised directly by the unit test
MessageTexts.CausesNoInputReaches.
"""
import fcntl
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

oska = os.path.realpath(sys.argv[1])
source_dir = sys.argv[2]
tables = sys.argv[3]
only = sys.argv[4:]

CRLF = b"\r\n"
NAMES = b"DECK.DAT\r\nREPORT.TXT\r\n"


def table_numbers():
    """The program's error numbers, in table order."""
    numbers = []
    for line in open(tables, encoding="ascii"):
        fields = line.rstrip("\n").split("\t")
        if fields[0] == "error":
            numbers.append(int(fields[1]))
    return numbers


def message_texts():
    texts = {}
    path = os.path.join(source_dir, "program/oska.msg")
    for line in open(path, encoding="ascii"):
        m = re.match(r"(-?\d+) +(.*)", line.rstrip("\r\n"))
        if m and int(m[1]) not in texts:
            texts[int(m[1])] = m[2]
    return texts


class Case:
    """One cause: what the program is given and how its report begins."""

    def __init__(self, number, label, first, names=NAMES, deck=None, args=(),
                 status=255, fsize=None, stdout=None, stdin=None, setup=None,
                 dialogue=None, as_user=False):
        self.number, self.label, self.first = number, label, first
        self.names, self.deck, self.args = names, deck, list(args)
        self.status, self.fsize, self.stdout = status, fsize, stdout
        self.stdin, self.setup, self.dialogue = stdin, setup, dialogue
        self.as_user = as_user


def at(stmt, unit):
    return "Error at line %d in %-8s" % (stmt, unit)


def in_unit(unit):
    return "Error in %-8s" % unit


EBD = b"EBD\r\nE=0.5\r\nB=10.0\r\nD=1.0\r\n"


def remove_deck_at_output_prompt(case, process):
    """Types the deck's name, removes the deck once the output prompt is
    shown, then types the report's name."""
    process.type(b"DECK.DAT\r\n")
    if not process.wait_for(b"Enter Output File"):
        case.fail("no output prompt")
    os.remove(case.path("DECK.DAT"))
    process.type(b"REPORT.TXT\r\n")


def size_of_full_report(deck):
    """The length of the report `deck` gives, final line end included."""
    setup = suite.setup()
    setup.write("DECK.DAT", deck)
    setup.run([oska], stdin=NAMES, stdout=os.devnull)
    return os.path.getsize(setup.path("REPORT.TXT"))


SMALL = b"$ a comment\r\nEND\r\n"

HELD = []  # descriptors of the locks held for the cases, kept until the end


def lock(name, how):
    """Another run's lock on NAME (LOCK_EX: a run writing it as its report,
    LOCK_SH: one reading it as its deck), held while the case runs."""
    def setup(work):
        fd = os.open(os.path.join(work, name), os.O_RDONLY | os.O_CREAT, 0o644)
        fcntl.flock(fd, how)
        HELD.append(fd)
    return setup

CASES = [
    # The console ends where a name is due.
    Case(-1, "no input at all", at(23, "PCOSKA"), names=b""),
    Case(-1, "no output name", at(29, "PCOSKA"), names=b"DECK.DAT\r\n", deck=SMALL),
    Case(-1, "Ctrl-Z typed as the name", at(23, "PCOSKA"), names=b"\x1a\r\n"),
    # Number fields.
    Case(2519, "a letter in e", at(68, "OSKA"), deck=b"E=1.2X\r\n"),
    Case(2519, "an exponent without digits", at(73, "OSKA"), deck=b"B=1.5E\r\n"),
    Case(2519, "a second point in a duration", at(91, "OSKA"),
         deck=b"T=1.2.3   I=1.0\r\n"),
    Case(2519, "a comma in the duration takes in I=", at(91, "OSKA"),
         deck=b"T=5,      I=1.0\r\n"),
    Case(2530, "a field ending in its sign", at(73, "OSKA"), deck=b"B=       -\r\n"),
    Case(2530, "a sign before a comma", at(78, "OSKA"), deck=b"D=  -,\r\n"),
    # Lines without their line end.
    Case(3023, "the deck's last line", at(47, "OSKA"), deck=b"$ a card\r\nEND"),
    Case(3023, "a deck of LF line ends", at(47, "OSKA"), deck=b"$ a card\nEND\n"),
    Case(3023, "a deck ending in a lone CR", at(47, "OSKA"), deck=b"$ a card\r"),
    Case(3023, "a piped name ended by LF", at(23, "PCOSKA"), names=b"DECK.DAT\n"),
    Case(3023, "a piped name without a line end", at(29, "PCOSKA"),
         names=b"DECK.DAT\r\nREPORT.TXT", deck=SMALL),
    # Lines over the record length.
    Case(3024, "a deck line of 1100 columns", at(47, "OSKA"), deck=b"$" + b"x" * 1099 + CRLF),
    Case(3024, "a typed name of 5000 characters", at(23, "PCOSKA"),
         names=b"N" * 5000 + CRLF),
    Case(3024, "a deck of LF line ends over 1024 bytes", at(47, "OSKA"),
         deck=b"$ a comment card\n" * 80),
    Case(3024, "a deck line over /R 100", at(47, "OSKA"), args=["/R", "100"],
         deck=b"$" + b"x" * 100 + CRLF),
    # Failed reads.
    Case(3087, "the console is a directory", at(23, "PCOSKA"), stdin="/"),
    Case(3087, "a deck the system cannot read", at(47, "OSKA"),
         names=b"/proc/self/mem\r\nREPORT.TXT\r\n", deck=SMALL),
    # Opening the deck and the report.
    Case(2015, "the deck removed at the output prompt", at(36, "PCOSKA"), deck=SMALL,
         dialogue=remove_deck_at_output_prompt),
    Case(3012, "a report that is a directory", at(39, "PCOSKA"),
         names=b"DECK.DAT\r\nSUB\r\n", deck=SMALL,
         setup=lambda work: os.mkdir(os.path.join(work, "SUB"))),
    Case(3012, "a report in a missing folder", at(39, "PCOSKA"),
         names=b"DECK.DAT\r\nNODIR/REPORT.TXT\r\n", deck=SMALL),
    Case(3012, "a deck the system refuses to open", at(47, "OSKA"), deck=SMALL,
         setup=lambda work: os.chmod(os.path.join(work, "DECK.DAT"), 0), as_user=True),
    Case(3012, "a report that is the open deck", at(37, "PCOSKA"),
         names=b"DECK.DAT\r\n/proc/self/fd/3\r\n", deck=SMALL),
    Case(3012, "a report that is the piped input", at(37, "PCOSKA"),
         names=b"DECK.DAT\r\n/dev/stdin\r\n", deck=SMALL),
    Case(3012, "a report name holding a NUL byte", at(39, "PCOSKA"),
         names=b"DECK.DAT\r\nA\x00B\r\n", deck=SMALL),
    Case(3014, "a report another run holds", at(37, "PCOSKA"), deck=SMALL, setup=lock("REPORT.TXT", fcntl.LOCK_EX)),
    Case(3014, "a report another run reads as its deck", at(37, "PCOSKA"), deck=SMALL,
         setup=lock("REPORT.TXT", fcntl.LOCK_SH)),
    Case(3014, "a deck another run writes as its report", at(36, "PCOSKA"), deck=SMALL,
         setup=lock("DECK.DAT", fcntl.LOCK_EX)),
    # Records that do not fit a short record length.
    Case(2532, "/R 5: the banner", at(21, "PCOSKA"), args=["/R", "5"], deck=SMALL),
    Case(2504, "/R 40: the banner", at(21, "PCOSKA"), args=["/R", "40"], deck=SMALL),
    Case(2504, "/R 70: the heading", at(39, "PCOSKA"), args=["/R", "70"], deck=SMALL),
    Case(2504, "/R 80: a card's copy", at(49, "OSKA"), args=["/R", "80"], deck=SMALL),
    # Failed writes.
    Case(3032, "the screen takes nothing", at(20, "PCOSKA"), deck=SMALL, stdout="/dev/full"),
    Case(3032, "the report takes nothing", at(39, "PCOSKA"), deck=SMALL, fsize=0),
    Case(3032, "the report's final line end", in_unit("OSKA"), deck=SMALL,
         fsize=lambda: size_of_full_report(SMALL) - 2),
    Case(3033, "the report takes a line end only", at(39, "PCOSKA"), deck=SMALL, fsize=2),
    # The command line.
    Case(3070, "/R 0", in_unit("OSKA"), args=["/R", "0"]),
    Case(3070, "/R abc", in_unit("OSKA"), args=["/R", "abc"]),
    Case(3070, "/R -5", in_unit("OSKA"), args=["/R", "-5"]),
    Case(3070, "/R alone", in_unit("OSKA"), args=["/R"]),
    Case(3088, "/R 70000", in_unit("OSKA"), args=["/R", "70000"]),
    Case(3088, "/R with 30 digits", in_unit("OSKA"), args=["/r" + "9" * 30]),
    # The power of the table: reported, and the program goes on.
    Case(1230, "tc + d negative", in_unit("F@EFF"), status=0,
         deck=EBD + b"D=-2.5\r\nRUN\r\nEND\r\n"),
    Case(1230, "tc + d zero, e negative", in_unit("F@EFF"), status=0,
         deck=b"EBD\r\nE=-0.5\r\nB=10.0\r\nD=-1.0\r\nRUN\r\nEND\r\n"),
    Case(1230, "e infinite", in_unit("F@EFF"), status=0,
         deck=b"EBD\r\nE=1E99\r\nB=10.0\r\nD=1.0\r\nRUN\r\nEND\r\n"),
]

# No deck, command line or typed name reaches these: the program's own
# layouts never misplace a value, and the fit gives its logarithm,
# exponential and rounding only arguments they serve.
NO_INPUT_REACHES = {2501, 2505, 2548, 1008, 1012, 1106}


ENV = {"PATH": "/usr/bin:/bin"}


def run_cause(case, cause, texts):
    """Runs one cause in the case's folder and checks its report."""
    if cause.deck is not None:
        case.write("DECK.DAT", cause.deck)
    if cause.setup:
        cause.setup(case.dir)
    fsize = cause.fsize() if callable(cause.fsize) else cause.fsize
    options = dict(env=ENV, fsize=fsize, as_user=cause.as_user)
    if cause.stdout:
        options["stdout"] = cause.stdout
    if cause.dialogue:
        process = case.start([oska] + cause.args, **options)
        cause.dialogue(case, process)
        result = process.wait()
    else:
        result = case.run([oska] + cause.args, stdin=cause.stdin or cause.names, **options)
    case.expect_status(result, cause.status)
    err = result.stderr
    lines = err.split(CRLF)
    want_first = "%s  Error number %d" % (cause.first, cause.number)
    if len(lines) < 3 or lines[0] != b"" or lines[1].decode("latin-1") != want_first:
        case.fail("report begins %r, want %r" % (err[:80], want_first))
    elif lines[2].decode("latin-1") != "      " + texts[cause.number]:
        case.fail("message line %r, want the text of %d" % (lines[2], cause.number))


def agree(case, numbers, texts):
    """The table, the message file and the causes agree on the numbers."""
    for n in numbers:
        if n not in texts:
            case.fail("%d has no text in the message file" % n)
        if n not in NO_INPUT_REACHES and not any(c.number == n for c in CASES):
            case.fail("%d has no cause here" % n)
    for n in sorted(set(texts) - set(numbers)):
        case.fail("the message file has %d, which the table lacks" % n)
    for c in CASES:
        if c.number not in numbers:
            case.fail("a cause of %d, which the table lacks" % c.number)


suite = harness.Suite("messages", only)
suite.find_user(oska)


def main():
    numbers = table_numbers()
    texts = message_texts()
    if not only:
        suite.case("table", agree, numbers, texts)
    for cause in CASES:
        suite.case("%d %s" % (cause.number, cause.label), run_cause, cause, texts,
                   aliases=(str(cause.number),))
    return suite.finish()


if __name__ == "__main__":
    sys.exit(main())
