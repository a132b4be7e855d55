#!/usr/bin/env python3
"""The banner at a terminal, in a UTF-8 locale and in others, and to a pipe.

    run.py OSKA [CASE...]

The program runs on a pseudo-terminal with only the given locale in its
environment. The names are typed as at a keyboard (Enter sends CR, which
the terminal hands over as LF). The banner's eleven lines must be the
frame in box-drawing characters at a UTF-8 terminal, in ASCII (+ = |) at
any other terminal, and the code page 437 bytes themselves to a pipe;
every line keeps its 68 columns on the screen.
"""
import os
import select
import subprocess
import sys
import termios
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

oska = os.path.realpath(sys.argv[1])

BANNER = harness.BANNER_LINES
ASCII = str.maketrans({"╔": "+", "╦": "+", "╗": "+", "╚": "+", "╩": "+", "╝": "+",
                       "═": "=", "║": "|"})


def read_until(fd, text, seen, seconds=harness.PATIENCE):
    """Reads `fd` into `seen` until it holds `text` (bytes), or the
    terminal is closed (the program has ended)."""
    deadline = time.time() + seconds
    while text not in seen and time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
    return seen


def on_terminal(work, env):
    """Everything the program shows on a terminal for one session."""
    master, slave = os.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST  # the program's CR LF arrives as it is sent
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    proc = subprocess.Popen([oska], cwd=work, env=env, stdin=slave, stdout=slave,
                            stderr=slave, start_new_session=True)
    os.close(slave)
    seen = read_until(master, b"Enter Input File Name", b"")
    os.write(master, b"DECK.DAT\r")
    seen = read_until(master, b"Enter Output File or Device", seen)
    os.write(master, b"NUL\r")
    try:
        proc.wait(timeout=harness.PATIENCE)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    # What is left to read, till the terminal reports its close.
    seen = read_until(master, b"\x00never", seen)
    os.close(master)
    return proc.returncode, seen


def banner_of(console):
    """The eleven lines after the screen clearing, without their indent."""
    lines = console.split(b"\r\n")
    start = 18  # 16 empty records, the empty record before the banner, and
    # the line end that begins the first banner line
    return [line for line in lines[start:start + 11]], lines[:start]


def check(case, status, console, want_lines, decode):
    case.expect(status == 0, "exit status %s" % status)
    got, before = banner_of(console)
    case.expect(not any(before), "the screen clearing holds %r" % before)
    for k, (line, want) in enumerate(zip(got, want_lines)):
        if not line.startswith(b"    "):
            case.fail("line %d not indented: %r" % (k + 1, line))
            continue
        try:
            text = decode(line[4:])
        except UnicodeDecodeError:
            case.fail("line %d is not in the locale's encoding: %r" % (k + 1, line))
            continue
        # One character a column, so the frame stands at columns 5, 40
        # and 67 of the screen as in the lines wanted.
        case.expect(text == want, "line %d: %r, want %r" % (k + 1, text, want))
    case.expect(len(got) == 11, "%d banner lines" % len(got))


DECK = b"$ a comment\r\nEND\r\n"


def no_terminal():
    """Why a pseudo-terminal cannot be had here; None when it can."""
    try:
        for fd in os.openpty():
            os.close(fd)
    except OSError as e:
        return "no pseudo-terminal here (%s)" % e
    return None


def terminal(case, env, want, decode):
    why = no_terminal()
    if why:
        case.skip(why)
    case.write("DECK.DAT", DECK)
    status, console = on_terminal(case.dir, env)
    check(case, status, console, want, decode)


def pipe(case, env):
    case.write("DECK.DAT", DECK)
    result = case.run([oska], stdin=b"DECK.DAT\r\nNUL\r\n", env=env)
    check(case, result.status, result.stdout, BANNER, lambda b: b.decode("cp437"))


ASCII_LINES = [line.translate(ASCII) for line in BANNER]
TERMINALS = [
    # name                              environment                            lines        decoding
    ("terminal LANG=C.UTF-8",           {"LANG": "C.UTF-8"},                   BANNER,      "utf-8"),
    ("terminal LC_ALL=en_US.UTF-8",     {"LC_ALL": "en_US.UTF-8", "LANG": "C"}, BANNER,     "utf-8"),
    ("terminal LANG=C",                 {"LANG": "C"},                         ASCII_LINES, "ascii"),
    ("terminal without a locale",       {},                                    ASCII_LINES, "ascii"),
    ("terminal LANG=de_DE.ISO-8859-1",  {"LANG": "de_DE.ISO-8859-1"},          ASCII_LINES, "ascii"),
]
PIPES = [
    ("pipe LANG=C",       {"LANG": "C"}),
    ("pipe LANG=C.UTF-8", {"LANG": "C.UTF-8"}),
]


def main():
    suite = harness.Suite("terminal", sys.argv[2:])
    for name, env, want, encoding in TERMINALS:
        suite.case(name, terminal, env, want, lambda b, encoding=encoding: b.decode(encoding))
    for name, env in PIPES:
        suite.case(name, pipe, env)
    return suite.finish()


if __name__ == "__main__":
    sys.exit(main())
