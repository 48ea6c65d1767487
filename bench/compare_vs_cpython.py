#!/usr/bin/env python3
"""Times == and < across int, float and Fraction in the engine and in CPython.

Usage: compare_vs_cpython.py <build dir>
For each case, runs <build dir>/bench/compare_bench on it and right after
times the same expression in CPython with timeit, and prints nanoseconds per
operation for both and the ratio CPython/engine. Both sides are the best of
5 runs, taken back to back, so that other work on a shared machine disturbs
them alike. CPython's numbers include its timeit loop, printed first.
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
    print(f"CPython {sys.version.split()[0]}; its timeit loop alone: {cpython_loop_ns():.1f} ns")
    print(f"{'case':<22}{'engine ns':>12}{'CPython ns':>12}{'ratio':>9}")
    worst = None
    for op, expr in OPERATORS.items():
        for case, (a, b) in OPERANDS.items():
            name = f"{op}/{case}"
            ours = engine_ns(binary, name)
            theirs = cpython_ns(expr, {"a": a, "b": b})
            ratio = theirs / ours
            worst = ratio if worst is None else min(worst, ratio)
            print(f"{name:<22}{ours:>12.1f}{theirs:>12.1f}{ratio:>8.1f}x")
    print(f"smallest ratio: {worst:.1f}x (target 10x)")


if __name__ == "__main__":
    main()
