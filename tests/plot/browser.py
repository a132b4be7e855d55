#!/usr/bin/env python3
"""The charts in a real browser.

    browser.py OSKA_PLOT OSKA SOURCE_DIR SHOTS_DIR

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
import tempfile
import zlib

SKIP = 77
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


def main():
    plot, oska, source, shots = (os.path.realpath(a) for a in sys.argv[1:5])
    binary = chromium()
    if binary is None:
        print("skip browser: chromium is not installed, so the charts were not rendered "
              "(Debian: apt-get install chromium)")
        return SKIP
    failures = []
    work = tempfile.mkdtemp(prefix="oska-plot-browser.")
    try:
        shutil.copy(os.path.join(source, "OSKA.DAT"), work)
        subprocess.run([oska], cwd=work, input=b"OSKA.DAT\r\nOSKA.TXT\r\n", stdout=subprocess.DEVNULL,
                       check=True, timeout=30)
        report = open(os.path.join(work, "OSKA.TXT"), "rb").read()
        points = sample_points(report)
        if len(points) != 5:
            failures.append(f"the sample report's first run has {len(points)} points, not 5")
        os.makedirs(shots, exist_ok=True)
        profile = os.path.join(work, "profile")
        charts = []
        for axes, args in (("linear", []), ("log", ["--log"])):
            out = os.path.join(work, axes)
            os.mkdir(out)
            subprocess.run([plot, "-o", out, *args, os.path.join(work, "OSKA.TXT")], check=True,
                           stdout=subprocess.DEVNULL, timeout=30)
            for name in sorted(os.listdir(out)):
                if name.endswith(".svg"):
                    charts.append((axes, os.path.join(out, name)))
        if len(charts) != 4:
            failures.append(f"{len(charts)} charts, want 4")

        for axes, path in charts:
            name = f"{os.path.basename(path)[:-4]}-{axes}"
            svg = open(path).read()
            png = os.path.join(shots, name + ".png")
            if os.path.exists(png):
                os.remove(png)
            subprocess.run(browser_command(binary, profile) + ["--screenshot=" + png,
                           f"--window-size={WIDTH},{HEIGHT}", "file://" + path],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
            if not os.path.exists(png):
                failures.append(f"{name}: chromium made no screenshot")
                continue
            width, height, rows = read_png(png)
            if (width, height) != (WIDTH, HEIGHT):
                failures.append(f"{name}: screenshot is {width}x{height}")
                continue

            # Not blank: ink on a good share of the picture, and several colours.
            colours = {}
            for row in rows:
                for c in row:
                    colours[c] = colours.get(c, 0) + 1
            white = colours.get((255, 255, 255), 0)
            if white > 0.97 * width * height or len(colours) < 8:
                failures.append(f"{name}: the picture is blank ({len(colours)} colours, {white} white pixels)")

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
                        failures.append(f"{name}: no marker at ({x}, {y}) for the point {t:g} min, {i:g} in/hr")
            elif red > 0:
                # Run 2 (EBD) has no points: the marker colour shows nowhere.
                failures.append(f"{name}: {red} pixels of the marker colour in a run without points")

            # Every text inside the picture, by the browser's own boxes.
            page = os.path.join(work, name + ".html")
            body = re.sub(r"^<\?xml[^>]*>\s*", "", svg)
            with open(page, "w") as f:
                f.write("<!DOCTYPE html><html><body style='margin:0'>" + body + TEXT_BOXES + "</body></html>")
            dom = subprocess.run(browser_command(binary, profile) + ["--dump-dom", "file://" + page],
                                 capture_output=True, timeout=120).stdout.decode()
            m = re.search(r'<pre id="boxes">(.*?)</pre>', dom, re.S)
            if not m:
                failures.append(f"{name}: the page gave no text boxes")
                continue
            found = json.loads(m[1].replace("&quot;", '"').replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">"))
            if (found["width"], found["height"]) != (WIDTH, HEIGHT):
                failures.append(f"{name}: the picture measures {found['width']}x{found['height']}")
            if len(found["boxes"]) < 10:
                failures.append(f"{name}: only {len(found['boxes'])} texts")
            for b in found["boxes"]:
                if b["left"] < 0 or b["top"] < 0 or b["right"] > WIDTH or b["bottom"] > HEIGHT:
                    failures.append(f"{name}: text '{b['text']}' runs outside the picture: {b}")
            print(f"rendered {png}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL " + f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
