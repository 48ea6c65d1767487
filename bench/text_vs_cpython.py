#!/usr/bin/env python3
"""Times the runtime's text operations in the engine and in CPython, in one run.

Usage: text_vs_cpython.py <build dir> [section ...]
Sections (all by default): repr, str, format, re.search. For each case, runs
<build dir>/bench/text_bench on it and right after times the same statement
on the same data in CPython with timeit, and prints nanoseconds per operation
for both, the engine's allocations per operation and the ratio
CPython/engine. Both sides are wall-clock time, the best of 5 runs taken back
to back, so that other work on a shared machine disturbs them alike. CPython's
figures include its timeit loop, which is timed alone right before each case
and printed beside it.

- repr: repr(x) of floats; each case is named after the repr it gives and the
  script checks that CPython prints the same text. The "to_chars" column is
  the C++ library's shortest conversion alone, for reference.
- str: str methods; the statement runs over s (the benchmark's data text,
  read from its report) and w = s.split().
- format: format(x, spec) of ints and floats, run in CPython as the f-string
  f"{x:spec}" (its fastest form).
- re.search: a compiled pattern's search of the sentence.
"""
import re
import subprocess
import sys

from side_by_side import cpython_loop_ns, cpython_ns, engine_case, engine_ns

SECTIONS = ("repr", "str", "format", "re.search")


def cpython_with_loop(stmt, env):
    """CPython's nanoseconds for `stmt` and, timed right before them, for its
    timeit loop alone: on a shared machine CPython's speed drifts within a run."""
    loop = cpython_loop_ns()
    return cpython_ns(stmt, env), loop


def row(label, ours, allocs, theirs, extra=""):
    theirs, loop = theirs
    print(f"{label:<36}{ours:>10.1f}{allocs:>8.0f}{extra:>10}{theirs:>12.1f}{loop:>9.1f}{theirs / ours:>7.2f}x")
    return theirs / ours


def header(title, extra=""):
    print()
    print(f"{title:<36}{'engine ns':>10}{'allocs':>8}{extra:>10}{'CPython ns':>12}{'loop ns':>9}{'ratio':>8}")


def number(text):
    return int(text) if re.fullmatch(r"-?\d+", text) else float(text)


def main():
    if len(sys.argv) < 2 or any(s not in SECTIONS for s in sys.argv[2:]):
        sys.exit(__doc__)
    binary = f"{sys.argv[1]}/bench/text_bench"
    sections = sys.argv[2:] or SECTIONS
    listed = subprocess.run([binary, "--benchmark_list_tests"], check=True, capture_output=True, text=True).stdout
    names = listed.splitlines()
    print(f"CPython {sys.version.split()[0]}; 'loop ns' is its timeit loop alone, timed right before each case")
    worst = {}

    def note(section, ratio):
        worst[section] = min(worst.get(section, ratio), ratio)

    if "repr" in sections:
        header("repr of", "to_chars")
        for name in (n for n in names if n.startswith("repr/")):
            text = name[len("repr/"):]
            x = float(text)
            if repr(x) != text:
                sys.exit(f"CPython prints {repr(x)} for {text}")
            ours = engine_case(binary, name)
            theirs = cpython_with_loop("repr(x)", {"x": x})
            lib = engine_ns(binary, "to_chars/" + text)
            note("repr", row(text, ours.ns, ours.allocs, theirs, f"{lib:.1f}"))

    if "str" in sections:
        header("str method on data")
        for name in (n for n in names if n.startswith("str/")):
            _, data, statement = name.split("/", 2)
            ours = engine_case(binary, name)
            s = ours.context["text:" + data]
            theirs = cpython_with_loop(statement, {"s": s, "w": s.split()})
            note("str", row(f"{statement} on {data}", ours.ns, ours.allocs, theirs))

    if "format" in sections:
        header("format(x, spec)")
        for name in (n for n in names if n.startswith("format/")):
            _, value, spec = name.split("/", 2)
            statement = f'f"{{x:{spec}}}"' if spec else 'f"{x}"'
            ours = engine_case(binary, name)
            theirs = cpython_with_loop(statement, {"x": number(value)})
            note("format", row(f"format({value}, '{spec}')", ours.ns, ours.allocs, theirs))

    if "re.search" in sections:
        header("re.search of")
        for name in (n for n in names if n.startswith("re.search/")):
            pattern = name[len("re.search/"):]
            ours = engine_case(binary, name)
            theirs = cpython_with_loop("p.search(s)", {"p": re.compile(pattern), "s": ours.context["text:sentence"]})
            note("re.search", row(pattern, ours.ns, ours.allocs, theirs))

    print()
    for section, ratio in worst.items():
        target = "10x" if section == "repr" else "1x"
        print(f"smallest ratio, {section}: {ratio:.2f}x (target {target})")


if __name__ == "__main__":
    main()
