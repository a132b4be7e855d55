#!/usr/bin/env python3
"""`oska --help` and `oska --version`, and the command lines that only look
like them: an informative option wherever it stands, an unknown option
refused, a name run as a deck, and no argument but /R the dialogue.

    run.py OSKA [CASE...]

Each case runs the program with empty standard input, from an empty folder.
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

oska = os.path.realpath(sys.argv[1])
suite = harness.Suite("help", sys.argv[2:])


def run(case, *args, **options):
    return case.run([oska] + list(args), stdin=os.devnull, **options)


def help_text(case):
    result = run(case, "--help")
    case.expect_status(result, 0)
    case.expect_no_stderr(result)
    text = result.stdout
    case.expect(re.search(rb"^Usage: oska \[/R n\] DECK \[REPORT\]$", text, re.M), "no usage line")
    # The text names each exit status, the dialogue's prompts and the option.
    for want in ["Enter Input File Name", "Enter Output File or Device", "/R n", "CR LF",
                 "Manual: ", "Sample deck", "0 done", "1 deck refused", "252 ", "254 ", "255 "]:
        case.expect(want.encode() in text, "help does not mention %r" % want)
    case.expect(not re.search(rb"[\r\x80-\xff]", text), "help holds CR or bytes above 127")
    width = max((len(line) for line in text.split(b"\n")), default=0)
    case.expect(width <= 79, "a help line is %d characters wide" % width)
    case.expect_files()


def version(case):
    """The version agrees with the one the banner shows."""
    result = run(case, "--version")
    case.expect_status(result, 0)
    case.expect_bytes("version", result.stdout, b"oska 1.00\n")
    case.expect_no_stderr(result)
    banner = run(case)
    case.expect(b"Version: 1.00" in banner.stdout, "the banner shows no Version: 1.00")


# A standard output that takes nothing (a full device, a pipe nobody
# reads): the text is not delivered, and the status says so, 255 as for
# any write that fails; never the end by a signal.
def full_output(case, arg):
    result = run(case, arg, stdout="/dev/full")
    case.expect_status(result, 255)


def closed_pipe(case, arg):
    result = run(case, arg, stdout=harness.CLOSED_PIPE)
    case.expect_status(result, 255)
    case.expect_no_stderr(result)


# The first informative option wins wherever it stands, -h as --help; an
# argument that only looks like one is refused (one line, exit 2, nothing
# else); a plain word is a deck's name; no argument but /R starts the
# dialogue (the screen is cleared, the banner and the first prompt appear)
# and the empty input ends it with error -1 of the read, exit 255.
INFO_CASES = [
    # arguments          outcome     the refusal's line
    ("--help x",         "usage",    None),
    ("--version --help", "version",  None),
    ("-h",               "usage",    None),
    ("/R 100 --help",    "usage",    None),
    ("DECK.DAT --help",  "usage",    None),
    ("--HELP",           "refused",  "oska: --HELP: unknown option (see oska --help)"),
    ("--help=1",         "refused",  "oska: --help=1: unknown option (see oska --help)"),
    ("-x --help",        "refused",  "oska: -x: unknown option (see oska --help)"),
    ("help",             "refused",  "oska: help: no such file"),
    ("-",                "refused",  "oska: -: the deck is read from a file, not from standard input (see oska --help)"),
    ("/R 100",           "dialogue", None),
]


def info(case, args, outcome, line):
    result = run(case, *args.split())
    if outcome == "usage":
        case.expect_status(result, 0)
        case.expect(result.stdout.startswith(b"Usage: oska "), "no usage text: %r" % result.stdout[:80])
        case.expect_no_stderr(result)
    elif outcome == "version":
        case.expect_status(result, 0)
        case.expect_bytes("version", result.stdout, b"oska 1.00\n")
    elif outcome == "refused":
        case.expect_status(result, 2)
        case.expect(result.stdout == b"", "standard output: %r" % result.stdout[:80])
        case.expect_bytes("standard error", result.stderr, line.encode() + b"\n")
    else:
        case.expect_status(result, 255)
        case.expect(result.stdout.startswith(harness.CRLF * 16), "the screen was not cleared")
        case.expect(b"Enter Input File Name" in result.stdout, "no input prompt")
        case.expect(b"Usage:" not in result.stdout, "usage text printed")
        case.expect(b"Error number -1" in result.stderr, "stderr: %r" % result.stderr[:200])


suite.case("help", help_text)
suite.case("version", version)
for arg in ("--help", "--version"):
    suite.case("full-output" + arg, full_output, arg)
    suite.case("closed-pipe" + arg, closed_pipe, arg)
for args, *row in INFO_CASES:
    suite.case("info: " + args, info, args, *row)
sys.exit(suite.finish())
