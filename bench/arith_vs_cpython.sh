#!/bin/sh
# py_add, py_mul and py_truediv on small ints, floats and Fractions, side by
# side with the same operations in CPython (timeit, best of 5), in one run.
# Usage: bench/arith_vs_cpython.sh [build dir]   (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
. "$here/engine_bench.sh"
run_engine_bench arith_bench "$build"

python3 - "$ours" <<'EOF'
import json, sys, timeit

ours = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        ours[b["run_name"]] = (b["real_time"], b.get("allocs", 0.0))

setups = {
    "Int": "a = 12345; b = 678",
    "Float": "a = 1.5; b = 2.25",
    "Fraction": "from fractions import Fraction; a = Fraction(1, 3); b = Fraction(2, 7)",
}
ops = [("Add", "a + b"), ("Mul", "a * b"), ("TrueDiv", "a / b")]

def cpython_ns(stmt, setup):
    t = timeit.Timer(stmt, setup)
    n, _ = t.autorange()
    return min(t.repeat(5, n)) / n * 1e9

# On a shared machine CPython's speed drifts within a run, so its loop alone
# is timed beside every operation, right before it, under the same setup.
print(f"CPython {sys.version.split()[0]}; 'loop ns' is its timeit loop alone (statement 'a')")
print(f"engine: the work-step counter alone: {ours.get('BM_WorkStepAlone', (float('nan'), 0))[0]:.2f} ns")
print()
# The ratio net of the loop sets the engine's operation beside CPython's
# operation alone, without the interpreter loop that timeit wraps around it.
print(f"{'operation':<18}{'engine ns':>10}{'allocs':>8}{'CPython ns':>12}{'loop ns':>9}{'ratio':>8}{'net ratio':>11}")
for kind in setups:
    for name, stmt in ops:
        key = f"BM_{name}{kind}"
        if key not in ours:
            continue
        ns, allocs = ours[key]
        loop_ns = cpython_ns("a", setups[kind])
        py = cpython_ns(stmt, setups[kind])
        print(f"{name + ' ' + kind:<18}{ns:>10.2f}{allocs:>8.0f}{py:>12.1f}{loop_ns:>9.1f}{py / ns:>7.1f}x"
              f"{(py - loop_ns) / ns:>10.1f}x")
EOF
