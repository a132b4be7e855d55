#!/usr/bin/env python3
"""The installed layout: `cmake --install` into a fresh prefix, then the
installed program run from elsewhere, started in every usual way, on a
deck with a bad field. Its error report must carry the message line of
the installed message file.

    run.py CMAKE BUILD_DIR SOURCE_DIR [CASE...]

The prefix is installed once; the cases run in order on it.
"""
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

cmake = sys.argv[1]
build = os.path.realpath(sys.argv[2])
source_dir = os.path.realpath(sys.argv[3])

suite = harness.Suite("install", sys.argv[4:])
work = suite.folder("work")
prefix = os.path.join(work, "prefix")
deck_dir = os.path.join(work, "run", "deep", "er")
os.makedirs(deck_dir)
os.makedirs(os.path.join(work, "links"))
with open(os.path.join(deck_dir, "DECK.DAT"), "wb") as f:
    f.write(b"EBD\r\nE=1.2X\r\nEND\r\n")
SYSTEM_PATH = "/usr/bin:/bin"


def source(*parts):
    return os.path.join(source_dir, *parts)


def text_of(number, messages):
    """The message text of `number` in the message file `messages`."""
    for line in harness.read_file(messages, b"").decode("latin-1").splitlines():
        head, _, text = line.partition(" ")
        if head == str(number):
            return text.strip(" \r")
    return ""


def installed(*parts):
    return os.path.join(prefix, *parts)


def same_file(case, got, want):
    case.expect(harness.read_file(got, b"\0missing") == harness.read_file(want),
                "%s is not %s" % (os.path.relpath(got, prefix), os.path.relpath(want, source_dir)))


# Installed once, for every case.
install = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def layout(case):
    if install.returncode != 0:
        case.fail("install failed: %s" % install.stdout.decode(errors="replace")[-500:])
        return
    case.expect(os.access(installed("bin", "oska"), os.X_OK), "no bin/oska")
    same_file(case, installed("share", "oska", "oska.msg"), source("program", "oska.msg"))
    same_file(case, installed("share", "doc", "oska", "OSKA.DAT"), source("OSKA.DAT"))
    same_file(case, installed("share", "man", "man1", "oska.1"), source("program", "oska.1"))
    case.expect(not os.path.exists(installed("bin", "oska.msg")), "a message file in bin")
    case.expect(os.access(installed("bin", "oska-plot"), os.X_OK), "no bin/oska-plot")
    same_file(case, installed("share", "man", "man1", "oska-plot.1"), source("plot", "oska-plot.1"))
    case.expect(os.access(installed("bin", "oska-fit"), os.X_OK), "no bin/oska-fit")
    same_file(case, installed("share", "man", "man1", "oska-fit.1"), source("oskafit", "oska-fit.1"))
    case.expect(os.access(installed("bin", "oska-idf"), os.X_OK), "no bin/oska-idf")
    same_file(case, installed("share", "man", "man1", "oska-idf.1"), source("oskaidf", "oska-idf.1"))


BAD_FIELD = b"\r\nError at line 68 in OSKA      Error number 2519\r\n"


def run_from(case, command, path=SYSTEM_PATH, messages=None):
    """`command` run in the deck's folder with only PATH in its
    environment: the report's first line is the bad field's error, the
    second its message from `messages` (the installed file unless given)."""
    result = case.run(command, cwd=deck_dir, stdin=b"DECK.DAT\r\nNUL\r\n", env={"PATH": path})
    case.expect_status(result, 255)
    want = text_of(2519, messages or installed("share", "oska", "oska.msg"))
    case.expect(want, "no text for 2519 in the message file")
    lines = result.stderr.split(harness.CRLF)
    case.expect(result.stderr.startswith(BAD_FIELD), "first line: %r" % result.stderr[:80])
    got = lines[2].decode("latin-1") if len(lines) > 2 else None
    case.expect(got == "      " + want, "message line %r, want %r" % (got, "      " + want))


links = os.path.join(work, "links")
STARTS = [
    # name             command                                  PATH
    ("absolute-path",  [installed("bin", "oska")],              SYSTEM_PATH),
    ("through-PATH",   ["oska"],                                installed("bin") + ":" + SYSTEM_PATH),
    ("symbolic-link",  [os.path.join(links, "oska")],           SYSTEM_PATH),
    ("relative-path",  ["../../../prefix/bin/oska"],            SYSTEM_PATH),
    ("relative-link",  ["../../relative-link"],                 SYSTEM_PATH),
    ("link-in-PATH",   ["oska"],                                links + ":" + SYSTEM_PATH),
]

suite.case("layout", layout)
os.symlink(installed("bin", "oska"), os.path.join(links, "oska"))
os.symlink("../links/oska", os.path.join(work, "run", "relative-link"))
for name, command, path in STARTS:
    suite.case(name, run_from, command, path)


def reads_share_oska(case):
    """The text comes from share/oska: a changed installed file shows its
    change."""
    messages = installed("share", "oska", "oska.msg")
    lines = harness.read_file(messages).split(b"\n")
    with open(messages, "wb") as f:
        f.write(b"\n".join(b"2519 installed text of 2519" if l.startswith(b"2519 ") else l
                           for l in lines))
    run_from(case, [installed("bin", "oska")], messages=messages)


def moved_prefix(case):
    """A prefix moved as a whole still works: nothing is tied to the place
    it was installed at."""
    moved = os.path.join(work, "moved")
    os.rename(prefix, moved)
    try:
        run_from(case, [os.path.join(moved, "bin", "oska")],
                 messages=os.path.join(moved, "share", "oska", "oska.msg"))
    finally:
        os.rename(moved, prefix)


def installed_help(case):
    """The installed help names the installed manual page and sample deck."""
    result = case.run([installed("bin", "oska"), "--help"])
    case.expect_status(result, 0)
    text = result.stdout + result.stderr
    want = "Sample deck, explaining every card: %s" % installed("share", "doc", "oska", "OSKA.DAT")
    case.expect(want.encode() in text, "help lacks %r" % want)
    want = "the page is %s" % installed("share", "man", "man1", "oska.1")
    case.expect(want.encode() in text, "help lacks %r" % want)


def installed_plot(case):
    """The installed oska-plot, through PATH, charts the report the
    installed oska writes of the installed sample deck."""
    shutil.copy(installed("share", "doc", "oska", "OSKA.DAT"), case.dir)
    env = {"PATH": installed("bin") + ":" + SYSTEM_PATH}
    made = case.run(["oska"], stdin=b"OSKA.DAT\r\nOSKA.TXT\r\n", env=env)
    case.expect_status(made, 0)
    result = case.run(["oska-plot", "OSKA.TXT"], env=env)
    case.expect_status(result, 0)
    case.expect(any(line.startswith(b"   1  RAIN  ") for line in result.stdout.split(b"\n")),
                "summary: %r %r" % (result.stdout[:300], result.stderr[:300]))
    for name in ("OSKA-run-1.svg", "OSKA-run-1.csv", "OSKA-run-2.svg", "OSKA-run-2.csv"):
        case.expect(os.path.getsize(case.path(name)) > 0 if os.path.exists(case.path(name)) else False,
                    "no %s" % name)


def installed_fit(case):
    """The installed oska-fit, through PATH, writes a deck of a table's
    points that the installed oska fits as it does."""
    case.write("points.csv", b"duration,intensity\r\n5,6.0\r\n10,5.0\r\n15,4.3\r\n30,3.0\r\n60,2.0\r\n")
    env = {"PATH": installed("bin") + ":" + SYSTEM_PATH}
    result = case.run(["oska-fit", "--deck", "RAIN.DAT", "points.csv"], env=env)
    case.expect_status(result, 0)
    case.expect(b"  program                0.563       21.4       3.8" in result.stdout,
                "oska-fit: %r %r" % (result.stdout[:300], result.stderr[:300]))
    made = case.run(["oska"], stdin=b"RAIN.DAT\r\nRAIN.TXT\r\n", env=env)
    case.expect_status(made, 0)
    case.expect(b"e =     0.563\r\nb =    21.4\r\nd =     3.8\r\n" in case.read("RAIN.TXT"),
                "the report of the deck does not print the program's fit")


def man_finds_the_page(case):
    """`man oska` finds the installed page for a user whose PATH has the
    installed program."""
    if shutil.which("man") is None:
        case.skip("no man here")
    env = {k: v for k, v in os.environ.items() if k != "MANPATH"}
    env["PATH"] = installed("bin") + ":" + SYSTEM_PATH
    result = case.run(["man", "-w", "oska"], env=env)
    got = (result.stdout + result.stderr).decode(errors="replace").strip()
    case.expect(got == installed("share", "man", "man1", "oska.1"), "man -w oska: %s" % got)


def configure(case, options, notice_wanted):
    """Configuring afresh: the static link is probed only when it is asked
    for, and the notice of missing static libraries comes only from that
    probe failing (never from -DOSKA_LINKS_STATIC=OFF)."""
    result = subprocess.run([cmake, "-S", source_dir, "-B", case.path("build")] + options,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    log = result.stdout.decode(errors="replace")
    case.expect(result.returncode == 0, "configure failed: %s" % log[-500:])
    probed = "Performing Test OSKA_CAN_LINK_STATIC" in log
    case.expect(probed == (options == []), "the static link was %sprobed" % ("" if probed else "not "))
    notice = "No static C and C++ libraries" in log
    failed = "Performing Test OSKA_CAN_LINK_STATIC - Failed" in log
    case.expect(notice == failed and (notice_wanted or not notice),
                "notice %s, probe failed %s: %s" % (notice, failed, log[-500:]))


suite.case("reads-share-oska", reads_share_oska)
suite.case("moved-prefix", moved_prefix)
suite.case("installed-help", installed_help)
suite.case("installed-plot", installed_plot)
suite.case("installed-fit", installed_fit)
suite.case("man-finds-the-page", man_finds_the_page)
suite.case("configure-static", configure, [], True)
suite.case("configure-dynamic", configure, ["-DOSKA_LINKS_STATIC=OFF"], False)
sys.exit(suite.finish())
