#!/usr/bin/env python3
"""Times == and < across int, float and Fraction in the engine and in CPython.

Usage: compare_vs_cpython.py <build dir>
Runs <build dir>/bench/compare_bench, times the same expressions with timeit,
and prints nanoseconds per operation for both and the ratio CPython/engine.
"""
import json
import subprocess
import sys
import timeit
from fractions import Fraction

OPERANDS = {
    "int_int": (12345, 12346),
    "int_float": (12345, 12345.5),
    "float_float": (0.1, 0.2),
    "int_fraction": (3, Fraction(7, 2)),
    "fraction_float": (Fraction(7, 2), 3.5),
    "fraction_fraction": (Fraction(7, 2), Fraction(7, 3)),
}
OPERATORS = {"eq": "a == b", "lt": "a < b"}


def cpython_ns(expr, a, b):
    timer = timeit.Timer(expr, globals={"a": a, "b": b})
    loops, _ = timer.autorange()
    best = min(timer.repeat(repeat=5, number=loops))
    return best / loops * 1e9


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = f"{sys.argv[1]}/bench/compare_bench"
    out = subprocess.run([binary, "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    engine = {b["name"]: b["cpu_time"] for b in json.loads(out)["benchmarks"]}
    print(f"{'case':<22}{'engine ns':>12}{'CPython ns':>12}{'ratio':>9}")
    worst = None
    for op, expr in OPERATORS.items():
        for case, (a, b) in OPERANDS.items():
            name = f"{op}/{case}"
            ours = engine[name]
            theirs = cpython_ns(expr, a, b)
            ratio = theirs / ours
            worst = ratio if worst is None else min(worst, ratio)
            print(f"{name:<22}{ours:>12.1f}{theirs:>12.1f}{ratio:>8.1f}x")
    print(f"smallest ratio: {worst:.1f}x (target 10x)")


if __name__ == "__main__":
    main()
