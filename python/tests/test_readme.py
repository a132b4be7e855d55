"""The README's example of the module prints what the README shows."""

import os
import re
import subprocess
import sys

import pytest

SOURCE = os.environ.get("OSKA_SOURCE_DIR", "")


def test_readme_example():
    # The README shows python/examples/stations.py whole and what it prints;
    # the file run as the README runs it prints that.
    pytest.importorskip("pandas")
    check = os.path.join(SOURCE, "tests", "sessions", "check.py")
    done = subprocess.run([sys.executable, check, os.path.join(SOURCE, "README.md"),
                           os.path.join(SOURCE, "python", "examples", "stations.py"), sys.executable],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr


def test_readme_one_line():
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = readme[readme.index("## From Python"):]
    found = re.search(r'    PYTHONPATH=build/python /usr/bin/python3 -c "([^"]*)"\n.*?the first prints `([^`]*)`',
                      section, re.S)
    assert found, "the README's one line of the module and what it prints"
    code, output = found.groups()
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout == output + "\n"
