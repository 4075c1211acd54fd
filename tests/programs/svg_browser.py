"""The standard every chart and every page of charts is held to, checked as headless Chromium
lays them out (the program tests' .check scripts use it). Numbers, boxes and the DOM are read,
not pixels. Each check has a name; a fault is reported as "[name] file: what is wrong".

Checks of an SVG file (problems_of):
  load             it loads without a parse error and without any console message
  ticks            every axis with tick texts has at least three, each at most 10 characters
  tick-forms       the numbers of one axis are in one form: all fixed-point ("0.0025",
                   "12,500") or all exponent form ("2.5e-7"; a plain "0" goes with either),
                   never both; fixed ones with one number of decimals
  axis-titles      every axis with tick texts (and every colour scale) has a non-empty title
                   (text.axis-label); a bare axis line without ticks needs none
  generic-titles   no axis title reads a generic placeholder ("Factor value") in place of the
                   data's own label
  legend           a chart of more than one series has a legend text per series, and every
                   legend entry (its line, marker or swatch) has a non-empty text beside it
  series-styles    no two entries of one legend look the same (shape, colour and dashes of
                   their lines, markers and swatches)
  statistic-colours  marks with the same data-statistic have the same colour (stroke of a
                   line, fill of a point or bar) in the file, and across all files of one
                   check_files call; two statistics of one file never share a colour
  empty-groups     a chart in which nothing is plotted draws no axes and shows
                   text.empty-notice (no empty 0..1 axes)
  marked-points    no series carries more than MARKED_POINTS_MAX point markers (a long series
                   is drawn as a simplified line)
  texts            no two texts overlap, none leaves the canvas, none is stroked, no serif font
Checks of an HTML page (page_problems):
  page-load        it loads without any console message, before and after the walk below
  navigation       every section is reachable: a contents link per section, each link and each
                   selector entry shows that section alone, Previous/Next walk them all, "All"
                   shows every one again
  no-data-entries  a section that shows only empty-group notices, or whose graphs all show the
                   notice, is listed "(no data)" in the contents, and only such a section is
  empty-sections   no section is a heading alone
  page-width       the page is no wider than a 1280-pixel window
  contents-layout  no entry of the contents list, nor its number, overlaps another entry (long
                   entries in columns), in a window 1280 and 1024 pixels wide
  totals-named     on a page of BY groups, the group of every class variable's total is headed
                   "Totals" (once, first or after the graph's kind: "Simulation density: Totals")
For long series the size of each file and the time the browser took to draw it are printed
(never asserted): files over REPORT_BYTES or with a series of more than MARKED_POINTS_MAX points.

A test that calls check_files gets every check.

Needs Debian's python3-selenium, chromium and chromium-driver: a script started by another
python3 starts again under /usr/bin/python3 (see reexec)."""

import os
import re
import sys

# A series with more points than this is drawn as a line without markers.
MARKED_POINTS_MAX = 100
# Files at least this large have their size and draw time printed.
REPORT_BYTES = 256 * 1024
# Axis titles that stand for a label the data did not pass on (compared without case and
# without a trailing unit in parentheses).
GENERIC_TITLES = {"factor value"}
PAGE_WIDTH = 1280
# Window widths at which the contents list is laid out and checked.
CONTENTS_WIDTHS = (PAGE_WIDTH, 1024)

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
const shapes = 'path, polyline, polygon, line, rect, circle, ellipse, use';
const texts = Array.from(svg.querySelectorAll('text')).filter(t => t.textContent.trim() !== '');
const axes = Array.from(svg.querySelectorAll('g.x-axis, g.y-axis')).map(g => ({
  cls: g.getAttribute('class'),
  ticks: Array.from(g.querySelectorAll('text.tick')).map(t => t.textContent),
  titles: Array.from(g.querySelectorAll('text.axis-label')).map(t => t.textContent.trim())}));
const scales = Array.from(svg.querySelectorAll('g.colour-scale')).map(g => ({
  cls: g.getAttribute('class'),
  ticks: Array.from(g.querySelectorAll('text.tick')).map(t => t.textContent),
  titles: Array.from(g.querySelectorAll('text.scale-title, text.axis-label'))
               .map(t => t.textContent.trim())}));
const series = new Set();
svg.querySelectorAll('[data-series]').forEach(e => {
  if (e.tagName !== 'g' || e.classList.contains('series')) series.add(e.getAttribute('data-series'));});
svg.querySelectorAll('path.curve[data-curve]').forEach(e => series.add(e.getAttribute('data-curve')));
svg.querySelectorAll('line.limit').forEach(e => series.add('limit:' + e.getAttribute('data-name')));
// Legend entries: each line, marker or swatch of a legend and whether a non-empty legend text
// starts just right of it on its line.
const legendTexts = Array.from(svg.querySelectorAll('g.legend text'));
const legendBoxes = legendTexts.filter(t => t.textContent.trim() !== '').map(box);
// A text as it reads, its wrapped lines joined by spaces.
const words = t => t.querySelector('tspan') ?
  Array.from(t.querySelectorAll('tspan')).map(x => x.textContent.trim()).join(' ') :
  t.textContent.trim();
const entries = [];
const looks = [];
svg.querySelectorAll('g.legend').forEach((g, legend) => {
  const rows = {};
  Array.from(g.querySelectorAll(shapes)).forEach(s => {
    const b = box(s);
    if (b[2] - b[0] > 40 || b[3] - b[1] > 30) return;  // a frame, not a swatch
    const cy = (b[1] + b[3]) / 2;
    const text = legendTexts.find(t => t.textContent.trim() !== '' && (tb => tb[1] - 3 <= cy &&
      cy <= tb[3] + 3 && tb[0] >= b[0] - 1 && tb[0] <= b[2] + 40)(box(t)));
    entries.push({y: cy, labelled: text !== undefined});
    // What the eye tells an entry by: the shapes of its swatch, their colours and dashes.
    const st = getComputedStyle(s);
    const shape = s.tagName + (s.tagName === 'path' ? (s.getAttribute('d') || '').replace(/[^A-Za-z]/g, '') :
                               s.tagName === 'polygon' ? (s.getAttribute('points') || '').trim().split(/\s+/).length : '');
    const key = Math.round(cy);
    (rows[key] = rows[key] || {text: text ? words(text) : '', parts: []}).parts.push(
      [shape, st.stroke, st.fill, st.strokeDasharray].join(' '));
  });
  Object.values(rows).forEach(r => looks.push({legend: legend, text: r.text,
                                               look: r.parts.sort().join(' | ')}));
});
// Plotted marks: shapes that carry data or a mark's class, outside axes, legends and scales.
const markClasses = ['curve', 'point', 'bar', 'cell', 'density', 'cdf', 'line', 'sensitivity',
                     'limit', 'marker'];
const marks = Array.from(svg.querySelectorAll(shapes)).filter(e =>
  !e.closest('g.legend, g.x-axis, g.y-axis, g.colour-scale') &&
  (Array.from(e.attributes).some(a => a.name.startsWith('data-')) ||
   markClasses.some(c => e.classList.contains(c)) ||
   e.closest('g.series, g.cells, g.limits, g.importance') !== null));
const drawn = marks.filter(e => { const b = e.getBBox(); return b.width > 0 || b.height > 0; });
// A mark's colour: the stroke of a line, the fill of a point or bar; the other one where that
// is none or white (a hollow marker shows its colour in its stroke).
function colour(e) {
  const s = getComputedStyle(e);
  const lineLike = ['line', 'polyline'].includes(e.tagName) ||
                   (e.tagName === 'path' && s.fill === 'none');
  const order = lineLike ? [s.stroke, s.fill] : [s.fill, s.stroke];
  const seen = order.filter(c => c && c !== 'none' && !/^rgba\(.*, 0\)$/.test(c) &&
                                 c !== 'rgb(255, 255, 255)');
  return seen.length ? seen[0] : order[0];
}
const statistics = marks.filter(e => e.hasAttribute('data-statistic'))
  .map(e => [e.getAttribute('data-statistic'), colour(e), e.tagName]);
// Point markers per series: the series' name, else its colour.
const markers = {};
marks.filter(e => e.tagName === 'circle' || e.tagName === 'use' ||
                  e.classList.contains('point') || e.classList.contains('marker'))
  .forEach(e => {
    const owner = e.closest('[data-series]');
    const key = owner ? owner.getAttribute('data-series') : 'colour ' + colour(e);
    markers[key] = (markers[key] || 0) + 1; });
const points = Array.from(svg.querySelectorAll('[data-points]')).map(e => {
  const v = e.getAttribute('data-points').trim();
  return /^[0-9]+$/.test(v) ? parseInt(v) : v.split(/\\s+/).filter(p => p).length; });
return {
  parseErrors: document.getElementsByTagName('parsererror').length,
  width: vb.width, height: vb.height,
  boxes: texts.map(t => ({text: t.textContent, cls: t.getAttribute('class'), box: box(t)})),
  axes: axes, scales: scales,
  series: series.size,
  legendTexts: legendTexts.filter(t => t.textContent.trim() !== '').length,
  emptyLegendTexts: legendTexts.filter(t => t.textContent.trim() === '').length,
  legendEntries: entries, legendLooks: looks,
  marks: marks.length, drawn: drawn.length,
  emptyNotices: Array.from(svg.querySelectorAll('text.empty-notice'))
                  .filter(t => t.textContent.trim() !== '').length,
  statistics: statistics, markers: markers,
  longest: Math.max(0, ...points, ...Object.values(markers)),
  strokedTexts: texts.filter(t => getComputedStyle(t).stroke !== 'none').length,
  fonts: Array.from(new Set(texts.map(t => getComputedStyle(t).fontFamily)))};
"""

# Milliseconds from the start of the navigation to the second frame after the load: parsing,
# layout and the first paint of the whole file.
DRAW_TIME = """
const done = arguments[arguments.length - 1];
requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now())));
"""

# The measures of MEASURE, taken once the file is drawn, with its draw time (as DRAW_TIME).
MEASURE_DRAWN = """
const done = arguments[arguments.length - 1];
requestAnimationFrame(() => requestAnimationFrame(() => {
  const drawnMs = performance.now();
  const m = (() => {""" + MEASURE + """})();
  m.drawnMs = drawnMs;
  done(m);
}));
"""

EXPONENT = re.compile(r"^[-+\u2212]?(\d+(\.\d*)?|\.\d+)[eE][-+\u2212]?\d+$")
FIXED = re.compile(r"^[-+\u2212]?(\d{1,3}(,\d{3})+|\d+)(\.(\d+))?%?$")


def reexec():
    """Starts the script again under Debian's python3 when selenium is not importable."""
    try:
        import selenium  # noqa: F401
    except ImportError:
        if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
            os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
        raise


def browser(width=PAGE_WIDTH, height=900):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--window-size=%d,%d" % (width, height), "--force-device-scale-factor=1"):
        options.add_argument(a)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(60)
    return driver


def console(driver):
    """The console messages since the last call, as texts."""
    return ["%s %s" % (e.get("level"), e.get("message")) for e in driver.get_log("browser")]


def short_name(path):
    """A file's name with its folder's, as the faults name it."""
    return "/".join(p for p in (os.path.basename(os.path.dirname(os.path.abspath(path))),
                                os.path.basename(path)) if p)


def overlap(a, b, slack=0.5):
    return (min(a[2], b[2]) - max(a[0], b[0]) > slack and
            min(a[3], b[3]) - max(a[1], b[1]) > slack)


def tick_form_faults(ticks):
    """What is wrong with the number forms of one axis's tick texts (texts that are no number,
    such as dates, are left out)."""
    exponent = [t for t in ticks if EXPONENT.match(t)]
    fixed = [FIXED.match(t) for t in ticks]
    fixed = [(m.group(0), len(m.group(4) or "")) for m in fixed if m]
    out = []
    # A plain "0" belongs to either form.
    mixed = [t for t, _ in fixed if t != "0"]
    if exponent and mixed:
        out.append("mixes exponent form %s with fixed-point %s" % (exponent, mixed))
    if len({d for _, d in fixed}) > 1:
        out.append("has fixed-point ticks with different decimals %s" % [t for t, _ in fixed])
    return out


def title_faults(what, titles):
    if not titles or not any(titles):
        return ["%s has no title" % what]
    out = []
    for t in titles:
        bare = re.sub(r"\s*\([^()]*\)\s*$", "", t).strip().lower()
        if bare in GENERIC_TITLES:
            out.append("%s is titled %r, not with the data's label" % (what, t))
    return out


def problems_of(driver, path, min_ticks=3, statistic_colours=None):
    """The faults of one SVG file as (check, text) pairs; statistic_colours (statistic ->
    (colour, file)) collects the colours of the statistics across files when given."""
    driver.get("file://" + os.path.abspath(path))
    m = driver.execute_async_script(MEASURE_DRAWN)
    drawn_ms = m["drawnMs"]
    name = short_name(path)
    out = []

    def fault(check, text):
        out.append((check, "%s: %s" % (name, text)))

    messages = console(driver)
    if messages or m["parseErrors"]:
        fault("load", "console messages %s, parse errors %d" % (messages, m["parseErrors"]))
    for axis in m["axes"] + m["scales"]:
        ticks = [t.strip() for t in axis["ticks"] if t.strip()]
        if ticks and len(ticks) < min_ticks:
            fault("ticks", "%s has %d ticks %s" % (axis["cls"], len(ticks), ticks))
        for t in ticks:
            if len(t) > 10:
                fault("ticks", "%s tick %r is longer than 10 characters" % (axis["cls"], t))
        for f in tick_form_faults(ticks):
            fault("tick-forms", "%s %s" % (axis["cls"], f))
        # An axis line without tick texts (the baseline of a second plot, the line the bars of
        # named factors stand on) is no scale to read, and needs no title.
        for f in title_faults(axis["cls"], axis["titles"]) if ticks else ():
            fault("generic-titles" if "titled" in f else "axis-titles", f)
    boxes = m["boxes"]
    for i, a in enumerate(boxes):
        x0, y0, x1, y1 = a["box"]
        if x0 < -0.5 or y0 < -0.5 or x1 > m["width"] + 0.5 or y1 > m["height"] + 0.5:
            fault("texts", "text %r leaves the canvas %s" % (a["text"], a["box"]))
        for b in boxes[i + 1:]:
            if overlap(a["box"], b["box"]):
                fault("texts", "texts %r and %r overlap" % (a["text"], b["text"]))
    if m["strokedTexts"]:
        fault("texts", "%d texts are stroked" % m["strokedTexts"])
    if any("serif" in f and "sans-serif" not in f for f in m["fonts"]):
        fault("texts", "serif font %s" % m["fonts"])
    if m["series"] > 1 and m["legendTexts"] < m["series"]:
        fault("legend", "%d series but %d legend texts" % (m["series"], m["legendTexts"]))
    if m["emptyLegendTexts"]:
        fault("legend", "%d legend texts are empty" % m["emptyLegendTexts"])
    unlabelled = sorted({round(e["y"], 1) for e in m["legendEntries"] if not e["labelled"]})
    if unlabelled:
        fault("legend", "legend entries without a text beside them at y %s" % unlabelled)
    looks = {}
    for e in m["legendLooks"]:
        twin = looks.setdefault((e["legend"], e["look"]), e["text"])
        if twin != e["text"]:
            fault("series-styles", "legend entries %r and %r look the same (%s)" %
                  (twin, e["text"], e["look"]))
    seen = {}
    for statistic, colour, tag in m["statistics"]:
        seen.setdefault(statistic, set()).add(colour)
    owners = {}
    for statistic, colours in sorted(seen.items()):
        for colour in colours:
            owners.setdefault(colour, []).append(statistic)
    for colour, statistics in sorted(owners.items()):
        if len(statistics) > 1:
            fault("statistic-colours", "statistics %s share the colour %s" % (statistics, colour))
    for statistic, colours in sorted(seen.items()):
        if len(colours) > 1:
            fault("statistic-colours", "statistic %r drawn in %d colours %s" %
                  (statistic, len(colours), sorted(colours)))
        elif statistic_colours is not None:
            colour = next(iter(colours))
            first = statistic_colours.setdefault(statistic, (colour, name))
            if first[0] != colour:
                fault("statistic-colours", "statistic %r is %s here but %s in %s" %
                      (statistic, colour, first[0], first[1]))
    if m["drawn"] == 0 and not m["emptyNotices"]:
        fault("empty-groups", "nothing is plotted (%d marks, none with a size) and no "
                              "text.empty-notice says so" % m["marks"])
    if m["drawn"] == 0 and any(a["ticks"] for a in m["axes"]):
        fault("empty-groups", "nothing is plotted, yet axes with ticks are drawn %s" %
              [a["ticks"] for a in m["axes"] if a["ticks"]])
    for series, count in sorted(m["markers"].items()):
        if count > MARKED_POINTS_MAX:
            fault("marked-points", "series %r has %d point markers (more than %d: draw the "
                                   "line alone)" % (series, count, MARKED_POINTS_MAX))
    size = os.path.getsize(path)
    if size >= REPORT_BYTES or m["longest"] > MARKED_POINTS_MAX:
        print("%s: %d bytes, a series of %d points, drawn in %.0f ms" %
              (name, size, m["longest"], drawn_ms))
    return out, (size, drawn_ms, name)


VISIBLE = """return Array.from(document.querySelectorAll('section.group'))
               .filter(s => !s.hidden).map(s => s.id);"""

PAGE = """
const sections = Array.from(document.querySelectorAll('section.group, main > section'));
const links = Array.from(document.querySelectorAll('nav.toc ol a'));
function content(s) {
  return Array.from(s.children).filter(c => !/^H[1-6]$/.test(c.tagName));
}
function notices(s) { return s.querySelectorAll('.empty-notice, p.empty-group').length; }
function graphs(s) {
  const all = Array.from(s.querySelectorAll('figure.graph'));
  return [all.length, all.filter(f => f.querySelector('.empty-notice, p.empty-group')).length];
}
function filled(s) {
  return Array.from(s.querySelectorAll('table, svg, pre')).filter(e =>
    !e.closest('.empty-group') && !e.querySelector('.empty-notice')).length;
}
// Each contents number sits left of its entry; measured in the entry's font.
const canvas = document.createElement('canvas').getContext('2d');
const items = Array.from(document.querySelectorAll('nav.toc ol > li'));
const numberBoxes = items.map((li, k) => {
  const r = li.getBoundingClientRect(), s = getComputedStyle(li);
  canvas.font = s.fontSize + ' ' + s.fontFamily;
  const w = canvas.measureText((k + 1) + '. ').width;
  // A number needs a little room before it: 0.25em, or it reads as part of the entry before.
  const room = parseFloat(s.fontSize) / 4;
  return [r.left - w - room, r.top, r.left, r.top + (parseFloat(s.lineHeight) || parseFloat(s.fontSize))];
});
const textBoxes = items.map(li => {
  const range = document.createRange(); range.selectNodeContents(li);
  return Array.from(range.getClientRects()).map(r => [r.left, r.top, r.right, r.bottom]);
});
return {
  hasNav: document.querySelector('nav.toc') !== null,
  sections: sections.map(s => ({
    id: s.id, heading: (s.querySelector('h2') || {textContent: ''}).textContent.trim(),
    content: content(s).length, notices: notices(s), filled: filled(s), graphs: graphs(s),
    by: Array.from(s.querySelectorAll('svg[data-by]')).map(v => v.getAttribute('data-by'))})),
  links: links.map(a => [a.getAttribute('href'), a.textContent.trim(),
                         (a.closest('li') || a).textContent.trim()]),
  options: Array.from(document.querySelectorAll('#group-select option')).map(o => o.value),
  numberBoxes: numberBoxes, textBoxes: textBoxes,
  width: document.documentElement.scrollWidth, window: window.innerWidth,
  outer: window.outerWidth,
  parseErrors: document.getElementsByTagName('parsererror').length};
"""


# Walks every section in the page itself, the way a person's clicks do it: each contents link
# clicked, each selector entry chosen, Previous at the first section, then Next to the last,
# and "All"; after each step it waits (at most a second) for the sections it should show.
# Answers the faults as texts.
WALK = """
const done = arguments[arguments.length - 1];
const sections = Array.from(document.querySelectorAll('section.group'));
const ids = sections.map(s => s.id);
const visible = () => sections.filter(s => !s.hidden).map(s => s.id);
const same = (a, b) => a.length === b.length && a.every((x, k) => x === b[k]);
const faults = [];
async function step(what, action, expect) {
  action();
  const end = performance.now() + 1000;
  while (!same(visible(), expect) && performance.now() < end)
    await new Promise(r => setTimeout(r, 5));
  if (!same(visible(), expect))
    faults.push(what + ' shows ' + JSON.stringify(visible()) + ', not ' + JSON.stringify(expect));
}
(async () => {
  if (!same(visible(), ids)) faults.push('not every section is shown at first');
  const links = Array.from(document.querySelectorAll('nav.toc ol a'));
  for (let k = 0; k < links.length; k++)
    await step('contents link ' + (k + 1), () => links[k].click(), [ids[k]]);
  const select = document.getElementById('group-select');
  const choose = v => { select.value = v; select.dispatchEvent(new Event('change')); };
  for (const id of ids.slice().reverse())
    await step('selector entry ' + id, () => choose(id), [id]);
  const prev = document.getElementById('group-prev'), next = document.getElementById('group-next');
  await step('Previous at the first section', () => prev.click(), [ids[0]]);
  for (const id of ids.slice(1)) await step('Next', () => next.click(), [id]);
  await step('Next at the last section', () => next.click(), [ids[ids.length - 1]]);
  await step('"All"', () => choose(''), ids);
  done(faults);
})().catch(e => done(faults.concat(['the walk failed: ' + e])));
"""


def walk(driver, ids):
    """Every section through the page's own controls (see WALK), then the last contents link
    and Previous clicked through WebDriver as a pointer would; the faults as texts."""
    from selenium.webdriver.support.ui import Select
    out = driver.execute_async_script(WALK)
    visible = lambda: driver.execute_script(VISIBLE)  # noqa: E731
    driver.find_elements("css selector", "nav.toc ol a")[-1].click()
    if visible() != ids[-1:]:
        out.append("clicking the last contents link shows %s" % visible())
    if len(ids) > 1:
        driver.find_element("id", "group-prev").click()
        if visible() != ids[-2:-1]:
            out.append("clicking Previous at the last section shows %s" % visible())
    Select(driver.find_element("id", "group-select")).select_by_value("")
    if visible() != ids:
        out.append("choosing \"All\" in the selector shows %s" % visible())
    return out


def page_problems(driver, path):
    """The faults of one HTML page as (check, text) pairs."""
    driver.get("file://" + os.path.abspath(path))
    name = short_name(path)
    out = []

    def fault(check, text):
        out.append((check, "%s: %s" % (name, text)))

    m = driver.execute_script(PAGE)
    messages = console(driver)
    if messages or m["parseErrors"]:
        fault("page-load", "console messages %s, parse errors %d" % (messages, m["parseErrors"]))
    if m["width"] > m["window"] + 1:
        fault("page-width", "the page is %d pixels wide in a window of %d" %
              (m["width"], m["window"]))
    sections = m["sections"]
    for s in sections:
        if s["content"] == 0:
            fault("empty-sections", "section %s (%r) holds its heading alone" %
                  (s["id"], s["heading"]))
    if not m["hasNav"]:
        return out
    ids = [s["id"] for s in sections]
    hrefs = [h for h, _, _ in m["links"]]
    if hrefs != ["#" + i for i in ids] or m["options"][1:] != ids:
        fault("navigation", "contents links %s and selector %s for sections %s" %
              (hrefs, m["options"], ids))
    elif ids:
        for f in walk(driver, ids):
            fault("navigation", f)
    texts = dict((h[1:], entry) for h, _, entry in m["links"])
    for s in sections:
        marked = texts.get(s["id"], "").endswith("(no data)")
        # A section of notices alone, or one whose graphs all show the notice (beside the
        # table they draw), has no data.
        empty = s["notices"] > 0 and (s["filled"] == 0 or s["graphs"][0] == s["graphs"][1] > 0)
        if marked != empty:
            fault("no-data-entries", "section %s (%r) %s" % (
                s["id"], s["heading"], "is listed (no data) but shows data" if marked else
                "shows only empty-group notices but is not listed (no data)"))
    for width in CONTENTS_WIDTHS:
        if width != m["window"]:
            driver.set_window_size(width + m["outer"] - m["window"], 900)
        layout = driver.execute_script(PAGE) if width != m["window"] else m
        for k, (number, own) in enumerate(zip(layout["numberBoxes"], layout["textBoxes"])):
            hit = next((j for j, boxes in enumerate(layout["textBoxes"]) if j != k and
                        any(overlap(a, b) for a in [number] + own for b in boxes)), None)
            if hit is not None:
                fault("contents-layout", "at %d pixels, contents entry %d (%r) or its number "
                                         "overlaps entry %d (%r)" % (
                                             width, k + 1, m["links"][k][1], hit + 1,
                                             m["links"][hit][1]))
                break
    driver.set_window_size(m["outer"], 900)
    # Class variables are the BY variables that have a total ("+") in some group; the group
    # where all of them are on their total is the grand total.
    groups = [dict(p.split("=", 1) for p in s["by"][0].split("|") if "=" in p)
              if s["by"] else None for s in sections]
    totals = {k for g in groups if g for k, v in g.items() if v == "+"}
    for s, g in zip(sections, groups):
        heading = s["heading"]
        if totals and g and all(g.get(k) == "+" for k in totals) and not (
                len(re.findall(r"\bTotals\b", heading)) == 1 and
                re.search(r"(^|: )Totals\b", heading)):
            fault("totals-named", "the grand total (section %s) is headed %r: not \"Totals\" "
                                  "once, first or after the graph's kind" % (s["id"], heading))
    messages = console(driver)
    if messages:
        fault("page-load", "console messages while walking the page %s" % messages)
    return out


def check_files(paths, min_ticks=3, pages=()):
    """Checks every SVG file of paths and every HTML page of pages in one browser; prints the
    faults and answers whether there were none."""
    if not paths and not pages:
        print("no SVG files or pages to check")
        return False
    driver = browser()
    faults, sizes, colours = [], [], {}
    try:
        # The first file loaded warms the browser up: loaded twice, its draw time is its own.
        if paths:
            driver.get("file://" + os.path.abspath(paths[0]))
            driver.execute_async_script(DRAW_TIME)
            console(driver)
        for p in paths:
            found, size = problems_of(driver, p, min_ticks, colours)
            faults += found
            sizes.append(size)
        for p in pages:
            faults += page_problems(driver, p)
    finally:
        driver.quit()
    if sizes:
        largest = max(sizes)
        slowest = max(sizes, key=lambda s: s[1])
        print("%d SVG files: the largest %s, %d bytes; the slowest to draw %s, %.0f ms" %
              (len(sizes), largest[2], largest[0], slowest[2], slowest[1]))
    for check, text in faults:
        print("[%s] %s" % (check, text))
    return not faults
