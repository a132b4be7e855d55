#!/usr/bin/env python3
"""The README's sessions run as printed: for a session file, the README shows
the file whole, in a fenced block after a line naming it, then the block of
what it prints; this runs the file and compares both.

    check.py README FILE COMMAND...

runs COMMAND (the file's path is its last argument) from the folder of
README. Exit 0 when both agree, 1 with the difference, 77 when COMMAND's
first word is not on this machine.
"""

import difflib
import os
import re
import shutil
import subprocess
import sys


def main(readme, path, command):
    if shutil.which(command[0]) is None:
        print(f"skipped: {command[0]} is not installed")
        return 77
    root = os.path.dirname(os.path.abspath(readme))
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    rel = os.path.relpath(os.path.abspath(path), root)
    found = re.search(r"^`" + re.escape(rel) + r"`:\n\n```[a-z]*\n(.*?)```\n\nprints\n\n```\n(.*?)```\n",
                      text, re.S | re.M)
    if not found:
        print(f"the README shows no session `{rel}`: followed by its code and what it prints")
        return 1
    shown, output = found.groups()
    with open(path, encoding="utf-8") as f:
        code = f.read()
    failed = 0
    if shown != code:
        print(f"the README's {rel} is not the file's text:")
        sys.stdout.writelines(difflib.unified_diff(shown.splitlines(True), code.splitlines(True),
                                                   "README", rel))
        failed = 1
    done = subprocess.run(command + [os.path.abspath(path)], cwd=root, capture_output=True, text=True,
                          timeout=600)
    if done.returncode != 0:
        print(f"{rel} ended with status {done.returncode}:\n{done.stderr}")
        return 1
    if done.stdout != output:
        print(f"{rel} does not print what the README shows:")
        sys.stdout.writelines(difflib.unified_diff(output.splitlines(True), done.stdout.splitlines(True),
                                                   "README", "printed"))
        failed = 1
    return failed


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
