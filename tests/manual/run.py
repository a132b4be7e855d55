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
    """The joined texts of every deck-error record in the program's table."""
    code = open(os.path.join(source_dir, "format", "deck_errors.cc")).read()
    texts = []
    for body in re.findall(r"constexpr Texts<\d+> \w+\(\s*\{(.*?)\}\);", code, re.S):
        texts.append("".join(re.findall(r'"((?:[^"\\]|\\.)*)"', body)))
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


def system_variables():
    """The names and prefixes of the program's table of the system's own
    variables, which never stand for a typed name."""
    code = open(os.path.join(source_dir, "oska", "dialogue.cc")).read()
    names = set()
    for table in ("kSystemVariables", "kSystemPrefixes"):
        body = re.search(table + r"\[\] = \{(.*?)\};", code, re.S).group(1)
        names |= set(re.findall(r'"([^"]*)"', body))
    return names


# The README and the manual page list the same names as the program's
# table: the README in the paragraph that says they are never aliases, the
# page in the paragraph of its ENVIRONMENT section that says so.
faults = []
want = system_variables()
readme = open(os.path.join(source_dir, "README.md")).read()
paragraph = next((p for p in readme.split("\n\n") if "never aliases" in p), "")
in_readme = set(re.findall(r"`([A-Z_]+)`", paragraph))
env = manual[manual.index(".SH ENVIRONMENT"):]
env = env[:env.index("\n.SH", 1)]
paragraph = next((p for p in re.split(r"\n\.(?:PP|TP)\n", env) if "never aliases" in p), "")
in_page = set(re.findall(r"(?<![\w.])([A-Z][A-Z_]*|_)(?![\w])", paragraph.split("They are", 1)[-1]))
if len(want) < 30:
    faults.append("found only %d names in the program's table" % len(want))
for where, listed in (("README", in_readme), ("oska.1", in_page)):
    if listed != want:
        faults.append("%s lists %s more and %s fewer than the program" %
                      (where, sorted(listed - want), sorted(want - listed)))
report("the system's variables that are never aliases", faults)

sys.exit(tally.summary())
