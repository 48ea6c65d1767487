#!/usr/bin/env python3
"""Times repr() of floats in the engine and in CPython, in one run.

Usage: text_vs_cpython.py <build dir>
For each double, runs <build dir>/bench/text_bench on its case and right after
times repr(x) in CPython with timeit, and prints nanoseconds per operation
for both and the ratio CPython/engine. Both sides are the best of 5 runs,
taken back to back, so that other work on a shared machine disturbs them
alike. Each engine case is named after the repr it gives, and the script
checks that CPython prints the same text. The "to_chars" column is the C++
library's shortest conversion alone, for reference.
"""
import subprocess
import sys

from side_by_side import cpython_ns, engine_ns



def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = f"{sys.argv[1]}/bench/text_bench"
    listed = subprocess.run([binary, "--benchmark_list_tests"], check=True, capture_output=True, text=True).stdout
    texts = [line[len("repr/"):] for line in listed.split() if line.startswith("repr/")]
    print(f"CPython {sys.version.split()[0]}")
    print(f"{'repr of':<26}{'engine ns':>10}{'to_chars':>10}{'CPython ns':>12}{'ratio':>8}")
    worst = None
    for text in texts:
        x = float(text)
        if repr(x) != text:
            sys.exit(f"CPython prints {repr(x)} for {text}")
        ours = engine_ns(binary, "repr/" + text)
        theirs = cpython_ns("repr(x)", {"x": x})
        lib = engine_ns(binary, "to_chars/" + text)
        ratio = theirs / ours
        worst = ratio if worst is None else min(worst, ratio)
        print(f"{text:<26}{ours:>10.1f}{lib:>10.1f}{theirs:>12.1f}{ratio:>7.1f}x")
    print(f"smallest ratio: {worst:.1f}x (target 10x)")


if __name__ == "__main__":
    main()
