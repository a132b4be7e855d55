#!/usr/bin/env python3
"""The charts and the page in a real browser.

    browser.py OSKA_PLOT OSKA SOURCE_DIR SHOTS_DIR [CASE...]

Makes reports with the built oska (the sample deck, a deck of 20 points
with close durations, a family of three runs and a refused one), turns
them into charts and a page with oska-plot (linear and logarithmic axes),
and has headless Chromium render each to a PNG in SHOTS_DIR. For every
chart, from the boxes the browser gives its elements and from the pixels
of the screenshot, it checks:

  - the picture is not blank and no text runs outside it;
  - no text box overlaps another text or a marker, and no curve or marker
    colour shows inside a label's box;
  - the legend's box stays out of the plot area;
  - the markers stand where the axes' own labels put each measured point;
  - the curve's colour lies along the equation's path, computed here from
    the e, b, d the report prints;
  - on RAIN charts the dashed comparison lies along the path of the
    coefficients the summary prints for it, with gaps, over its shaded
    band (whose tint shows on no other chart);
  - every label's sign is the sign of the difference computed here from
    the report's numbers, and the labels shown and the ones the legend
    says were left out make up every point;
  - a family chart holds one curve per fitted run in its own colour, and
    lists the refused run in its notes;
  - the page holds the summary table, the design table (61 rows, a
    column a run), every chart, the runs' charts on one scale, and the
    links to the CSV files, and loads nothing from outside.

Each chart is a case on the harness; the reports and the charts are made
by its set-up, and every rendering the cases check is made before them,
several browsers side by side. Without Chromium every case is skipped and
says so.
"""
import concurrent.futures
import html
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

WIDTH = 720
MARKER = (0xD6, 0x26, 0x2B)
CURVE = (0x1F, 0x5F, 0xA8)
COMPARISON = (0xE0, 0x80, 0x00)
# The band: the comparison's colour at an opacity of 0.22 over white.
BAND = tuple(round(255 + 0.22 * (c - 255)) for c in COMPARISON)
# The family's colours, in the order of the runs.
FAMILY = [(0x00, 0x44, 0x88), (0xBB, 0x55, 0x66), (0xDD, 0xAA, 0x33), (0x00, 0x00, 0x00)]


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
    return None


def report_runs(report):
    """Each run of the report: its points from the T= / I= card copies and,
    when it has a report, the e, b, d it prints; (None, None, None) for a
    refused run."""
    text = report.decode("latin-1")
    runs = []
    for chunk in text.split("\r\nRUN")[:-1]:
        # The cards of this run come after the previous run's table.
        cards = chunk.split("\f")[-1]
        points = [(float(m[1]), float(m[2])) for m in re.finditer(r"\r\nT=(.{8})I=(.{8})", cards)]
        runs.append({"points": points})
    for run, chunk in zip(runs, text.split("\r\nRUN")[1:]):
        m = re.search(r"\r\nMethod Specified = [^\r]*\r\n\r\n\r\ne =([^\r]*)\r\nb =([^\r]*)\r\nd =([^\r]*)",
                      chunk.split("\f")[0])
        run["coef"] = tuple(float(v) for v in m.groups()) if m else None
    return runs


def summary_comparisons(summary):
    """The compare line's e, b, d for each run number that has one."""
    found, run = {}, None
    for line in summary.splitlines():
        f = line.split()
        if f and f[0].isdigit():
            run = int(f[0])
        elif f and f[0] == "compare" and f[1] != "-":
            found[run] = tuple(float(v) for v in f[1:4])
    return found


def intensity(coef, t):
    e, b, d = coef
    try:
        return b / (t + d) ** e
    except (ZeroDivisionError, OverflowError, ValueError):
        return float("nan")


# The boxes of every text, marker, curve, the legend and the plot area of
# every svg in the page, as the browser lays them out.
BOXES = """
<script>
const rect = (e, frame) => { const r = e.getBoundingClientRect();
  return {left: r.left - frame.left, top: r.top - frame.top, right: r.right - frame.left, bottom: r.bottom - frame.top}; };
const charts = [...document.querySelectorAll('svg')].map(svg => {
  const frame = svg.getBoundingClientRect();
  const of = sel => [...svg.querySelectorAll(sel)];
  return {width: frame.width, height: frame.height,
    texts: of('text').map(t => Object.assign(rect(t, frame), {text: t.textContent, cls: t.getAttribute('class'),
                                                               point: t.getAttribute('data-point')})),
    markers: of('.marker').map(m => Object.assign(rect(m, frame), {point: m.getAttribute('data-point'),
                                                                   run: m.getAttribute('data-run')})),
    curves: of('.equation').map(c => ({run: c.getAttribute('data-run'), colour: c.getAttribute('stroke')})),
    legend: of('.legend').map(l => rect(l, frame)),
    plot: of('.plot-area').map(p => rect(p, frame))};
});
const out = document.createElement('pre');
out.id = 'boxes';
const design = document.querySelector('table.design');
out.textContent = JSON.stringify({charts, tables: document.querySelectorAll('table').length,
  design: design ? [...design.querySelectorAll('tr')].map(r => r.children.length) : null,
  links: [...document.querySelectorAll('a')].map(a => a.getAttribute('href'))});
document.body.appendChild(out);
</script>
"""


class Browser:
    """Chromium on files of a folder `work`: screenshots into SHOTS_DIR, the
    boxes of a page's elements. Each rendering is a browser of its own, with
    a profile of its own, so that several run side by side."""

    def __init__(self, binary, work, shots):
        self.binary, self.work, self.shots = binary, work, shots

    def profile(self, name):
        return os.path.join(self.work, "profile-" + name)

    def shot(self, path, name, width, height):
        """The screenshot, made in the work folder and read there; a copy
        goes to SHOTS_DIR whole (under a name of this run, then renamed),
        so that runs side by side never see each other's half-written or
        removed files."""
        png = os.path.join(self.work, name + ".png")
        if os.path.exists(png):
            os.remove(png)
        subprocess.run(browser_command(self.binary, self.profile(name + "-shot")) + ["--screenshot=" + png,
                       f"--window-size={width},{height}", "file://" + path],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        if not os.path.exists(png):
            return None
        shown = os.path.join(self.shots, name + ".png")
        partial = "%s.%d" % (shown, os.getpid())
        shutil.copyfile(png, partial)
        os.replace(partial, shown)
        print(f"rendered {shown}")
        return png

    def boxes(self, page_html, name):
        page = os.path.join(self.work, name + ".boxes.html")
        with open(page, "w") as f:
            f.write(page_html + BOXES)
        dom = subprocess.run(browser_command(self.binary, self.profile(name + "-boxes")) + ["--dump-dom", "file://" + page],
                             capture_output=True, timeout=120).stdout.decode()
        m = re.search(r'<pre id="boxes">(.*?)</pre>', dom, re.S)
        return json.loads(html.unescape(m[1])) if m else None


class Prepared:
    """The renderings the cases will ask for, made side by side before they
    run (a cold start of the browser is most of the time a rendering
    takes); a case asks by the same name and arguments and waits for its
    own. What was not asked for ahead is rendered when asked."""

    def __init__(self, browser, workers):
        self.browser = browser
        self.pool = concurrent.futures.ThreadPoolExecutor(max_workers=workers)
        self.ahead = {}

    def ask_shot(self, path, name, width, height):
        key = ("shot", path, name, width, height)
        self.ahead[key] = self.pool.submit(self.browser.shot, path, name, width, height)

    def ask_boxes(self, page_html, name):
        key = ("boxes", page_html, name)
        self.ahead[key] = self.pool.submit(self.browser.boxes, page_html, name)

    def shot(self, path, name, width, height):
        ahead = self.ahead.pop(("shot", path, name, width, height), None)
        return ahead.result() if ahead else self.browser.shot(path, name, width, height)

    def boxes(self, page_html, name):
        ahead = self.ahead.pop(("boxes", page_html, name), None)
        return ahead.result() if ahead else self.browser.boxes(page_html, name)

    def close(self):
        self.pool.shutdown(wait=True)


def chart_height(svg):
    return round(float(re.search(r'<svg [^>]*height="([0-9.]+)"', svg)[1]))


def chart_alone(svg):
    """A page holding the chart `svg` alone, for its boxes."""
    body = re.sub(r"^<\?xml[^>]*>\s*", "", svg)
    return "<!DOCTYPE html><html><body style='margin:0'>" + body + "</body></html>"


PAGE_SIZE = (820, 1600)


def page_for_boxes(page):
    return page.replace("</body>", "")


def overlap(a, b, by=0.5):
    return min(a["right"], b["right"]) - max(a["left"], b["left"]) > by and \
        min(a["bottom"], b["bottom"]) - max(a["top"], b["top"]) > by


def text_faults(name, chart, failures):
    """Every text of `chart` (the boxes of one svg) inside its picture and
    clear of every other text and every marker."""
    texts, markers = chart["texts"], chart["markers"]
    for i, a in enumerate(texts):
        if a["left"] < 0 or a["top"] < 0 or a["right"] > chart["width"] or a["bottom"] > chart["height"]:
            failures.append(f"{name}: text '{a['text']}' runs outside the picture: {a}")
        for b in texts[i + 1:]:
            if overlap(a, b):
                failures.append(f"{name}: text '{a['text']}' overlaps text '{b['text']}'")
        for m in markers:
            if overlap(a, m):
                failures.append(f"{name}: text '{a['text']}' overlaps the marker of point {m['point']}")


def along(rows, xs, ys, log, coef, colour, keep_clear, plot, window=3):
    """Of the durations 1 to 60 where the path of `coef` lies inside the
    plot area and away from everything in keep_clear: how many, and at how
    many `colour` shows within `window` pixels."""
    tried = hits = 0
    for k in range(0, 237):
        t = math.exp(math.log(60) * k / 236) if log else 1 + 59 * k / 236
        x, y = place(t, xs, log), None
        v = intensity(coef, t)
        if x is not None and math.isfinite(v) and (v > 0 or not log):
            y = place(v, ys, log)
        if y is None or not (plot["top"] + 4 < y < plot["bottom"] - 4 and plot["left"] + 4 < x < plot["right"] - 4):
            continue
        if any(b["left"] - 4 < x < b["right"] + 4 and b["top"] - 4 < y < b["bottom"] + 4 for b in keep_clear):
            continue
        tried += 1
        xi, yi = round(x), round(y)
        if any(near(rows[yy][xx], colour, 45)
               for yy in range(yi - window, yi + window + 1) for xx in range(xi - 1, xi + 2)):
            hits += 1
    return tried, hits


def check_chart(browser, svg_path, name, axes, run, comparison, failures, family=None):
    """The checks of one chart; `run` is the report's run (None for a
    family chart, whose runs are in `family`)."""
    svg = open(svg_path).read()
    height = chart_height(svg)
    png = browser.shot(svg_path, name, WIDTH, height)
    if png is None:
        failures.append(f"{name}: chromium made no screenshot")
        return
    width, h, rows = read_png(png)
    if (width, h) != (WIDTH, height):
        failures.append(f"{name}: screenshot is {width}x{h}, the picture {WIDTH}x{height}")
        return
    found = browser.boxes(chart_alone(svg), name)
    if not found or len(found["charts"]) != 1:
        failures.append(f"{name}: the page gave no boxes")
        return
    chart = found["charts"][0]
    if (round(chart["width"]), round(chart["height"])) != (WIDTH, height):
        failures.append(f"{name}: the picture measures {chart['width']}x{chart['height']}")
    log = axes == "log"

    # Not blank: ink on a good share of the picture, and several colours.
    colours = {}
    for row in rows:
        for c in row:
            colours[c] = colours.get(c, 0) + 1
    white = colours.get((255, 255, 255), 0)
    if white > 0.97 * width * height or len(colours) < 8:
        failures.append(f"{name}: the picture is blank ({len(colours)} colours, {white} white pixels)")

    texts, markers = chart["texts"], chart["markers"]
    if len(texts) < 10:
        failures.append(f"{name}: only {len(texts)} texts")
    text_faults(name, chart, failures)
    plot = chart["plot"][0]
    for legend in chart["legend"]:
        if overlap(legend, plot, 0):
            failures.append(f"{name}: the legend's box {legend} overlaps the plot area {plot}")
        for m in markers:
            if overlap(legend, m, 0):
                failures.append(f"{name}: the legend covers the marker of point {m['point']}")
    labels = [t for t in texts if t["cls"] == "difference"]
    ink = [MARKER, CURVE, COMPARISON] + FAMILY[:3]
    for b in labels:
        inside = [rows[y][x] for y in range(math.ceil(b["top"]) + 1, int(b["bottom"]) - 1)
                  for x in range(math.ceil(b["left"]) + 1, int(b["right"]) - 1)]
        for colour in ink:
            n = sum(near(c, colour, 30) for c in inside)
            if n > 0:
                failures.append(f"{name}: {n} pixels of {colour} inside the label '{b['text']}'")

    xs, ys = axis_labels(svg)
    if family is not None:
        check_family(name, svg, chart, rows, xs, ys, log, plot, family, failures)
        return

    # The markers, where the axes' labels put each point.
    red = sum(n for c, n in colours.items() if near(c, MARKER))
    shown = []
    for k, (t, i) in enumerate(run["points"]):
        x, y = place(t, xs, log), place(i, ys, log)
        if x is None or y is None:
            continue
        shown.append(k + 1)
        x, y = round(x), round(y)
        hits = sum(near(rows[yy][xx], MARKER)
                   for yy in range(max(0, y - 2), min(height, y + 3))
                   for xx in range(max(0, x - 2), min(width, x + 3)))
        if hits < 12:
            failures.append(f"{name}: no marker at ({x}, {y}) for the point {t:g} min, {i:g} in/hr")
    if not run["points"] and red > 0:
        failures.append(f"{name}: {red} pixels of the marker colour in a run without points")
    if sorted(int(m["point"]) for m in markers) != shown:
        failures.append(f"{name}: markers of points {[m['point'] for m in markers]}, want {shown}")

    # The equation's curve, and the comparison's.
    clear = markers + labels
    tried, hits = along(rows, xs, ys, log, run["coef"], CURVE, clear, plot)
    if tried < 50 or hits < 0.95 * tried:
        failures.append(f"{name}: the curve's colour at {hits} of {tried} places along the equation")
    if comparison is not None:
        tried, hits = along(rows, xs, ys, log, comparison, COMPARISON, clear, plot, window=2)
        # Dashed: seen along its path, with gaps (the equation may lie over it).
        if tried < 50 or not 0.2 * tried <= hits <= 0.92 * tried:
            failures.append(f"{name}: the comparison's colour at {hits} of {tried} places along its path")
    elif sum(n for c, n in colours.items() if near(c, COMPARISON, 30)) > 0:
        failures.append(f"{name}: the comparison's colour in a chart without a comparison")
    if run["method"] == "RAIN" and comparison is None:
        failures.append(f"{name}: a RAIN run without a comparison")
    # The comparison's band: its tint over white shows inside the plot area,
    # and only where there is a comparison.
    tinted = sum(1 for row in rows[round(plot["top"]) + 1:round(plot["bottom"])]
                 for c in row[round(plot["left"]) + 1:round(plot["right"])] if near(c, BAND, 4))
    print(f"{name}: {tinted} pixels of the band's tint")
    if comparison is not None and tinted < 100:
        failures.append(f"{name}: {tinted} pixels of the band's tint, want the band shaded")
    if comparison is None and tinted > 0:
        failures.append(f"{name}: {tinted} pixels of the band's tint in a chart without a comparison")

    # Every label's sign and size, from the report's numbers.
    for b in labels:
        k = int(b["point"]) - 1
        t, i = run["points"][k]
        want = (intensity(run["coef"], t) - i) * 100 / abs(i)
        m = re.fullmatch(r"([-+]?)([0-9]+\.[0-9][0-9]) %", b["text"])
        if not m:
            failures.append(f"{name}: label '{b['text']}' is not a signed difference")
            continue
        got = float(m[2]) * (-1 if m[1] == "-" else 1)
        if (m[1] == "+") != (want > 0.005) or (m[1] == "-") != (want < -0.005) or abs(got - want) > 0.011:
            failures.append(f"{name}: label '{b['text']}' of point {t:g} min, {i:g} in/hr; the difference is {want:+.3f} %")
    left_out = 0
    for t in texts:
        m = re.match(r"([0-9]+) labels? left out", t["text"])
        if m:
            left_out = int(m[1])
    if len(labels) + left_out != len(shown):
        failures.append(f"{name}: {len(labels)} labels and {left_out} left out for {len(shown)} points")
    print(f"{name}: {len(labels)} labels, {left_out} left out, {len(texts)} texts")


def check_family(name, svg, chart, rows, xs, ys, log, plot, family, failures):
    fitted = [r for r in family if r["coef"] is not None]
    curves = chart["curves"]
    if len(curves) != len(fitted):
        failures.append(f"{name}: {len(curves)} curves for {len(fitted)} fitted runs")
    colours = [c["colour"].lower() for c in curves]
    if len(set(colours)) != len(colours):
        failures.append(f"{name}: the runs share colours: {colours}")
    clear = chart["markers"]
    for k, run in enumerate(fitted):
        tried, hits = along(rows, xs, ys, log, run["coef"], FAMILY[k % len(FAMILY)], clear, plot)
        if tried < 50 or hits < 0.85 * tried:
            failures.append(f"{name}: run {run['number']}'s colour at {hits} of {tried} places along its equation")
    notes = " ".join(t["text"] for t in chart["texts"] if t["cls"] == "note")
    for run in family:
        if run["coef"] is None and f"Run {run['number']}" not in notes:
            failures.append(f"{name}: the refused run {run['number']} is not in the notes: {notes}")
    print(f"{name}: {len(curves)} curves, notes: {notes}")


def check_page(browser, path, name, charts, summary, failures):
    """The page: offline, the summary's table, every chart inline with its
    texts clear of each other and of the markers, the CSV files linked."""
    page = open(path).read()
    for outside in ("src=", "<link", "@import", "url(http", 'href="http', "href='http", "<script"):
        if outside in page:
            failures.append(f"{name}: the page loads from elsewhere ({outside!r})")
    png = browser.shot(path, name, *PAGE_SIZE)
    if png is None:
        failures.append(f"{name}: chromium made no screenshot")
    found = browser.boxes(page_for_boxes(page), name)
    if not found:
        failures.append(f"{name}: the page gave no boxes")
        return
    if found["tables"] != 2:
        failures.append(f"{name}: {found['tables']} tables, want the summary's and the design table")
    # The design table: a heading row and 60 rows a minute, a column for
    # the durations and one for each run with a table.
    tables = summary.count("\n") - 1 - summary.count("refused:") - summary.count("      compare") - \
        summary.count("      the deck") - summary.count("no runs in the report")
    if found["design"] != [tables + 1] * 61:
        failures.append(f"{name}: the design table's rows and columns {(found['design'] or [])[:3]}..., want 61 rows of "
                        f"{tables + 1}")
    # Every run's chart on one scale: the same labels up the intensity axis.
    scales = []
    for chart in found["charts"]:
        if any(c["run"] for c in chart["curves"]):
            continue  # the family chart
        plot = chart["plot"][0]
        scales.append(sorted((t["text"], round(t["top"] - plot["top"])) for t in chart["texts"]
                             if t["right"] < plot["left"] and re.fullmatch(r"[0-9.e+-]+", t["text"])))
    if len(set(map(tuple, scales))) > 1:
        failures.append(f"{name}: the runs' charts are on {len(set(map(tuple, scales)))} scales: {scales}")
    lines = [l for l in summary.splitlines()[1:] if l.strip() and not l.startswith("      the deck")]
    rows = re.findall(r"<tr(?: class=\"compare\")?><td>", page)
    if len(rows) != len(lines):
        failures.append(f"{name}: {len(rows)} rows in the table, {len(lines)} lines in the summary")
    if len(found["charts"]) != len(charts):
        failures.append(f"{name}: {len(found['charts'])} charts in the page, want {len(charts)}")
    for k, chart in enumerate(found["charts"]):
        text_faults(f"{name}: chart {k + 1}", chart, failures)
    folder = os.path.dirname(path)
    csvs = sorted(f for f in os.listdir(folder) if f.endswith(".csv"))
    if sorted(found["links"]) != csvs:
        failures.append(f"{name}: the page links {found['links']}, the CSV files are {csvs}")
    print(f"{name}: {len(found['charts'])} charts, {len(rows)} rows, {len(found['links'])} links")


def page_case(case, browser, path, name, charts, summary):
    if browser is None:
        case.skip("chromium is not installed, so the page was not rendered (Debian: apt-get install chromium)")
    if not os.path.exists(path):
        case.fail(f"oska-plot wrote no {os.path.basename(path)}")
        return
    faults = []
    check_page(browser, path, name, charts, summary, faults)
    for f in faults:
        case.fail(f)


def make_report(setup, oska, deck_path, name, extra=b""):
    """The report of a deck, made in a folder of the set-up's own; `extra`
    goes in before the END card."""
    folder = setup.path(name)
    os.mkdir(folder)
    deck = open(deck_path, "rb").read()
    if extra:
        deck = deck.replace(b"END\r\n", extra + b"END\r\n")
    open(os.path.join(folder, name + ".DAT"), "wb").write(deck)
    # A deck that ends in a refused run has its own exit status; the
    # report is written all the same.
    setup.run([oska], cwd=folder, stdin=f"{name}.DAT\r\n{name}.TXT\r\n".encode(), stdout=os.devnull, timeout=30)
    report = os.path.join(folder, name + ".TXT")
    setup.expect(os.path.exists(report), f"oska wrote no report of {deck_path}")
    return report


def runs_of(report):
    """The report's runs with their numbers and methods."""
    data = open(report, "rb").read()
    runs = report_runs(data)
    text = data.decode("latin-1")
    for number, (run, chunk) in enumerate(zip(runs, text.split("\r\nRUN")[1:]), 1):
        run["number"] = number
        run["method"] = "RAIN" if "RAIN - Calculated" in chunk.split("\f")[0] else "EBD"
    return runs


def chart_case(case, browser, path, name, axes, run, comparison, family=None):
    if browser is None:
        case.skip("chromium is not installed, so the charts were not rendered "
                  "(Debian: apt-get install chromium)")
    if not os.path.exists(path):
        case.fail(f"oska-plot wrote no {os.path.basename(path)} with {axes} axes")
        return
    faults = []
    check_chart(browser, path, name, axes, run, comparison, faults, family)
    for f in faults:
        case.fail(f)


# The reports: the sample deck, 20 points with close durations, and a
# family of three runs with a fourth that the program refuses (no
# 60-minute point).
REPORTS = [
    # name     deck                              added before END
    ("OSKA",   "OSKA.DAT",                       b""),
    ("CLOSE",  "tests/plot/decks/CLOSE.DAT",     b""),
    ("FAMILY", "tests/plot/decks/FAMILY.DAT",    b"$ 5-year\r\nRAIN\r\nT=5       I=7.0\r\nT=10      I=6.0\r\n"
                                                 b"T=15      I=5.0\r\nT=30      I=3.5\r\nRUN\r\n"),
]


def main():
    plot, oska, source, shots = (os.path.realpath(a) for a in sys.argv[1:5])
    suite = harness.Suite("plot-browser", sys.argv[5:])
    binary = chromium()
    setup = suite.setup()
    os.makedirs(shots, exist_ok=True)
    cases, pages, families = [], [], []
    for name, deck, extra in REPORTS:
        report = make_report(setup, oska, os.path.join(source, deck), name, extra)
        runs = runs_of(report) if os.path.exists(report) else []
        if name == "OSKA":
            setup.expect(len(runs) == 2 and len(runs[0]["points"]) == 5,
                         f"the sample report's runs: {[len(r['points']) for r in runs]} points, want [5, 0]")
        for axes, args in (("linear", ["--family", "--linear"]), ("log", ["--log", "--family"])):
            out = setup.path(f"{name}-{axes}")
            os.mkdir(out)
            done = setup.run([plot, "-o", out, "--html", *args, report], timeout=60)
            setup.expect_status(done, 0)
            comparisons = summary_comparisons(done.stdout.decode())
            charts = []
            for run in runs:
                path = os.path.join(out, f"{name}-run-{run['number']}.svg")
                if run["coef"] is None:
                    setup.expect(not os.path.exists(path), f"{name} {axes}: a chart of the refused run {run['number']}")
                    continue
                chart = f"{name}-run-{run['number']}-{axes}"
                charts.append(path)
                cases.append((chart, path, axes, run, comparisons.get(run["number"])))
            family = os.path.join(out, f"{name}-family.svg")
            charts.append(family)
            if name == "FAMILY":
                families.append((f"{name}-family-{axes}", family, axes, runs))
            pages.append((f"{name}-page-{axes}", os.path.join(out, f"{name}.html"), charts, done.stdout.decode()))
    # Every rendering the cases ask for, side by side (at most as many
    # browsers at once as the build may use cores).
    browser = None
    if binary is not None:
        browser = Prepared(Browser(binary, suite.folder("render"), shots), workers=6)
        for chart, path, *_ in cases + families:
            if suite.selected(chart) and os.path.exists(path):
                svg = open(path).read()
                browser.ask_shot(path, chart, WIDTH, chart_height(svg))
                browser.ask_boxes(chart_alone(svg), chart)
        for page, path, *_ in pages:
            if suite.selected(page) and os.path.exists(path):
                browser.ask_shot(path, page, *PAGE_SIZE)
                browser.ask_boxes(page_for_boxes(open(path).read()), page)
    for chart, path, axes, run, comparison in cases:
        suite.case(chart, chart_case, browser, path, chart, axes, run, comparison)
    for chart, path, axes, runs in families:
        suite.case(chart, chart_case, browser, path, chart, axes, None, None, family=runs)
    for page, path, charts, summary in pages:
        suite.case(page, page_case, browser, path, page, charts, summary)
    if browser is not None:
        browser.close()
    return suite.finish()


if __name__ == "__main__":
    sys.exit(main())
