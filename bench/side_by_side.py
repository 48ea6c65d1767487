"""Timing shared by the scripts that set an engine benchmark beside CPython.

Both sides are the best of REPEATS runs, so that other work on a shared
machine disturbs them alike.
"""
import json
import re
import subprocess
import timeit

REPEATS = 5


def engine_ns(binary, name):
    """Best CPU nanoseconds of the one benchmark of `binary` named `name`."""
    pattern = "^" + re.sub(r"([.+])", r"[\1]", name) + "$"
    out = subprocess.run(
        [binary, "--benchmark_format=json", f"--benchmark_repetitions={REPEATS}",
         f"--benchmark_filter={pattern}"],
        check=True, capture_output=True, text=True).stdout
    return min(b["cpu_time"] for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration")


def cpython_ns(stmt, env):
    """Best nanoseconds per run of `stmt` in CPython over the names of `env`."""
    timer = timeit.Timer(stmt, globals=env)
    loops, _ = timer.autorange()
    return min(timer.repeat(repeat=REPEATS, number=loops)) / loops * 1e9
