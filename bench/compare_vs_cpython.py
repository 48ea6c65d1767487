#!/usr/bin/env python3
"""Times == and < across int, float and Fraction in the engine and in CPython.

Usage: compare_vs_cpython.py <build dir>
For each case, runs <build dir>/bench/compare_bench on it and right after
times the same expression in CPython with timeit, and prints nanoseconds per
operation for both and the ratio CPython/engine, whole and net of CPython's
timeit loop (timed right before each case). Both sides are the best of 5 runs, taken back to back, so that
other work on a shared machine disturbs them alike. CPython's numbers include
its timeit loop, printed first.
"""
import sys
from fractions import Fraction

from side_by_side import cpython_loop_ns, cpython_ns, engine_ns

OPERANDS = {
    "int_int": (12345, 12346),
    "int_float": (12345, 12345.5),
    "float_float": (0.1, 0.2),
    "int_fraction": (3, Fraction(7, 2)),
    "fraction_float": (Fraction(7, 2), 3.5),
    "fraction_fraction": (Fraction(7, 2), Fraction(7, 3)),
}
OPERATORS = {"eq": "a == b", "lt": "a < b"}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = f"{sys.argv[1]}/bench/compare_bench"
    # On a shared machine CPython's speed drifts within a run, so its loop
    # alone is timed beside every case, right before it.
    print(f"CPython {sys.version.split()[0]}; 'loop ns' is its timeit loop alone")
    # The net ratio sets the engine's comparison beside CPython's comparison
    # alone, without the interpreter loop that timeit wraps around it.
    print(f"{'case':<22}{'engine ns':>12}{'CPython ns':>12}{'loop ns':>9}{'ratio':>9}{'net ratio':>11}")
    worst = None
    for op, expr in OPERATORS.items():
        for case, (a, b) in OPERANDS.items():
            name = f"{op}/{case}"
            ours = engine_ns(binary, name)
            loop = cpython_loop_ns()
            theirs = cpython_ns(expr, {"a": a, "b": b})
            net = (theirs - loop) / ours
            worst = net if worst is None else min(worst, net)
            print(f"{name:<22}{ours:>12.2f}{theirs:>12.1f}{loop:>9.1f}{theirs / ours:>8.1f}x{net:>10.1f}x")
    print(f"smallest net ratio: {worst:.1f}x (target 10x)")


if __name__ == "__main__":
    main()
