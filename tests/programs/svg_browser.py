"""Checks SVG charts as headless Chromium lays them out (the program tests' .check scripts use
it): the file loads without a console error or a parse error; every axis that has tick texts has
at least three, each at most 10 characters; no two texts overlap and none leaves the canvas
(boxes from getBBox, mapped through the text's transform); a chart with more than one series
has a legend with a text per series. Numbers and boxes are checked, not pixels.

Needs Debian's python3-selenium, chromium and chromium-driver: a script started by another
python3 starts again under /usr/bin/python3 (see reexec)."""

import os
import sys

MEASURE = """
const svg = document.documentElement;
const vb = svg.viewBox.baseVal;
function box(t) {
  const b = t.getBBox(), m = t.getCTM(), s = svg.getCTM().inverse().multiply(m);
  const pts = [[b.x, b.y], [b.x + b.width, b.y], [b.x, b.y + b.height],
               [b.x + b.width, b.y + b.height]].map(([x, y]) => {
    const p = svg.createSVGPoint(); p.x = x; p.y = y; return p.matrixTransform(s); });
  const xs = pts.map(p => p.x), ys = pts.map(p => p.y);
  return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
}
const texts = Array.from(svg.querySelectorAll('text')).filter(t => t.textContent.trim() !== '');
const axes = Array.from(svg.querySelectorAll('g.x-axis, g.y-axis')).map(g => ({
  cls: g.getAttribute('class'),
  ticks: Array.from(g.querySelectorAll('text.tick')).map(t => t.textContent)}));
const series = new Set();
svg.querySelectorAll('[data-series]').forEach(e => {
  if (e.tagName !== 'g' || e.classList.contains('series')) series.add(e.getAttribute('data-series'));});
svg.querySelectorAll('path.curve[data-curve]').forEach(e => series.add(e.getAttribute('data-curve')));
svg.querySelectorAll('line.limit').forEach(e => series.add('limit:' + e.getAttribute('data-name')));
return {
  parseErrors: document.getElementsByTagName('parsererror').length,
  width: vb.width, height: vb.height,
  boxes: texts.map(t => ({text: t.textContent, cls: t.getAttribute('class'), box: box(t)})),
  axes: axes,
  series: series.size,
  legendTexts: svg.querySelectorAll('g.legend text').length,
  strokedTexts: texts.filter(t => getComputedStyle(t).stroke !== 'none').length,
  fonts: Array.from(new Set(texts.map(t => getComputedStyle(t).fontFamily)))};
"""


def reexec():
    """Starts the script again under Debian's python3 when selenium is not importable."""
    try:
        import selenium  # noqa: F401
    except ImportError:
        if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
            os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
        raise


def browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
        options.add_argument(a)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def overlap(a, b, slack=0.5):
    return (min(a[2], b[2]) - max(a[0], b[0]) > slack and
            min(a[3], b[3]) - max(a[1], b[1]) > slack)


def problems_of(driver, path, min_ticks=3):
    """The faults of one SVG file as texts (none: an empty list)."""
    driver.get("file://" + os.path.abspath(path))
    m = driver.execute_script(MEASURE)
    name = os.path.basename(os.path.dirname(path)) + "/" + os.path.basename(path)
    out = []
    errors = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
    if errors or m["parseErrors"]:
        out.append("%s: console errors %s, parse errors %d" % (name, errors, m["parseErrors"]))
    for axis in m["axes"]:
        ticks = [t for t in axis["ticks"] if t.strip()]
        if not ticks:
            continue
        if len(ticks) < min_ticks:
            out.append("%s: %s has %d ticks %s" % (name, axis["cls"], len(ticks), ticks))
        for t in ticks:
            if len(t) > 10:
                out.append("%s: %s tick %r is longer than 10 characters" % (name, axis["cls"], t))
    boxes = m["boxes"]
    for i, a in enumerate(boxes):
        x0, y0, x1, y1 = a["box"]
        if x0 < -0.5 or y0 < -0.5 or x1 > m["width"] + 0.5 or y1 > m["height"] + 0.5:
            out.append("%s: text %r leaves the canvas %s" % (name, a["text"], a["box"]))
        for b in boxes[i + 1:]:
            if overlap(a["box"], b["box"]):
                out.append("%s: texts %r and %r overlap" % (name, a["text"], b["text"]))
    if m["series"] > 1 and m["legendTexts"] < m["series"]:
        out.append("%s: %d series but %d legend texts" % (name, m["series"], m["legendTexts"]))
    if m["strokedTexts"]:
        out.append("%s: %d texts are stroked" % (name, m["strokedTexts"]))
    if any("serif" in f and "sans-serif" not in f for f in m["fonts"]):
        out.append("%s: serif font %s" % (name, m["fonts"]))
    return out


def check_files(paths, min_ticks=3):
    """Checks every file in one browser; prints the faults and answers whether there were none."""
    if not paths:
        print("no SVG files to check")
        return False
    driver = browser()
    try:
        faults = []
        for p in paths:
            faults += problems_of(driver, p, min_ticks)
    finally:
        driver.quit()
    for f in faults:
        print(f)
    return not faults
