#!/bin/sh
# A compiled exp(-2*t)*sin(3*t) + t**2 called at a double, side by side with
# CPython calling the same lambda over the math module and sympy's lambdify
# of the expression, in one run (best of 5 for each).
# Usage: bench/pysym_vs_cpython.sh [build dir]   (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
. "$here/engine_bench.sh"
run_engine_bench pysym_bench "$build"

python3 - "$ours" <<'PY'
import json, math, sys, timeit

ours = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        ours[b["run_name"]] = b["real_time"]

def best_ns(stmt, env):
    timer = timeit.Timer(stmt, globals=env)
    loops, _ = timer.autorange()
    return min(timer.repeat(repeat=5, number=loops)) / loops * 1e9

env = {"f": lambda t: math.exp(-2 * t) * math.sin(3 * t) + t ** 2, "t": 0.7}
cpython = best_ns("f(t)", env)
rows = [("engine compiled call", ours["BM_CompiledCall"]),
        ("engine compiled call (mp flag)", ours["BM_CompiledCallMpFlag"]),
        ("engine evaluator only", ours["BM_EvaluatorOnly"]),
        ("CPython lambda", cpython)]
try:
    import sympy
    ts = sympy.Symbol("t")
    g = sympy.lambdify(ts, sympy.exp(-2 * ts) * sympy.sin(3 * ts) + ts ** 2, "math")
    rows.append(("sympy lambdify (math)", best_ns("g(t)", {"g": g, "t": 0.7})))
except ImportError:
    rows.append(("sympy lambdify", float("nan")))

print(f"{'exp(-2*t)*sin(3*t) + t**2 at 0.7':<34}{'ns/call':>10}{'vs CPython':>12}")
for name, ns in rows:
    print(f"{name:<34}{ns:>10.1f}{cpython / ns:>11.2f}x")
PY
