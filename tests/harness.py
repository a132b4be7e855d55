"""The harness of the end-to-end cases: which cases run, a fresh folder for
each, the built programs run with the standard input, command line,
environment and descriptors a case gives them, their bytes compared (the
run date of the report heading masked), the files that must survive held
to their fingerprints, cases skipped with the reason, and the tally whose
exit status CTest reads (77: every case asked for was skipped).

A suite is a script that builds its cases from tables:

    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    import harness

    suite = harness.Suite("label", only)        # only: the case names asked for
    for name, deck, want in TABLE:
        suite.case(name, check, deck, want)      # check(case, deck, want)
    sys.exit(suite.finish())

A case function gets a Case: its folder `case.dir` (mode 777, so that
another user may work in it), `case.run(...)` and `case.start(...)` for the
programs, `case.fail(...)` and the `expect_*` checks for what is wrong,
`case.skip(why)` when it cannot run here. A case passes when it ends with
no fault. Python 3's standard library only.
"""
import hashlib
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import traceback

CR, LF, CRLF = b"\r", b"\n", b"\r\n"
SKIPPED = 77  # the exit status CTest counts as skipped (SKIP_RETURN_CODE)
# As the standard output of Case.run: a pipe whose reading end is already
# closed.
CLOSED_PIPE = object()

# The run date and time of the report heading as masked: runs at different
# moments compare.
RUN_STAMP = b"RUN DATE: MM/DD/YYYY       TIME: HH:MM:SS.hh"

# The whole report of a deck whose first card cannot be read: the heading
# (its line control and 71 columns), three empty records and the final
# line end.
HEADING = b"\r\nOSKA - Version: 1.00  " + RUN_STAMP + b"     " + CRLF * 4


# The dialogue's banner as a terminal shows it (the program writes it in
# code page 437): its lines without their line control.
BANNER_LINES = [
    "╔══════════════════════════════════╦══════════════════════════╗ ",
    "║             O S K A              ║      Version: 1.00       ║ ",
    "║  Rainfall Intensity - Duration   ║                          ║ ",
    "║            Equations             ║                          ║ ",
    "║                                  ║ Ridgeline Hydro Software ║ ",
    "║  This program calculates the     ║     410 Culvert Lane     ║ ",
    "║  e, b, d coefficients for        ║         Suite 12         ║ ",
    "║  use in the DOVANE computer      ║   Millbrook, OR 97000    ║ ",
    "║  program. See OSKA.DAT for       ║                          ║ ",
    "║  input format specifications.    ║      (555) 014-2290      ║ ",
    "╚══════════════════════════════════╩══════════════════════════╝ ",
]


def error_line(unit, number, stmt=None):
    """The first line of a run-time error report, the line control before
    it included: statement STMT (None: an error outside input and output)
    of UNIT failed with error NUMBER."""
    if stmt is None:
        return b"\r\nError in %-8s  Error number %d\r\n" % (unit.encode(), number)
    return b"\r\nError at line %d in %-8s  Error number %d\r\n" % (stmt, unit.encode(), number)

# ---- decks that several suites feed the program -----------------------------


def comment_cards(n):
    """N comment cards and an end card (5,000 make a report of some 400 kB,
    far more than a pipe holds)."""
    return b"".join(b"$ comment card %d\r\n" % k for k in range(1, n + 1)) + b"END\r\n"


def write_ebd_deck(path, blocks, comments, card=None):
    """Writes to `path` BLOCKS blocks of an EBD run (CARD, when given, before
    its RUN card) and COMMENTS comment cards each, then the end card; in
    pieces, since such a deck may be large."""
    with open(path, "wb") as f:
        for k in range(blocks):
            block = [b"EBD\r\nE=0.75\r\nB=%d\r\nD=10\r\n" % (30 + k % 50)]
            if card is not None:
                block.append(card + CRLF)
            block.append(b"RUN\r\n")
            block.extend(b"$ block %d card %d\r\n" % (k, j) for j in range(comments))
            f.write(b"".join(block))
        f.write(b"END\r\n")


def write_long_deck(path):
    """200,000 cards, blocks of an EBD run and 95 comment cards; some 20 MB
    of report, written over a second or more."""
    write_ebd_deck(path, 2000, 95)


def message_text(messages, number):
    """The text of error NUMBER in the message file `messages` (bytes of
    the file), or b"" when it has none."""
    for line in messages.split(b"\n"):
        head, _, text = line.partition(b" ")
        if head == str(number).encode():
            return text.strip(b" \r")
    return b""


# ---- bytes ----------------------------------------------------------------


def mask_run_date(data):
    """`data` with the digits of the first run date and time shown as in
    RUN_STAMP. A heading cut short is masked as far as it goes, so a report
    cut short still compares with the beginning of a whole one."""
    at = data.find(b"RUN DATE: ")
    if at < 0:
        return data
    out = bytearray(data)
    for k in range(min(len(RUN_STAMP), len(data) - at)):
        if 0x30 <= out[at + k] <= 0x39:
            out[at + k] = RUN_STAMP[k]
    return bytes(out)


def first_difference(got, want, width=40):
    """Where `got` first differs from `want`, with the bytes around it."""
    n = 0
    limit = min(len(got), len(want))
    while n < limit and got[n] == want[n]:
        n += 1
    if n == len(got) == len(want):
        return "same"
    start = max(0, n - width // 2)
    return "first difference at byte %d of %d (want %d):\n      got:  %r\n      want: %r" % (
        n, len(got), len(want), got[start:n + width], want[start:n + width])


def read_file(path, default=None):
    """The bytes of `path`; `default` when it cannot be read (None: raise)."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        if default is None:
            raise
        return default


# How long a case waits for what another process must do (write a prompt,
# take a lock, reach a size, stop): generous, since the suites run side by
# side on a loaded machine; waiting ends as soon as it happens, so only a
# case that fails waits this long.
PATIENCE = 60


def wait_until(ready, seconds=PATIENCE, pause=0.01):
    """True once `ready()` is true, within `seconds` (polled)."""
    deadline = time.monotonic() + seconds
    while True:
        if ready():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(pause)


def wait_for(path, text, seconds=PATIENCE):
    """True once the file `path` holds `text` (bytes), within `seconds`."""
    return wait_until(lambda: text in read_file(path, b""), seconds, 0.02)


def wait_for_size(path, size, seconds=PATIENCE):
    """True once the file `path` holds more than `size` bytes, within
    `seconds`."""
    def big_enough():
        try:
            return os.path.getsize(path) > size
        except OSError:
            return False
    return wait_until(big_enough, seconds)


def process_state(pid):
    """The state letter of process `pid` (/proc/PID/stat: R running, S
    sleeping, T stopped, Z ended, ...); None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat_line = f.read()
    except OSError:
        return None
    # The name, in parentheses, may hold anything: the state follows the
    # last closing parenthesis.
    return stat_line[stat_line.rfind(b")") + 2:][:1].decode()


def fingerprint(path):
    """The bytes, size and modification time of a file, as one value (read
    in pieces: a kept file may be large)."""
    st = os.stat(path)
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            digest.update(piece)
    return (digest.hexdigest(), st.st_size, st.st_mtime_ns)


def records(path, separator=CRLF):
    """The records of the file `path` split at `separator`, read in pieces
    (the last, after the last separator, included)."""
    rest = b""
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            parts = (rest + piece).split(separator)
            rest = parts.pop()
            yield from parts
    yield rest


def lines(path, separator=CRLF):
    """The lines of the file `path`, each ended by `separator` (a last line
    without it included), read in pieces."""
    for record in records(path, separator):
        if record:
            yield record


def tree_state(root):
    """Every entry under the folder `root`, sorted, with its type, the
    target of a symbolic link and the digest of a regular file's bytes: two
    states compare equal only when nothing under `root` changed. Walked
    through descriptors, so paths longer than the system takes are seen."""
    found = []
    for here, dirs, files, fd in os.fwalk(root):
        rel = os.path.relpath(here, root)
        for name in dirs + files:
            path = os.path.normpath(os.path.join(rel, name))
            st = os.stat(name, dir_fd=fd, follow_symlinks=False)
            if stat.S_ISLNK(st.st_mode):
                found.append((path, "link", os.readlink(name, dir_fd=fd)))
            elif stat.S_ISREG(st.st_mode):
                digest = hashlib.sha256()
                with os.fdopen(os.open(name, os.O_RDONLY, dir_fd=fd), "rb") as f:
                    for piece in iter(lambda: f.read(1 << 20), b""):
                        digest.update(piece)
                found.append((path, "file", digest.hexdigest()))
            else:
                found.append((path, stat.filemode(st.st_mode)[0], ""))
    return sorted(found)


def tree_changes(before, after):
    """What differs between two tree_state()s, briefly."""
    return sorted(set(before) ^ set(after))[:6]


class Skip(Exception):
    """Raised by a case that cannot run here; its text says why."""


class Tally:
    """Which cases run, how each passed, failed or was skipped, and the
    tally at the end."""

    def __init__(self, only=()):
        self.only = list(only)  # the case names asked for, none for all
        self.passed = self.failed = self.skipped = 0

    def selected(self, *names):
        """True when one of the names is among the cases asked for."""
        return not self.only or any(n in self.only for n in names)

    def report(self, name, faults):
        """Prints and counts case `name`: passed when `faults` is empty."""
        if faults:
            print("FAIL %s:\n    %s" % (name, "\n    ".join(faults)), flush=True)
            self.failed += 1
            return False
        print("ok   %s" % name, flush=True)
        self.passed += 1
        return True

    def skip(self, name, why):
        print("skip %s: %s" % (name, why), flush=True)
        self.skipped += 1

    def summary(self):
        """Prints the tally; returns the exit status of the script: 1 when a
        case failed, SKIPPED when every case was skipped, else 0."""
        print("%d passed, %d failed, %d skipped" % (self.passed, self.failed, self.skipped))
        if self.failed:
            return 1
        if self.skipped and not self.passed:
            return SKIPPED
        return 0


class Result:
    """How a run ended: `status` (the exit status, or minus the signal that
    ended it; None when it was stopped for taking too long), and the bytes
    of `stdout` and `stderr` that went to the harness."""

    def __init__(self, status, stdout=b"", stderr=b""):
        self.status, self.stdout, self.stderr = status, stdout, stderr


def _child_setup(closed, nonblocking, fsize, ignored, extra):
    """What the child does between fork and exec: the signals at their
    defaults (or ignored, as asked), the file size limit, the descriptors
    closed or made non-blocking."""
    import fcntl

    def setup():
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            signal.signal(sig, signal.SIG_IGN if sig in ignored else signal.SIG_DFL)
        if fsize is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))
        for fd in nonblocking:
            fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)
        for fd in closed:
            os.close(fd)
        if extra:
            extra()
    return setup


class Process:
    """A program started in the background (Case.start): its console and
    standard error go to files of the case, its standard input is a pipe
    the case types into (unless given)."""

    def __init__(self, case, popen, stdout_path, stderr_path, timeout):
        self.case, self.popen, self.pid = case, popen, popen.pid
        self.stdout_path, self.stderr_path = stdout_path, stderr_path
        self.timeout = timeout
        self.started = time.time()

    def type(self, data):
        """Writes `data` to the program's standard input (a program that no
        longer reads it is no fault of the harness)."""
        try:
            self.popen.stdin.write(data)
            self.popen.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    def close_input(self):
        if self.popen.stdin:
            try:
                self.popen.stdin.close()
            except BrokenPipeError:
                pass

    def wait_for(self, text, seconds=PATIENCE):
        """True once the console holds `text`."""
        return wait_for(self.stdout_path, text, seconds)

    def signal(self, sig):
        try:
            os.kill(self.pid, sig)
        except ProcessLookupError:
            pass

    def state(self):
        """Its state letter (process_state); None once it is reaped."""
        return process_state(self.pid)

    def wait_state(self, states, seconds=PATIENCE):
        """True once its state is one of `states` (letters), within
        `seconds`; a fault of the case when it is not."""
        if wait_until(lambda: self.state() in states, seconds):
            return True
        self.case.fail("pid %d still in state %s after %d s, want one of %s"
                       % (self.pid, self.state(), seconds, states))
        return False

    def stop(self):
        """Stops it (SIGSTOP) and returns once it is stopped: a signal is
        delivered when the process is next scheduled, so without the wait it
        may go on writing for a while."""
        self.signal(signal.SIGSTOP)
        return self.wait_state("T")

    def running(self):
        return self.popen.poll() is None

    def wait(self, seconds=None):
        """The Result once the program has ended; a program still running
        after `seconds` (by default what is left of its timeout) is killed
        and fails the case."""
        self.close_input()
        if seconds is None:
            seconds = max(0.1, self.started + self.timeout - time.time())
        try:
            status = self.popen.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.popen.kill()
            self.popen.wait()
            self.case.fail("still running after %.0f s; killed" % (time.time() - self.started))
            status = None
        stdout = read_file(self.stdout_path, b"") if self.stdout_path else b""
        stderr = read_file(self.stderr_path, b"") if self.stderr_path else b""
        return Result(status, stdout, stderr)


class Case:
    """One case: its folder, its faults, the files it keeps, the programs
    it started."""

    def __init__(self, suite, name):
        self.suite, self.name = suite, name
        folder = name.replace("/", "_")
        self.dir = os.path.join(suite.root, folder)
        k = 1
        while os.path.lexists(self.dir) or os.path.lexists(self.dir + ".out"):
            k += 1
            self.dir = os.path.join(suite.root, "%s.%d" % (folder, k))
        self.out = self.dir + ".out"  # results the case keeps for itself
        os.makedirs(self.dir)
        os.makedirs(self.out)
        os.chmod(self.dir, 0o777)
        self.faults = []
        self.kept = {}  # path -> fingerprint taken when kept
        self.processes = []

    # ---- outcome --------------------------------------------------------

    def fail(self, text):
        self.faults.append(text)

    def note(self, text):
        """A figure the case shows in the log (it decides nothing)."""
        print("     " + text, flush=True)

    def skip(self, why):
        raise Skip(why)

    def expect(self, condition, text):
        """A fault `text` unless `condition`; returns `condition`."""
        if not condition:
            self.fail(text)
        return bool(condition)

    # ---- files ----------------------------------------------------------

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write(self, name, data, mode=None):
        """Writes `data` (bytes) as file `name` of the case's folder."""
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(path, mode)
        return path

    def read(self, name, default=b""):
        """The bytes of file `name` of the case's folder (`default` when
        there is none)."""
        return read_file(self.path(name), default)

    def keep(self, *names):
        """These files must be as they are now (bytes, size, modification
        time) when the case ends."""
        for name in names:
            path = self.path(name)
            try:
                self.kept[path] = fingerprint(path)
            except OSError as e:
                self.fail("cannot take the fingerprint of %s: %s" % (name, e))

    def moved(self, old, new):
        """The case renamed a kept file (a rename keeps bytes and time)."""
        self.kept[self.path(new)] = self.kept.pop(self.path(old))

    def check_kept(self):
        for path, before in self.kept.items():
            try:
                now = fingerprint(path)
            except OSError as e:
                now = str(e)
            if now != before:
                self.fail("%s was changed" % os.path.relpath(path, self.dir))

    def files(self, where=""):
        """The names in the case's folder (or its subfolder `where`)."""
        return sorted(os.listdir(self.path(where)))

    def expect_files(self, *names, where=""):
        """Exactly these names are in the case's folder (or `where`)."""
        got, want = self.files(where), sorted(n for n in names if n)
        self.expect(got == want, "files %s, want %s" % (got, want))

    # ---- comparisons ----------------------------------------------------

    def expect_bytes(self, label, got, want):
        """`got` and `want` are the same bytes; else the first difference."""
        if got != want:
            self.fail("%s differs: %s" % (label, first_difference(got, want)))
            return False
        return True

    def expect_status(self, result, want):
        self.expect(result.status == want, "exit status %s, want %s" % (result.status, want))

    def expect_no_stderr(self, result):
        self.expect(result.stderr == b"", "standard error: %r" % result.stderr[:300])

    def expect_report(self, label, data, want):
        """`data` is the report `want`, run dates masked in both."""
        return self.expect_bytes(label, mask_run_date(data), mask_run_date(want))

    def expect_prefix(self, label, data, whole):
        """`data` is the beginning of `whole`, run dates masked."""
        got, ref = mask_run_date(data), mask_run_date(whole)
        return self.expect(len(got) <= len(ref) and ref.startswith(got),
                           "%s is not the beginning of the whole report: %s" % (
                               label, first_difference(got, ref[:len(got)])))

    # ---- peak memory ----------------------------------------------------

    def timed(self, label="time"):
        """A command prefix that measures the run (/usr/bin/time -v); its
        figures go to the case's results as `label`."""
        return ["/usr/bin/time", "-v", "-o", os.path.join(self.out, label)]

    def peak_memory(self, label="time"):
        """The peak resident size in kB and the elapsed time of the run
        measured through timed(label); None when there are no figures."""
        text = read_file(os.path.join(self.out, label), b"").decode(errors="replace")
        rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
        took = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", text)
        if not rss:
            self.fail("no memory figures: %r" % text[:200])
            return None
        return int(rss[1]), took[1] if took else "?"

    # ---- running programs -----------------------------------------------

    def _command(self, argv, as_user, prefix):
        command = list(prefix) + [str(a) for a in argv]
        if as_user:
            if self.suite.no_user:
                self.skip(self.suite.no_user)
            command = self.suite.as_user + command
        return command

    def _environment(self, env):
        return None if env is None else {str(k): str(v) for k, v in env.items()}

    def run(self, argv, stdin=b"", env=None, cwd=None, stdout=None, timeout=20,
            as_user=False, prefix=(), closed=(), nonblocking=(), fsize=None,
            ignored=(), setup=None):
        """Runs `argv` to its end and returns its Result.
          stdin        bytes (through a pipe, closed after them), a path or
                       a descriptor to read from
          env          the whole environment (None: the harness's own)
          cwd          where it runs (default: the case's folder)
          stdout       None: collected into the Result; else a path or a
                       descriptor it writes to, or CLOSED_PIPE
          timeout      seconds before it is killed and the case fails
          as_user      run as the other user (the case is skipped when
                       there is none)
          prefix       a command before the program (prlimit, time, ...)
          closed       descriptors closed when it starts (1, 2)
          nonblocking  descriptors made non-blocking when it starts
          fsize        its file size limit, in bytes
          ignored      signals it starts with ignored
          setup        a function run in the child just before exec
        Standard error always comes back through a pipe, so a file size
        limit does not reach it."""
        command = self._command(argv, as_user, prefix)
        opened = []

        def source(target, mode):
            if isinstance(target, str):
                fd = os.open(target, mode)
                opened.append(fd)
                return fd
            return target

        stdin_fd = subprocess.PIPE if isinstance(stdin, bytes) else source(stdin, os.O_RDONLY)
        if stdout is CLOSED_PIPE:
            read_end, stdout_fd = os.pipe()
            os.close(read_end)
            opened.append(stdout_fd)
        else:
            stdout_fd = subprocess.PIPE if stdout is None else source(
                stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        try:
            popen = subprocess.Popen(
                command, cwd=cwd or self.dir, env=self._environment(env), stdin=stdin_fd,
                stdout=stdout_fd, stderr=subprocess.PIPE,
                preexec_fn=_child_setup(closed, nonblocking, fsize, ignored, setup))
        finally:
            for fd in opened:
                os.close(fd)
        try:
            out, err = popen.communicate(stdin if isinstance(stdin, bytes) else None,
                                         timeout=timeout)
            status = popen.returncode
        except subprocess.TimeoutExpired:
            popen.kill()
            out, err = popen.communicate()
            self.fail("%s still running after %g s; killed" % (os.path.basename(command[0]), timeout))
            status = None
        return Result(status, out or b"", err or b"")

    def start(self, argv, stdin=None, env=None, cwd=None, stdout=None, stderr=None,
              timeout=20, as_user=False, prefix=(), closed=(), nonblocking=(), fsize=None,
              ignored=(), setup=None):
        """Starts `argv` in the background and returns its Process. Its
        standard input is a pipe to type into (or the path or descriptor
        given), its console goes to `stdout` (default: the file console of
        the case's results; a path or a descriptor), its standard error to
        `stderr` (default: the file stderr there). The other arguments are
        those of run(); the case's end kills what is still running."""
        command = self._command(argv, as_user, prefix)
        stdout_path = os.path.join(self.out, "console") if stdout is None else (
            stdout if isinstance(stdout, str) else None)
        stderr_path = os.path.join(self.out, "stderr") if stderr is None else (
            stderr if isinstance(stderr, str) else None)
        opened = []
        if isinstance(stdin, str):
            stdin_fd = os.open(stdin, os.O_RDONLY)
            opened.append(stdin_fd)
        else:
            stdin_fd = subprocess.PIPE if stdin is None else stdin
        if stdout_path:
            stdout_fd = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            opened.append(stdout_fd)
        else:
            stdout_fd = stdout
        if stderr_path:
            stderr_fd = os.open(stderr_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            opened.append(stderr_fd)
        else:
            stderr_fd = stderr
        try:
            popen = subprocess.Popen(
                command, cwd=cwd or self.dir, env=self._environment(env), stdin=stdin_fd,
                stdout=stdout_fd, stderr=stderr_fd,
                preexec_fn=_child_setup(closed, nonblocking, fsize, ignored, setup))
        finally:
            for fd in opened:
                os.close(fd)
        process = Process(self, popen, stdout_path, stderr_path, timeout)
        self.processes.append(process)
        return process

    def end(self):
        """Ends what the case left running (continued first, if stopped)."""
        for process in self.processes:
            if process.running():
                process.signal(signal.SIGCONT)
                process.popen.kill()
            process.popen.wait()
            if process.popen.stdin:
                try:
                    process.popen.stdin.close()
                except OSError:
                    pass


class Suite:
    """The cases of one script: their root folder, the tally, the other
    user for the cases that root would pass."""

    def __init__(self, label, only=()):
        self.label = label
        self.tally = Tally(only)
        self.root = tempfile.mkdtemp(prefix="oska-%s." % label)
        os.chmod(self.root, 0o755)
        self.as_user, self.user_owner, self.no_user = [], None, ""
        self.shared = {}  # what several cases make once (see once())
        self._setup = None

    def find_user(self, program):
        """The user for the cases that root would pass: when the tests run as
        root, nobody through setpriv (as_user is that command prefix,
        user_owner the uid and gid to give that user's files, no_user why
        it cannot run `program` when it cannot). Else the user running the
        tests, who is not root."""
        if os.getuid() != 0:
            return
        self.as_user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        self.user_owner = (65534, 65534)
        try:
            ok = subprocess.run(self.as_user + ["test", "-x", program],
                                stderr=subprocess.DEVNULL).returncode == 0
        except OSError:
            ok = False
        if not ok:
            self.no_user = "running as root, and setpriv cannot run %s as nobody" % program

    def selected(self, *names):
        return self.tally.selected(*names)

    def once(self, key, make):
        """What make() returns, made the first time `key` is asked for."""
        if key not in self.shared:
            self.shared[key] = make()
        return self.shared[key]

    def setup(self):
        """A case for what the suite makes before its cases (runs, files):
        its folder is outside every case, and its faults, if any, are
        reported at the end as the failed case "set-up"."""
        if self._setup is None:
            self._setup = Case(self, "_set-up")
        return self._setup

    def folder(self, name):
        """A folder of the suite's own, outside every case (made once)."""
        path = os.path.join(self.root, "_" + name)
        os.makedirs(path, exist_ok=True)
        return path

    def case(self, name, function, *args, aliases=(), **kwargs):
        """Runs case `name` (when asked for, by its name or one of its
        aliases): function(case, *args, **kwargs), then the kept files are
        checked and the case is counted. An exception is a fault of the
        case; Skip skips it."""
        if not self.tally.selected(name, *aliases):
            return None
        case = Case(self, name)
        try:
            function(case, *args, **kwargs)
        except Skip as why:
            case.end()
            self.tally.skip(name, str(why))
            return None
        except Exception:
            case.fail("the case raised:\n      " +
                      traceback.format_exc().rstrip().replace("\n", "\n      "))
        case.end()
        case.check_kept()
        passed = self.tally.report(name, case.faults)
        if passed:  # large files go at once; a failed case's files stay till the end
            shutil.rmtree(case.dir, ignore_errors=True)
            shutil.rmtree(case.out, ignore_errors=True)
        return passed

    def finish(self):
        """The tally; the suite's folder removed (kept with OSKA_KEEP=1).
        Returns the script's exit status."""
        if self._setup is not None:
            self._setup.end()
            if self._setup.faults:
                self.tally.report("set-up", self._setup.faults)
        if os.environ.get("OSKA_KEEP") == "1":
            print("cases kept in %s" % self.root)
        else:
            _make_removable(self.root)
            shutil.rmtree(self.root, ignore_errors=True)
        return self.tally.summary()


def _make_removable(root):
    """Opens every folder under `root` that a case closed to its owner."""
    for here, dirs, _ in os.walk(root):
        for d in dirs:
            path = os.path.join(here, d)
            try:
                if not os.path.islink(path):
                    os.chmod(path, 0o755)
            except OSError:
                pass
