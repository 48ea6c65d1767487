#!/bin/sh
# quad of exp(-x**2) on [0, inf) and of sin on [0, pi] at 53 and 100 bits, and
# exp at 1000 bits: the engine (bench/pymp_bench) beside Python's mpmath
# (timeit, best of 5) in one run.
# Usage: bench/pymp_vs_mpmath.sh [build dir]   (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
. "$here/engine_bench.sh"
if ! python3 -c "import mpmath" 2>/dev/null; then
  echo "python3 has no mpmath: nothing to compare with" >&2
  exit 1
fi
run_engine_bench pymp_bench "$build"

python3 - "$ours" <<'EOF'
import json, sys, timeit
import mpmath
from mpmath import mp

ours = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
        ours[b["run_name"]] = b["real_time"] * scale

def best_us(fn):
    t = timeit.Timer(fn)
    n, _ = t.autorange()
    return min(t.repeat(5, n)) / n * 1e6

cases = [
    ("BM_QuadGaussianHalfLine/53", 53, "quad exp(-x**2) [0, inf)", lambda: mp.quad(lambda x: mp.exp(-x**2), [0, mp.inf])),
    ("BM_QuadGaussianHalfLine/100", 100, "quad exp(-x**2) [0, inf)", lambda: mp.quad(lambda x: mp.exp(-x**2), [0, mp.inf])),
    ("BM_QuadSinHalfPeriod/53", 53, "quad sin [0, pi]", lambda: mp.quad(mp.sin, [0, mp.pi])),
    ("BM_QuadSinHalfPeriod/100", 100, "quad sin [0, pi]", lambda: mp.quad(mp.sin, [0, mp.pi])),
    ("BM_MpExp/1000", 1000, "exp(sqrt(2))", None),
]

print(f"mpmath {mpmath.__version__} (backend {mpmath.libmp.BACKEND}), Python {sys.version.split()[0]}")
print(f"{'case':28} {'bits':>5} {'engine us':>11} {'mpmath us':>11} {'speed-up':>9}")
worst = None
for name, bits, label, fn in cases:
    mp.prec = bits
    if fn is None:
        x = mp.sqrt(2)
        fn = lambda x=x: mp.exp(x)
    fn()  # mpmath caches its quadrature nodes per precision: time the warm path
    theirs = best_us(fn)
    mine = ours.get(name)
    if mine is None:
        print(f"{label:28} {bits:>5} {'-':>11} {theirs:>11.2f} {'-':>9}")
        continue
    ratio = theirs / mine
    worst = ratio if worst is None else min(worst, ratio)
    print(f"{label:28} {bits:>5} {mine:>11.2f} {theirs:>11.2f} {ratio:>8.1f}x")
mp.prec = 53
if worst is not None:
    print(f"smallest speed-up: {worst:.1f}x (target: at least 20x)")
EOF
