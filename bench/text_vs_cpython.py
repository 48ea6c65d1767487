#!/usr/bin/env python3
"""Times repr() of floats and regular-expression searches in the engine and in CPython, in one run.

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

import re

from side_by_side import cpython_loop_ns, cpython_ns, engine_ns



def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = f"{sys.argv[1]}/bench/text_bench"
    listed = subprocess.run([binary, "--benchmark_list_tests"], check=True, capture_output=True, text=True).stdout
    texts = [line[len("repr/"):] for line in listed.splitlines() if line.startswith("repr/")]
    print(f"CPython {sys.version.split()[0]}; its timeit loop alone: {cpython_loop_ns():.1f} ns")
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
    sentence = "  the quick brown fox jumps over the lazy dog\tand runs away  "
    patterns = [line[len("re.search/"):] for line in listed.splitlines() if line.startswith("re.search/")]
    print(f"{'re.search of':<26}{'engine ns':>10}{'':>10}{'CPython ns':>12}{'ratio':>8}")
    for pattern in patterns:
        ours = engine_ns(binary, "re.search/" + pattern)
        theirs = cpython_ns("p.search(s)", {"p": re.compile(pattern), "s": sentence})
        print(f"{pattern:<26}{ours:>10.1f}{'':>10}{theirs:>12.1f}{theirs / ours:>7.1f}x")


if __name__ == "__main__":
    main()
