#!/usr/bin/env python3
"""The manual pages render without a warning, and oska.1 agrees with the
program: every deck-error line the program can write, and every exit
status it can end with, is in the page.

    run.py SOURCE_DIR
"""
import glob
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import Tally  # noqa: E402

source_dir = sys.argv[1]
tally = Tally()
report = tally.report


def deck_errors():
    """The joined texts of every DeckError call of the program."""
    texts = []
    for path in sorted(glob.glob(os.path.join(source_dir, "oska", "*.cc"))):
        if path.endswith(("_test.cc", "_bench.cc")):
            continue
        code = open(path).read()
        for call in re.findall(r"DeckError\(\w+,\s*\{(.*?)\}\)", code, re.S):
            texts.append("".join(re.findall(r'"((?:[^"\\]|\\.)*)"', call)))
    return texts


def exit_statuses():
    code = open(os.path.join(source_dir, "runtime/runtime.h")).read()
    return sorted(int(v) for v in re.findall(r"constexpr int kExit\w+ = (\d+);", code))


def page_text(page):
    """The page's source with the escapes of its plain text undone."""
    text = open(page).read()
    return text.replace("\\-", "-").replace("\\(lq", '"').replace("\\(rq", '"')


pages = sorted(glob.glob(os.path.join(source_dir, "oska", "*.1")) +
               glob.glob(os.path.join(source_dir, "*", "*.1")))
pages = sorted(set(pages))
if shutil.which("groff") is None:
    tally.skip("renders", "no groff here")
else:
    for page in pages:
        run = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, text=True)
        faults = []
        if run.returncode != 0 or run.stdout or run.stderr:
            faults.append("groff -man -ww -z: status %d, %s" % (run.returncode,
                                                               (run.stdout + run.stderr).strip()))
        report("renders " + os.path.relpath(page, source_dir), faults)

manual = page_text(os.path.join(source_dir, "oska", "oska.1"))

faults = []
errors = deck_errors()
if len(errors) < 5:
    faults.append("found only %d deck errors in the program" % len(errors))
for text in errors:
    if '.B "%s"' % text not in manual:
        faults.append("the page lacks %r" % text)
report("every deck error", faults)

faults = []
section = manual[manual.index(".SH EXIT STATUS"):]
section = section[:section.index("\n.SH", 1)]
listed = sorted(int(v) for v in re.findall(r"^\.B (\d+)$", section, re.M))
if listed != exit_statuses():
    faults.append("EXIT STATUS lists %s, the program has %s" % (listed, exit_statuses()))
report("exit statuses", faults)

sys.exit(tally.summary())
