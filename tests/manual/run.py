#!/usr/bin/env python3
"""The manual pages render without a warning, and oska.1 agrees with the
program: every deck-error line the program can write, and every exit
status it can end with, is in the page, and the page and the README list
the program's table of the system's variables that are never aliases.

    run.py SOURCE_DIR TABLES

The program's side comes from TABLES (tables.tsv, which the build makes
with oska_tables from the program's own tables).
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
tables = sys.argv[2]
tally = Tally()
report = tally.report


def table(kind):
    """The entries of one kind in the program's tables: their fields after
    the kind."""
    rows = []
    for line in open(tables, encoding="ascii"):
        fields = line.rstrip("\n").split("\t")
        if fields[0] == kind:
            rows.append(fields[1:])
    return rows


def deck_errors():
    """The joined texts of every deck-error record in the program's table."""
    return [text for _, text in table("deck-error")]


def exit_statuses():
    return sorted(int(status) for status, in table("exit"))


def page_text(page):
    """The page's source with the escapes of its plain text undone."""
    text = open(page).read()
    return text.replace("\\-", "-").replace("\\(lq", '"').replace("\\(rq", '"')


pages = sorted(glob.glob(os.path.join(source_dir, "program", "*.1")) +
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

manual = page_text(os.path.join(source_dir, "program", "oska.1"))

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
    return {name for name, in table("system-variable") + table("system-prefix")}


# The manual page and the README list the same names as the program's
# table: the page in the paragraph of its ENVIRONMENT section that says
# they are never aliases, the README in its tour's paragraph that says so.
faults = []
want = system_variables()
env = manual[manual.index(".SH ENVIRONMENT"):]
env = env[:env.index("\n.SH", 1)]
paragraph = next((p for p in re.split(r"\n\.(?:PP|TP)\n", env) if "never aliases" in p), "")
in_page = set(re.findall(r"(?<![\w.])([A-Z][A-Z_]*|_)(?![\w])", paragraph.split("They are", 1)[-1]))
readme = open(os.path.join(source_dir, "README.md"), encoding="utf-8").read()
paragraph = next((p for p in readme.split("\n\n") if "never aliases" in p), "")
in_readme = set(re.findall(r"`([A-Z][A-Z_]*|_)`", paragraph))
if len(want) < 30:
    faults.append("found only %d names in the program's table" % len(want))
for where, listed in (("oska.1", in_page), ("README.md", in_readme)):
    if listed != want:
        faults.append("%s lists %s more and %s fewer than the program" %
                      (where, sorted(listed - want), sorted(want - listed)))
report("the system's variables that are never aliases", faults)

sys.exit(tally.summary())
