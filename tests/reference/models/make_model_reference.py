#!/usr/bin/python3
"""Reference values of the model services' tests, written once as CSV next to this script.

The series are made exactly as the tests make them: shocks from the congruential recursion
s <- (69069 s + 1) mod 2^32, u = s / 2^32 - 0.5 (exact in doubles), starting at s = 12345.
Run from this folder with Debian's python3-numpy, python3-scipy and python3-statsmodels.
"""
import csv
import numpy as np
import scipy.linalg.lapack as lapack
import statsmodels.api as sm
from statsmodels.tsa.api import VAR


def shocks(n):
    s, out = 12345, []
    for _ in range(n):
        s = (69069 * s + 1) % 4294967296
        out.append(s / 4294967296 - 0.5)
    return out


def write(name, header, rows):
    with open(name, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(header)
        for r in rows:
            w.writerow([repr(v) if isinstance(v, float) else v for v in r])


# VAR(1) of (y1, y2) with the exogenous x: the recursion of the program test.
T = 60
u = shocks(2 * T)
y1 = y2 = 0.0
rows = []
for t in range(1, T + 1):
    e1 = u[2 * t - 2]
    e2 = 0.5 * u[2 * t - 1]
    x = float(t % 7 - 3)
    n1 = 0.5 + 0.6 * y1 + 0.1 * y2 + 0.3 * x + e1
    n2 = -0.2 + 0.2 * y1 + 0.4 * y2 - 0.5 * x + e2
    y1, y2 = n1, n2
    rows.append((t, x, y1, y2))
data = np.array(rows)
write("var_series.csv", ["t", "x", "y1", "y2"], rows)
res = VAR(data[:, 2:4], exog=data[:, 1:2]).fit(1, trend="c")
# statsmodels orders each equation's parameters: const, exog, lag y1, lag y2.
names = {0: ["C1", "B1", "A11", "A12"], 1: ["C2", "B2", "A21", "A22"]}
params = res.params
bse = res.bse
out = []
for eq in range(2):
    for j, n in enumerate(names[eq]):
        out.append((["Y1", "Y2"][eq], n, float(params[j, eq]), float(bse[j, eq])))
write("var_estimates.csv", ["equation", "parameter", "estimate", "stderr"], out)
sig = res.sigma_u
write("var_sigma.csv", ["row", "col", "value"],
      [(i, j, float(sig[i, j])) for i in range(2) for j in range(i + 1)])
cov = res.cov_params()
k = 4
cv = []
for eq in range(2):
    idx = [j * 2 + eq for j in range(k)]  # statsmodels stacks parameters row by row
    for a in range(k):
        for b in range(a + 1):
            cv.append((["Y1", "Y2"][eq], names[eq][a], names[eq][b], float(cov.iloc[idx[a], idx[b]]
                       if hasattr(cov, "iloc") else cov[idx[a], idx[b]])))
write("var_parmcov.csv", ["equation", "row", "col", "value"], cv)

# Ordinary least squares y = a + b x, the restricted fit with a + b = 2.5 (the KKT system), a
# Wald test of a = 1, b = 2 and the estimate a + 3 b with its delta-method standard error.
n = 20
v = shocks(n)
x = np.arange(1, n + 1, dtype=float)
y = np.array([1.0 + 2.0 * x[i] + v[i] for i in range(n)])
write("ols_series.csv", ["x", "y"], [(float(x[i]), float(y[i])) for i in range(n)])
X = np.column_stack([np.ones(n), x])
b, *_ = np.linalg.lstsq(X, y, rcond=None)
resid = y - X @ b
s2 = resid @ resid / (n - 2)
V = s2 * np.linalg.inv(X.T @ X)
R = np.array([[1.0, 1.0]])
q = np.array([2.5])
kkt = np.block([[X.T @ X, R.T], [R, np.zeros((1, 1))]])
sol = np.linalg.solve(kkt, np.concatenate([X.T @ y, q]))
br = sol[:2]
rr = y - X @ br
s2r = rr @ rr / (n - 2 + 1)
A = np.linalg.inv(X.T @ X)
M = A - A @ R.T @ np.linalg.inv(R @ A @ R.T) @ R @ A
Vr = s2r * M
Rt = np.eye(2)
qt = np.array([1.0, 2.0])
g = Rt @ b - qt
wald = float(g @ np.linalg.solve(Rt @ V @ Rt.T, g))
from scipy import stats
c = np.array([1.0, 3.0])
est = float(c @ b)
est_se = float(np.sqrt(c @ V @ c))
write("ols_results.csv", ["name", "value"], [
    ("a", float(b[0])), ("b", float(b[1])),
    ("se_a", float(np.sqrt(V[0, 0]))), ("se_b", float(np.sqrt(V[1, 1]))),
    ("ra", float(br[0])), ("rb", float(br[1])),
    ("rse_a", float(np.sqrt(Vr[0, 0]))), ("rse_b", float(np.sqrt(Vr[1, 1]))),
    ("wald", wald), ("wald_p", float(stats.chi2.sf(wald, 2))),
    ("estimate", est), ("estimate_se", est_se),
    ("estimate_p", float(2 * stats.t.sf(abs(est / est_se), n - 2))),
])

# Pivoted Cholesky of a rank-2 4 x 4 matrix.
G = np.array([[1.0, 2.0], [0.5, -1.0], [3.0, 0.0], [-1.0, 1.5]])
S = G @ G.T
L, piv, rank, info = lapack.dpstrf(S, lower=1, tol=1e-10)
L = np.tril(L)
L[:, rank:] = 0.0
out = [("rank", -1, -1, float(rank))]
out += [("pivot", i, -1, float(piv[i] - 1)) for i in range(4)]
out += [("matrix", i, j, float(S[i, j])) for i in range(4) for j in range(i + 1)]
out += [("factor", i, j, float(L[i, j])) for i in range(4) for j in range(min(i + 1, rank))]
write("cholesky_pivoted.csv", ["what", "i", "j", "value"], out)

# The workspace's error covariance with decay 0.9: the VAR residuals of the last T periods
# weighted 0.9^(T - t), uncentred, divided by the sum of the weights.
E = np.asarray(res.resid)
T_e = E.shape[0]
wts = np.array([0.9 ** (T_e - t) for t in range(1, T_e + 1)])
C = (E * wts[:, None]).T @ E / wts.sum()
write("var_decay_cov.csv", ["row", "col", "value"],
      [(i, j, float(C[i, j])) for i in range(2) for j in range(2)])
