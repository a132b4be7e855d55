#!/usr/bin/env python3
"""The charts in a real browser.

    browser.py OSKA_PLOT OSKA SOURCE_DIR SHOTS_DIR [CASE...]

Makes the sample deck's report with the built oska, turns it into charts
with oska-plot (linear and logarithmic axes), and has headless Chromium
render each chart to a PNG in SHOTS_DIR. For every chart it checks that
the picture is not blank, that the marker colour appears where the axes'
own labels put each measured point, and, from the boxes the browser gives
every text element, that no text runs outside the picture. Without
Chromium the test is skipped (exit status 77) and says so.
"""
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

WIDTH, HEIGHT = 720, 480
MARKER = (0xD6, 0x26, 0x2B)


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def browser_command(binary, profile):
    cmd = [binary, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--hide-scrollbars", "--force-device-scale-factor=1", "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        cmd.append("--no-sandbox")
    return cmd


def read_png(path):
    """Width, height and rows of (r, g, b) pixels of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG form"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def near(colour, want, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, want))


def axis_labels(svg):
    """The tick labels: (value, x) below the plot area, (value, y) at its left."""
    xs, ys = [], []
    for m in re.finditer(r'<text x="([-0-9.]+)" y="([-0-9.]+)" font-size="12.00" text-anchor="(middle|end)">([^<]*)</text>', svg):
        x, y, anchor, label = float(m[1]), float(m[2]), m[3], m[4]
        if not re.fullmatch(r"-?[0-9.]+(e[-+][0-9]+)?", label):
            continue
        if anchor == "middle":
            xs.append((float(label), x))
        else:
            ys.append((float(label), y - 4))  # the label's baseline sits 4 below its tick
    return xs, ys


def place(value, ticks, log):
    """Pixel of `value` interpolated between the labelled ticks around it."""
    f = math.log if log else (lambda v: v)
    ticks = sorted(ticks)
    for (v0, p0), (v1, p1) in zip(ticks, ticks[1:]):
        if v0 <= value <= v1:
            return p0 + (f(value) - f(v0)) / (f(v1) - f(v0)) * (p1 - p0)
    raise AssertionError(f"{value} is outside the labelled ticks {ticks}")


def sample_points(report):
    """The T= / I= cards of the first run, from the report's card copies."""
    text = report.decode("latin-1")
    first_run = text.split("\r\nRUN")[0]
    points = []
    for m in re.finditer(r"\r\nT=(.{8})I=(.{8})", first_run):
        points.append((float(m[1]), float(m[2])))
    return points


TEXT_BOXES = """
<script>
const svg = document.querySelector('svg');
const frame = svg.getBoundingClientRect();
const boxes = [...svg.querySelectorAll('text')].map(t => {
  const r = t.getBoundingClientRect();
  return {text: t.textContent, left: r.left - frame.left, top: r.top - frame.top,
          right: r.right - frame.left, bottom: r.bottom - frame.top};
});
const out = document.createElement('pre');
out.id = 'boxes';
out.textContent = JSON.stringify({width: frame.width, height: frame.height, boxes});
document.body.appendChild(out);
</script>
"""


def render(case, binary, profile, shots, axes, path, points):
    """One chart in the browser: its screenshot, its markers, its texts."""
    name = f"{os.path.basename(path)[:-4]}-{axes}"
    svg = open(path).read()
    png = os.path.join(shots, name + ".png")
    if os.path.exists(png):
        os.remove(png)
    subprocess.run(browser_command(binary, profile) + ["--screenshot=" + png,
                   f"--window-size={WIDTH},{HEIGHT}", "file://" + path],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    if not os.path.exists(png):
        case.fail("chromium made no screenshot")
        return
    width, height, rows = read_png(png)
    if (width, height) != (WIDTH, HEIGHT):
        case.fail(f"screenshot is {width}x{height}")
        return

    # Not blank: ink on a good share of the picture, and several colours.
    colours = {}
    for row in rows:
        for c in row:
            colours[c] = colours.get(c, 0) + 1
    white = colours.get((255, 255, 255), 0)
    if white > 0.97 * width * height or len(colours) < 8:
        case.fail(f"the picture is blank ({len(colours)} colours, {white} white pixels)")

    # The markers: where the axes' labels put each point of the RAIN run.
    red = sum(n for c, n in colours.items() if near(c, MARKER))
    if "run-1" in name:
        xs, ys = axis_labels(svg)
        log = axes == "log"
        for t, i in points:
            x, y = round(place(t, xs, log)), round(place(i, ys, log))
            hits = sum(near(rows[yy][xx], MARKER)
                       for yy in range(max(0, y - 2), min(height, y + 3))
                       for xx in range(max(0, x - 2), min(width, x + 3)))
            if hits < 12:
                case.fail(f"no marker at ({x}, {y}) for the point {t:g} min, {i:g} in/hr")
    elif red > 0:
        # Run 2 (EBD) has no points: the marker colour shows nowhere.
        case.fail(f"{red} pixels of the marker colour in a run without points")

    # Every text inside the picture, by the browser's own boxes.
    page = os.path.join(case.dir, name + ".html")
    body = re.sub(r"^<\?xml[^>]*>\s*", "", svg)
    with open(page, "w") as f:
        f.write("<!DOCTYPE html><html><body style='margin:0'>" + body + TEXT_BOXES + "</body></html>")
    dom = subprocess.run(browser_command(binary, profile) + ["--dump-dom", "file://" + page],
                         capture_output=True, timeout=120).stdout.decode()
    m = re.search(r'<pre id="boxes">(.*?)</pre>', dom, re.S)
    if not m:
        case.fail("the page gave no text boxes")
        return
    found = json.loads(m[1].replace("&quot;", '"').replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">"))
    if (found["width"], found["height"]) != (WIDTH, HEIGHT):
        case.fail(f"the picture measures {found['width']}x{found['height']}")
    if len(found["boxes"]) < 10:
        case.fail(f"only {len(found['boxes'])} texts")
    for b in found["boxes"]:
        if b["left"] < 0 or b["top"] < 0 or b["right"] > WIDTH or b["bottom"] > HEIGHT:
            case.fail(f"text '{b['text']}' runs outside the picture: {b}")
    print(f"rendered {png}")


# The four charts of the sample deck's report: its two runs, with linear
# and with logarithmic axes.
CHARTS = [
    # case                 chart file          axes
    ("OSKA-run-1-linear",  "OSKA-run-1.svg",   "linear"),
    ("OSKA-run-2-linear",  "OSKA-run-2.svg",   "linear"),
    ("OSKA-run-1-log",     "OSKA-run-1.svg",   "log"),
    ("OSKA-run-2-log",     "OSKA-run-2.svg",   "log"),
]


def chart_case(case, binary, charts, shots, name, axes, points):
    if binary is None:
        case.skip("chromium is not installed, so the charts were not rendered "
                  "(Debian: apt-get install chromium)")
    path = charts.get((axes, name))
    if path is None:
        case.fail("oska-plot wrote no %s with %s axes" % (name, axes))
        return
    render(case, binary, os.path.join(case.dir, "profile"), shots, axes, path, points)


def main():
    plot, oska, source, shots = (os.path.realpath(a) for a in sys.argv[1:5])
    suite = harness.Suite("plot-browser", sys.argv[5:])
    binary = chromium()
    setup = suite.setup()
    shutil.copy(os.path.join(source, "OSKA.DAT"), setup.dir)
    made = setup.run([oska], stdin=b"OSKA.DAT\r\nOSKA.TXT\r\n", stdout=os.devnull, timeout=30)
    setup.expect_status(made, 0)
    report = setup.read("OSKA.TXT")
    points = sample_points(report)
    setup.expect(len(points) == 5, f"the sample report's first run has {len(points)} points, not 5")
    os.makedirs(shots, exist_ok=True)
    charts = {}
    for axes, args in (("linear", []), ("log", ["--log"])):
        out = setup.path(axes)
        os.mkdir(out)
        result = setup.run([plot, "-o", out, *args, setup.path("OSKA.TXT")], stdout=os.devnull, timeout=30)
        setup.expect_status(result, 0)
        for name in sorted(os.listdir(out)):
            if name.endswith(".svg"):
                charts[(axes, name)] = os.path.join(out, name)
    setup.expect(len(charts) == 4, f"{len(charts)} charts, want 4")
    for case_name, name, axes in CHARTS:
        suite.case(case_name, chart_case, binary, charts, shots, name, axes, points)
    return suite.finish()


if __name__ == "__main__":
    sys.exit(main())
