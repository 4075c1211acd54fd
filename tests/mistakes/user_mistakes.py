# A table of user mistakes, each a few lines of program run after a small prelude in a fresh
# qor process in an empty directory: the log must hold the expected message texts (which name
# the statement or option and say what to do) and the step must end nonzero where it did not
# do what was asked (zero where it did, with a warning). Arguments: the qor command and the
# prelude program (tests/docs/statements_prelude.qor, which makes envlib.menv).
import os
import subprocess
import sys
import tempfile

RADA = "proc rada;\n  environment open=envlib.menv;\n"

# (what, program after the prelude, expected status: "nonzero" or 0, texts the log holds)
CASES = [
    ("a run option beside OPTIONS= of PROJECT",
     RADA + "  project p2 portfolio=mbook analysis=(pc) alpha=0.01;\nrun;\n",
     "nonzero", ["alpha at line", "project statement itself", "inside OPTIONS=( )"]),
    ("a run option beside OPTIONS= of RUNPROJECT",
     RADA + "  runproject p out=r1 evtcutoff=10;\nrun;\n",
     "nonzero", ["evtcutoff at line", "runproject statement itself", "inside OPTIONS=( )"]),
    ("an option no statement has",
     RADA + "  project p3 portfolio=mbook nosuchoption=1;\nrun;\n",
     "nonzero", ["nosuchoption at line", "is not an option of the project statement."]),
    ("a VALLIB= name longer than any output name",
     RADA + "  runproject p portfolio=(mbook=(vallib=" + "v" * 33 + ", n_aparts=2)) out=m;\nrun;\n",
     "nonzero", ["longer than 32 characters"]),
    ("a VALLIB= name of no output",
     RADA + "  runproject p portfolio=(mbook=(vallib=nosuchoutput9, n_aparts=2)) out=m;\nrun;\n",
     "nonzero", ["nosuchoutput9", "VALLIB"]),
    ("a simulation by month over a source without an interval",
     RADA + "  marketdata nointerval file=envlib.hist type=scenarios;\n"
     "  simulation us method=scenarios data=nointerval horizon=(1) interval=month;\n"
     "  project p4 portfolio=mbook analysis=(us) data=(today nointerval) rundate='31DEC2021'd;\n"
     "  runproject p4 out=r4;\nrun;\n",
     "nonzero", ["has no INTERVAL=", "add INTERVAL=month to the MARKETDATA statement"]),
    ("a scenario std change of a factor without a volatility",
     RADA + "  scenario sc changes=(shift 2 std);\n"
     "  project p5 portfolio=mbook analysis=(sc) data=(today) rundate='31DEC2021'd;\n"
     "  runproject p5 out=r5;\nrun;\n",
     0, ["has no volatility, so its std change leaves it unchanged", "TYPE=VOLATILITY"]),
    ("a P/L curve whose every factor lacks a volatility, beside an analysis that runs",
     RADA + "  plcurve pcs curves=(shift min=-1 max=1 n=3 std);\n"
     "  project p6 portfolio=mbook analysis=(pc pcs) data=(today) rundate='31DEC2021'd;\n"
     "  runproject p6 out=r6;\nrun;\n",
     "nonzero", ["has no volatility", "produced no market state and is left out"]),
    ("a market data source without TYPE=",
     RADA + "  marketdata nokind file=envlib.market;\nrun;\n",
     "nonzero", ["market data source nokind needs TYPE=", "CURRENT, TIMESERIES"]),
    ("READ without OUT=",
     RADA + "  read sources=booksrc;\nrun;\n",
     "nonzero", ["READ needs OUT=", "name the portfolio file to write"]),
    ("a P/L curve item without N=",
     RADA + "  plcurve pn curves=(y1 min=-0.01 max=0.01 abs);\nrun;\n",
     "nonzero", ["N is missing for y1 of analysis pn", "write the number of points"]),
    ("an instrument data source without FORMAT=",
     RADA + "  instdata noformat file=work.book type=lin;\nrun;\n",
     "nonzero", ["noformat needs FORMAT=", "SIMPLE"]),
    ("a project that is not defined",
     RADA + "  runproject nosuchproject out=r7;\nrun;\n",
     "nonzero", ["Project nosuchproject is not defined", "define it with a PROJECT statement"]),
]


def main():
    qor, prelude_path = os.path.abspath(sys.argv[1]), sys.argv[2]
    with open(prelude_path) as f:
        prelude = f.read()
    failures = 0
    for what, text, status, expected in CASES:
        with tempfile.TemporaryDirectory() as work:
            program = os.path.join(work, "mistake.qor")
            with open(program, "w") as f:
                f.write(prelude + "\n" + text)
            log = os.path.join(work, "log")
            run = subprocess.run([qor, "--generic", "-print", os.path.join(work, "lst"),
                                  "-log", log, program], cwd=work, capture_output=True, text=True)
            with open(log) as f:
                logged = f.read()
        problems = []
        if status == "nonzero" and run.returncode == 0:
            problems.append("the step ended 0")
        if status == 0 and run.returncode != 0:
            problems.append("the step ended %d" % run.returncode)
        problems += ["the log lacks %r" % e for e in expected if e not in logged]
        if "Internal error" in logged:
            problems.append("the log holds an internal error")
        if problems:
            failures += 1
            print("FAIL", what + ":", "; ".join(problems))
            tail = logged.splitlines()[-25:]
            print("\n".join("  | " + l for l in tail))
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
