"""Timing shared by the scripts that set an engine benchmark beside CPython.

Both sides are the best of REPEATS runs, so that other work on a shared
machine disturbs them alike, and both are wall-clock time (the benchmarks'
real time, timeit's perf_counter). CPython's figures include its timeit loop;
`cpython_loop_ns` is that loop alone, to be printed beside them.
"""
import json
import subprocess
import timeit
from typing import NamedTuple

REPEATS = 5


def exact_filter(name):
    """A benchmark filter that matches `name` alone: every character that is
    not a letter, digit, "_", "/" or space is put in brackets of its own."""
    def literal(c):
        if c.isalnum() or c in "_/ ":
            return c
        return "\\^" if c == "^" else f"[{c}]"
    return "^" + "".join(literal(c) for c in name) + "$"


def engine_run(binary, name):
    """The report of REPEATS runs of the one benchmark of `binary` named `name`."""
    out = subprocess.run(
        [binary, "--benchmark_format=json", f"--benchmark_repetitions={REPEATS}",
         f"--benchmark_filter={exact_filter(name)}"],
        check=True, capture_output=True, text=True).stdout
    report = json.loads(out)
    runs = [b for b in report["benchmarks"] if b.get("run_type") == "iteration" and b.get("run_name") == name]
    if not runs:
        raise SystemExit(f"no benchmark named {name}")
    return report, runs


def engine_ns(binary, name):
    """Best wall-clock nanoseconds of the one benchmark of `binary` named `name`."""
    return min(b["real_time"] for b in engine_run(binary, name)[1])


class EngineCase(NamedTuple):
    """One benchmark's figures and the context of the report they came in."""
    ns: float        # best wall-clock nanoseconds per operation
    allocs: float    # allocations per operation of that run (0 when not counted)
    context: dict    # the data the benchmark file publishes ("text:sentence", ...)


def engine_case(binary, name):
    """The figures of benchmark `name` of `binary` and its report's context,
    from the one set of runs."""
    report, runs = engine_run(binary, name)
    best = min(runs, key=lambda b: b["real_time"])
    return EngineCase(best["real_time"], best.get("allocs", 0.0), report["context"])


def cpython_ns(stmt, env):
    """Best nanoseconds per run of `stmt` in CPython over the names of `env`."""
    timer = timeit.Timer(stmt, globals=env)
    loops, _ = timer.autorange()
    return min(timer.repeat(repeat=REPEATS, number=loops)) / loops * 1e9


def cpython_loop_ns():
    """CPython's timeit loop around a statement that does nothing but load a name."""
    return cpython_ns("a", {"a": 1})
