"""The harness shared by the end-to-end case scripts written in Python, in
the words of tests/cases.sh: which cases run, how a case passes, fails or is
skipped, and the tally at the end.

    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
    from cases import Tally
"""


class Tally:
    def __init__(self, only=()):
        self.only = list(only)  # the case names asked for, none for all
        self.passed = self.failed = self.skipped = 0

    def selected(self, *names):
        """True when one of the names is among the cases asked for."""
        return not self.only or any(n in self.only for n in names)

    def report(self, name, faults):
        """Prints and counts case `name`: passed when `faults` is empty."""
        if faults:
            print("FAIL %s:\n    %s" % (name, "\n    ".join(faults)))
            self.failed += 1
            return False
        print("ok   %s" % name)
        self.passed += 1
        return True

    def skip(self, name, why):
        print("skip %s: %s" % (name, why))
        self.skipped += 1

    def summary(self):
        """Prints the tally; returns the exit status of the script."""
        print("%d passed, %d failed, %d skipped" % (self.passed, self.failed, self.skipped))
        return 1 if self.failed else 0
