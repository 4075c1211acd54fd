"""Renders one PNG per chart kind from the files of real runs, as headless Chromium shows them,
for the user's guide (docs/images/ by default):

    python3 tests/tools/chart_screenshots.py [--out DIR] FOLDER...
    python3 tests/tools/chart_screenshots.py [--out DIR] --run BUILD_DIR [FOLDER...]

FOLDERs hold what runs wrote (searched through): the graphs of the HTML destination
(EfficientFrontier*.svg, AssetLiability*.svg, CumAssetLiability*.svg) and its pages, the folders
of `qor graph` (LIBREF_MEMBER/g*.svg and index.html) and of the yield-curve display
(YLDCURVE_n/curves.svg). For each kind the first file found is taken, in the order of the
FOLDERs, then of the paths (g2 before g10); a chart that shows only an empty-group notice is
passed over; of the HTML destination's pages, the one with the most sections. --run first runs tests/programs/charts_browser.qor and its check with the qor of
BUILD_DIR in a new folder, which then comes first. Prints each PNG written; ends 1 when a kind
was not found.

Needs Debian's python3-selenium, chromium and chromium-driver."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "programs"))
import svg_browser  # noqa: E402

svg_browser.reexec()

# Kind, PNG name, what a file's path (below its FOLDER, with / and in lower case) must match.
KINDS = [
    ("efficient frontier", "frontier", r"(^|/)efficientfrontier\d*\.svg$"),
    ("P/L curve", "plcurve", r"_plcurve/g\d+\.svg$"),
    ("P/L surface", "plsurface", r"_plsurf/g\d+\.svg$"),
    ("density with statistics and importance", "density", r"_sim(dens|stat|rfim)/g\d+\.svg$"),
    ("over time", "over-time", r"_simtime/g\d+\.svg$"),
    ("gap bars", "gap", r"(^|/)assetliability\d*\.svg$"),
    ("cumulative gaps", "cumulative-gap", r"(^|/)cumassetliability\d*\.svg$"),
    ("yield curves", "yield-curves", r"yldcurve_\d+/curves\.svg$"),
    ("qor graph index page", "graph-index", r"_(plcurve|plsurf|sim\w+)/index\.html$"),
    ("HTML destination page", "html-page", None),
]
PAGE_SIZE = (1100, 1000)


def natural(path):
    return [int(p) if p.isdigit() else p for p in re.split(r"(\d+)", path)]


def files_of(folder):
    found = []
    for top, dirs, names in os.walk(folder):
        dirs.sort()
        found += [os.path.join(top, n) for n in names]
    return sorted(found, key=natural)


def html_destination_page(path):
    """A page the HTML destination wrote (its title is the destination's and it shows a graph):
    its number of sections, else 0."""
    if not path.endswith(".html"):
        return 0
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if "<title>QOR output</title>" not in text or 'class="graph"' not in text:
        return 0
    return text.count("<section")


def empty_chart(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return 'class="empty-notice"' in f.read()


def pick(folders):
    """The file of each kind: {png name: path}. Of the HTML destination's pages, the one with
    the most sections in the first folder that has one."""
    chosen = {}
    for folder in folders:
        pages = []
        for path in files_of(folder):
            rel = os.path.relpath(path, folder).replace(os.sep, "/").lower()
            for _, png, pattern in KINDS:
                if png in chosen:
                    continue
                if pattern is None:
                    pages.append((html_destination_page(path), path))
                elif re.search(pattern, rel) and not (path.endswith(".svg") and empty_chart(path)):
                    chosen[png] = path
        sections, page = max(pages, default=(0, None), key=lambda p: p[0])
        if sections and "html-page" not in chosen:
            chosen["html-page"] = page
    return chosen


def shoot(driver, path, png):
    """One PNG of the file: an SVG at its own size, a page at PAGE_SIZE from its top."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": PAGE_SIZE[0], "height": PAGE_SIZE[1], "deviceScaleFactor": 1, "mobile": False})
    driver.get("file://" + os.path.abspath(path))
    if path.endswith(".svg"):
        w, h = driver.execute_script(
            "const b = document.documentElement.viewBox.baseVal;"
            "return [Math.ceil(b.width), Math.ceil(b.height)];")
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": w, "height": h, "deviceScaleFactor": 1, "mobile": False})
    else:
        h = driver.execute_script("return document.documentElement.scrollHeight")
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": PAGE_SIZE[0], "height": min(h, PAGE_SIZE[1]), "deviceScaleFactor": 1,
            "mobile": False})
    driver.execute_async_script(svg_browser.DRAW_TIME)
    driver.save_screenshot(png)


def run_charts(build):
    """Runs charts_browser.qor and its check (which draws the qor graph and yield folders) in a
    new folder; answers that folder."""
    folder = tempfile.mkdtemp(prefix="chart_screenshots.")
    env = dict(os.environ, QOR=os.path.join(build, "bin", "qor"),
               QOR_MODULE_PATH=os.path.join(build, "lib"),
               QORMETA=os.path.join(folder, "metadata"))
    files = os.path.join(folder, "files")
    os.mkdir(files)
    programs = os.path.join(ROOT, "tests", "programs")
    for command in ([env["QOR"], "--generic", "-log", os.path.join(folder, "log"),
                     "-print", os.path.join(folder, "lst"),
                     os.path.join(programs, "charts_browser.qor")],
                    ["/usr/bin/python3", os.path.join(programs, "charts_browser.check"), files,
                     os.path.join(folder, "lst")]):
        done = subprocess.run(command, cwd=files, env=env, capture_output=True, text=True)
        if done.returncode != 0:
            print("%s ended %d:\n%s%s" % (" ".join(command[:2]), done.returncode,
                                          done.stdout[-3000:], done.stderr[-3000:]))
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folders", nargs="*")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "images"))
    parser.add_argument("--run", metavar="BUILD_DIR")
    args = parser.parse_args()
    folders = list(args.folders)
    made = None
    if args.run:
        made = run_charts(os.path.abspath(args.run))
        folders.insert(0, made)
    if not folders:
        parser.error("name the folders of a run, or --run BUILD_DIR")
    chosen = pick(folders)
    os.makedirs(args.out, exist_ok=True)
    driver = svg_browser.browser()
    try:
        for kind, png, _ in KINDS:
            if png not in chosen:
                print("no %s found" % kind)
                continue
            target = os.path.join(args.out, png + ".png")
            shoot(driver, chosen[png], target)
            print("%s: %s from %s" % (kind, target, chosen[png]))
    finally:
        driver.quit()
    if made:
        shutil.rmtree(os.path.dirname(made), ignore_errors=True)
    return 0 if len(chosen) == len(KINDS) else 1


if __name__ == "__main__":
    sys.exit(main())
