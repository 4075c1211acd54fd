# Opens pages in headless Chromium as a reader would and prints, per page, the seconds from the
# request to the first frame drawn after the page's load event, one line "seconds PATH". Run by
# bench_graph_pages; uses Debian's python3-selenium and chromium-driver.
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "programs"))
import svg_browser  # noqa: E402

svg_browser.reexec()

FIRST_FRAME = """const done = arguments[arguments.length - 1];
requestAnimationFrame(() => requestAnimationFrame(() => done(document.readyState)));"""

driver = svg_browser.browser(1200, 900)
try:
    driver.get("about:blank")
    for path in sys.argv[1:]:
        start = time.monotonic()
        driver.get("file://" + os.path.abspath(path))
        state = driver.execute_async_script(FIRST_FRAME)
        seconds = time.monotonic() - start
        print("%.4f %s" % (seconds if state == "complete" else -1, path), flush=True)
finally:
    driver.quit()
