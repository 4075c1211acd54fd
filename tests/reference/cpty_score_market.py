# Reference values of cpty_score_market: the score model pd = 0.002 * rating * 100 / spot of
# counterparties C1 (rating 2) and C2 (rating 5) at spot 100 and at spot 80 (the scenario
# DOWN, -20 %), and the book's value sum of notional * (1 - pd) * spot / 100 over B1 (100, C1)
# and B2 (200, C2) in both states. Writes cpty_score_market.csv.
import csv, os

def pd(rating, spot):
    return 0.002 * rating * (100 / spot)

def book(spot):
    return 100 * (1 - pd(2, spot)) * spot / 100 + 200 * (1 - pd(5, spot)) * spot / 100

rows = [("score", cid, spot, pd(rating, spot)) for cid, rating in (("C1", 2), ("C2", 5))
        for spot in (100.0, 80.0)]
rows += [("scen_base", "", 100.0, book(100.0)), ("scen_value", "", 80.0, book(80.0))]
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "cpty_score_market.csv"),
          "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["what", "id", "spot", "value"])
    for r in rows:
        w.writerow([r[0], r[1], repr(r[2]), repr(r[3])])
