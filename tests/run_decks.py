#!/usr/bin/env python3
"""Runs the built program on every deck fixture and compares bytes.

    run_decks.py OSKA DECKS [CASE...]

The program is driven as a user drives it: the deck is copied to DECK.DAT,
the dialogue is answered with DECK.DAT and REPORT.TXT, and the report file
is compared with the run date and time masked. A fixture is a directory:
  deck             the card deck
  args             optional command-line arguments (one line, split on blanks)
  expected.report  the exact bytes of the report file
  expected.stderr  optional; empty when absent
  expected.status  optional; 0 when absent
With OSKA_BLESS=1 the expected files are written from the run instead
(check every changed byte before committing them); nothing is compared.
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

oska = os.path.realpath(sys.argv[1])
decks = sys.argv[2]
bless = os.environ.get("OSKA_BLESS") == "1"


def deck_case(case, fixture):
    def fixture_file(name, default=None):
        return harness.read_file(os.path.join(fixture, name), default)

    args = fixture_file("args", b"").decode().split()
    deck = fixture_file("deck")
    case.write("DECK.DAT", deck)
    case.keep("DECK.DAT")
    result = case.run([oska] + args, stdin=b"DECK.DAT\r\nREPORT.TXT\r\n")
    report = harness.mask_run_date(case.read("REPORT.TXT"))
    if bless:
        def put(name, data, needed):
            path = os.path.join(fixture, name)
            if needed:
                with open(path, "wb") as f:
                    f.write(data)
            elif os.path.exists(path):
                os.remove(path)
        put("expected.report", report, True)
        put("expected.stderr", result.stderr, result.stderr != b"")
        put("expected.status", b"%d\n" % result.status, result.status != 0)
        case.skip("blessed: the expected files were written from this run")
    case.expect_bytes("report", report, fixture_file("expected.report"))
    case.expect_bytes("stderr", result.stderr, fixture_file("expected.stderr", b""))
    case.expect_status(result, int(fixture_file("expected.status", b"0")))


suite = harness.Suite("decks", sys.argv[3:])
for name in sorted(os.listdir(decks)):
    fixture = os.path.join(decks, name)
    if os.path.isdir(fixture):
        suite.case(name, deck_case, fixture)
sys.exit(suite.finish())
