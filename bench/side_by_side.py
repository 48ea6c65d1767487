"""Timing shared by the scripts that set an engine benchmark beside CPython.

Both sides are the best of REPEATS runs, so that other work on a shared
machine disturbs them alike, and both are wall-clock time (the benchmarks'
real time, timeit's perf_counter). CPython's figures include its timeit loop;
`cpython_loop_ns` is that loop alone, to be printed beside them.
"""
import json
import subprocess
import timeit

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


def engine_ns_allocs(binary, name):
    """Best wall-clock nanoseconds and the allocations per operation of benchmark `name`."""
    runs = engine_run(binary, name)[1]
    best = min(runs, key=lambda b: b["real_time"])
    return best["real_time"], best.get("allocs", 0.0)


def engine_context(binary, name):
    """The context of the report of benchmark `name` (the data a benchmark file publishes)."""
    return engine_run(binary, name)[0]["context"]


def cpython_ns(stmt, env):
    """Best nanoseconds per run of `stmt` in CPython over the names of `env`."""
    timer = timeit.Timer(stmt, globals=env)
    loops, _ = timer.autorange()
    return min(timer.repeat(repeat=REPEATS, number=loops)) / loops * 1e9


def cpython_loop_ns():
    """CPython's timeit loop around a statement that does nothing but load a name."""
    return cpython_ns("a", {"a": 1})
