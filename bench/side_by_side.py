"""Timing shared by the scripts that set an engine benchmark beside CPython.

Both sides are the best of REPEATS runs, so that other work on a shared
machine disturbs them alike, and both are wall-clock time (the benchmarks'
real time, timeit's perf_counter). CPython's figures include its timeit loop;
`cpython_loop_ns` is that loop alone, to be printed beside them.
"""
import json
import re
import subprocess
import timeit

REPEATS = 5


def engine_ns(binary, name):
    """Best wall-clock nanoseconds of the one benchmark of `binary` named `name`."""
    # The filter is a regular expression: give it the name's plain prefix and
    # pick the benchmark by its whole name from the report.
    prefix = re.match(r"[A-Za-z0-9_/]*", name).group(0)
    out = subprocess.run(
        [binary, "--benchmark_format=json", f"--benchmark_repetitions={REPEATS}",
         f"--benchmark_filter=^{prefix}"],
        check=True, capture_output=True, text=True).stdout
    return min(b["real_time"] for b in json.loads(out)["benchmarks"]
               if b.get("run_type") == "iteration" and b.get("run_name") == name)


def cpython_ns(stmt, env):
    """Best nanoseconds per run of `stmt` in CPython over the names of `env`."""
    timer = timeit.Timer(stmt, globals=env)
    loops, _ = timer.autorange()
    return min(timer.repeat(repeat=REPEATS, number=loops)) / loops * 1e9


def cpython_loop_ns():
    """CPython's timeit loop around a statement that does nothing but load a name."""
    return cpython_ns("a", {"a": 1})
