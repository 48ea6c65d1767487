#!/usr/bin/env python3
"""The stepping capabilities at their largest n beside plain CPython loops.

Usage: loops_vs_cpython.py [build dir]   (default: build)

For each long run of <build dir>/bench/subject_bench (a whole solve: the
answer and its check, that is the procedure run twice) it times the same
loop written plainly in CPython, run once, with the typed right-hand side as
a lambda over the math module, and prints both as medians of 5 runs with the
ratio CPython / engine. The engine is ahead of CPython on a row when the ratio
is above 1.
"""
import json
import math
import os
import statistics
import subprocess
import sys
import timeit

REPEATS = 5


# ---- The loops, as a plain Python program would write them ----

def euler(f, t0, y0, h, n):
    y = y0
    for k in range(n):
        y = y + h * f(t0 + k * h, y)
        if not math.isfinite(y) or 1e100 < abs(y):
            raise ValueError("the numerical solution overflows")
    return y, t0 + n * h


def heun(f, t0, y0, h, n):
    y = y0
    for k in range(n):
        k1 = f(t0 + k * h, y)
        k2 = f(t0 + (k + 1) * h, y + h * k1)
        y = y + (h * (k1 + k2)) / 2
        if not math.isfinite(y) or 1e100 < abs(y):
            raise ValueError("the numerical solution overflows")
    return y, t0 + n * h


def midpoint(f, t0, y0, h, n):
    y = y0
    for k in range(n):
        t = t0 + k * h
        k1 = f(t, y)
        k2 = f(t + h / 2, y + (h * k1) / 2)
        y = y + h * k2
        if not math.isfinite(y) or 1e100 < abs(y):
            raise ValueError("the numerical solution overflows")
    return y, t0 + n * h


def rk4(f, t0, y0, h, n):
    y = y0
    for k in range(n):
        t = t0 + k * h
        k1 = f(t, y)
        k2 = f(t + h / 2, y + (h * k1) / 2)
        k3 = f(t + h / 2, y + (h * k2) / 2)
        k4 = f(t0 + (k + 1) * h, y + h * k3)
        y = y + (h * (((k1 + 2 * k2) + 2 * k3) + k4)) / 6
        if not math.isfinite(y) or 1e100 < abs(y):
            raise ValueError("the numerical solution overflows")
    return y, t0 + n * h


def rk4_system(F, G, t0, x0, y0, h, n):
    x, y = x0, y0
    for k in range(n):
        t = t0 + k * h
        k1x = F(t, x, y)
        k1y = G(t, x, y)
        th = t + h / 2
        x2, y2 = x + (h * k1x) / 2, y + (h * k1y) / 2
        k2x = F(th, x2, y2)
        k2y = G(th, x2, y2)
        x3, y3 = x + (h * k2x) / 2, y + (h * k2y) / 2
        k3x = F(th, x3, y3)
        k3y = G(th, x3, y3)
        t1 = t0 + (k + 1) * h
        x4, y4 = x + h * k3x, y + h * k3y
        k4x = F(t1, x4, y4)
        k4y = G(t1, x4, y4)
        x, y = (x + (h * (((k1x + 2 * k2x) + 2 * k3x) + k4x)) / 6,
                y + (h * (((k1y + 2 * k2y) + 2 * k3y) + k4y)) / 6)
        if not (math.isfinite(x) and math.isfinite(y)) or 1e100 < max(abs(x), abs(y)):
            raise ValueError("the numerical solution overflows")
    return x, y, t0 + n * h


def backward_euler(F, DF, t0, y0, h, n):
    y = y0
    for k in range(n):
        t_next = t0 + (k + 1) * h
        Y = y + h * F(t0 + k * h, y)
        for _ in range(100):
            g = (Y - y) - h * F(t_next, Y)
            slope = 1 - h * DF(t_next, Y)
            if slope == 0:
                raise ValueError("Newton's method met a zero derivative")
            d = g / slope
            Y = Y - d
            if abs(d) <= max(1e-15, 4e-16 * abs(Y)):
                break
        else:
            raise ValueError("Newton's method did not converge for the implicit step")
        if 1 <= h * abs(DF(t_next, Y)):
            raise ValueError("the step is too large for a unique implicit solution (needs h*|df/dy| < 1)")
        y = Y
        if not math.isfinite(y) or 1e100 < abs(y):
            raise ValueError("the numerical solution overflows")
    return y, t0 + n * h


def heat_ftcs(u, r, n):
    u = [float(v) for v in u]
    N = len(u)
    for _ in range(n):
        u = [u[0]] + [u[i] + r * ((u[i + 1] - 2 * u[i]) + u[i - 1]) for i in range(1, N - 1)] + [u[-1]]
        if 1e100 < max([abs(v) for v in u]):
            raise ValueError("the scheme blew up (unstable for r > 1/2)")
    return u, r <= 0.5


def crank_nicolson(u, r, n):
    u = [float(v) for v in u]
    N = len(u)
    m = N - 2
    for _ in range(n):
        d = [((r / 2) * u[i - 1] + (1 - r) * u[i]) + (r / 2) * u[i + 1] for i in range(1, m + 1)]
        d[0] += (r / 2) * u[0]
        d[-1] += (r / 2) * u[-1]
        a, c, b = (-r) / 2, (-r) / 2, 1 + r
        cp, dp = [0.0] * m, [0.0] * m
        cp[0], dp[0] = c / b, d[0] / b
        for j in range(1, m):
            w = b - a * cp[j - 1]
            cp[j] = c / w
            dp[j] = (d[j] - a * dp[j - 1]) / w
        x = [0.0] * m
        x[-1] = dp[-1]
        for j in range(m - 2, -1, -1):
            x[j] = dp[j] - cp[j] * x[j + 1]
        u = [u[0]] + x + [u[-1]]
    return u


TAYLOR = {"euler": [1, 1], "heun": [1, 1, 0.5], "midpoint": [1, 1, 0.5], "rk4": [1, 1, 0.5, 1.0 / 6.0, 1.0 / 24.0]}


def step_limit(method, lam):
    c = TAYLOR[method]

    def gap(x):
        return abs(sum([ck * (-x) ** k for k, ck in enumerate(c)])) - 1

    lo, hi = 1.0, 4.0
    for _ in range(200):
        mid = (lo + hi) / 2
        if gap(mid) <= 0:
            lo = mid
        else:
            hi = mid
        if hi - lo <= 4e-16 * hi:
            break
    return lo / abs(lam), -lo


def lyapunov(r, x0, n):
    # Only the last three iterates of the settling phase are read.
    x, x1, x2 = x0, None, None
    for k in range(1000000):
        x, x1, x2 = (r * x) * (1 - x), x, x1
        if k >= 2 and abs(x - x2) < 1e-14:
            break
    else:
        raise ValueError("the orbit does not settle on a fixed point or a 2-cycle")
    s = 0.0
    for _ in range(n):
        d = abs(r * (1 - 2 * x))
        if d == 0:
            raise ValueError("the orbit is superstable (f'(x) = 0): the exponent is minus infinity")
        s += math.log(d)
        x = (r * x) * (1 - x)
    y = (r * x) * (1 - x)
    attractor = "fixed point" if abs(y - x) < 1e-12 else "2-cycle"
    if attractor == "fixed point" and abs(x) < 1e-12:
        attractor = "fixed point 0"
    return s / n, attractor


def refused(loop, *args):
    try:
        loop(*args)
    except ValueError:
        pass


# The same grid as subject_bench's long runs: one arch of a sine, 200 values.
GRID = [100.0 * math.sin(3.141592653589793 * i / 199.0) for i in range(200)]

T_PLUS_Y = lambda t, y: t + y
DECAY_SIN = lambda t, y: -2 * y + math.sin(t)

# (engine benchmark, CPython statement, its names)
CASES = []
for key, method in [("euler_method", "euler"), ("improved_euler_method", "heun"),
                    ("midpoint_method", "midpoint"), ("runge_kutta_4", "rk4")]:
    CASES.append((f"{key}/n=10000", f"{method}(f, 0.0, 1.0, 0.0001, 10000)", {"f": T_PLUS_Y}))
    CASES.append((f"{key}/n=10000/sin", f"{method}(f, 0.0, 1.0, 0.0001, 10000)", {"f": DECAY_SIN}))
CASES += [
    ("runge_kutta_4_system/n=10000", "rk4_system(F, G, 0.0, 1.0, 0.0, 0.001, 10000)",
     {"F": lambda t, x, y: y, "G": lambda t, x, y: -x}),
    ("runge_kutta_4_system/n=10000/sin", "rk4_system(F, G, 0.0, 1.0, 0.0, 0.001, 10000)",
     {"F": lambda t, x, y: y, "G": lambda t, x, y: -math.sin(x)}),
    ("backward_euler_method/n=10000", "backward_euler(F, DF, 0.0, 1.0, 0.0001, 10000)",
     {"F": lambda t, y: -2 * y + t, "DF": lambda t, y: -2}),
    ("backward_euler_method/n=10000/sin", "backward_euler(F, DF, 0.0, 1.0, 0.0001, 10000)",
     {"F": DECAY_SIN, "DF": lambda t, y: -2}),
    ("heat_ftcs_steps/n=1000", "heat_ftcs(u, 0.25, 1000)", {"u": GRID}),
    ("crank_nicolson_steps/n=1000", "crank_nicolson(u, 1.0, 1000)", {"u": GRID}),
    ("explicit_step_limit/rk4", "step_limit('rk4', -20.0)", {}),
    ("logistic_map_lyapunov/n=1000000", "lyapunov(2.5, 0.3, 1000000)", {}),
    ("logistic_map_lyapunov/chaotic", "refused(lyapunov, 3.9, 0.3, 1000)", {}),
]


def engine_medians(binary):
    """Median milliseconds of every long run of subject_bench, by name."""
    names = "|".join(name.replace("=", "[=]") for name, _, _ in CASES)
    out = subprocess.run(
        [binary, "--benchmark_format=json", f"--benchmark_repetitions={REPEATS}",
         f"--benchmark_filter=^({names})(/repeats:[0-9]+)?$"],
        check=True, capture_output=True, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            medians[b["run_name"].split("/repeats:")[0]] = b["real_time"] * scale
        if b.get("error_occurred"):
            raise SystemExit(f"{b['run_name']}: {b.get('error_message')}")
    return medians


def cpython_median_ms(stmt, env):
    timer = timeit.Timer(stmt, globals={**globals(), **env})
    loops, _ = timer.autorange()
    return statistics.median(timer.repeat(repeat=REPEATS, number=loops)) / loops * 1e3


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
    ours = engine_medians(os.path.join(build, "bench", "subject_bench"))
    print(f"CPython {sys.version.split()[0]}; medians of {REPEATS} runs; the engine's time is a whole solve "
          "(answer and check), CPython's one run of the loop")
    print(f"{'run':<36}{'engine ms':>11}{'CPython ms':>12}{'ratio':>8}")
    slowest = None
    for name, stmt, env in CASES:
        theirs = cpython_median_ms(stmt, env)
        ratio = theirs / ours[name]
        slowest = ratio if slowest is None else min(slowest, ratio)
        print(f"{name:<36}{ours[name]:>11.3f}{theirs:>12.3f}{ratio:>7.2f}x")
    print(f"smallest ratio: {slowest:.2f}x (the engine's answer and check beat one CPython run above 1)")


if __name__ == "__main__":
    main()
