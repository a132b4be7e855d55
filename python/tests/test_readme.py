"""The README's example of the module prints what the README shows."""

import os
import re
import subprocess
import sys

import pytest

SOURCE = os.environ.get("OSKA_SOURCE_DIR", "")


def test_readme_example():
    pytest.importorskip("pandas")
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = readme[readme.index("## From Python"):]
    found = re.search(r"```python\n(.*?)```\n\n```\n(.*?)```", section, re.S)
    assert found, "the README's Python example and its output"
    code, output = found.groups()
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout == output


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
