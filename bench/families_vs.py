#!/usr/bin/env python3
"""Time whole request sets through two builds of vq-solve, side by side in one run.

  bench/families_vs.py BEFORE AFTER [--requests FILE.jsonl ...] [--repeats N] [--limit RATIO] [--by-capability]
                       [--cpu] [--instructions [--jobs J]]

BEFORE and AFTER are vq-solve executables or build folders holding bin/vq-solve (a build of an
earlier commit comes from `git worktree add` or `answers-diff --build COMMIT`). The sets are the
request files given (by default ../shared/requests/random-sweep.jsonl beside the checkout, when it
is there), the worked examples of the model, and a sweep of the step methods with n from 10 to
10,000 from five starts each (so that a set's time is its steps', not the process start's); the
requests are grouped by family (the first digit of a capability's file number) and by capability,
and each set is also timed as a whole. No figures are drawn: vq-solve answers only.

Each set runs through both builds in turn, REPEATS times, and the best wall-clock time (with --cpu,
processor time) of each is kept, so that other work on the machine disturbs both alike. A ratio above LIMIT (after / before)
is marked with "!"; the exit status is 0 either way, the table is the output.

  --cpu        time each run by the processor time of vq-solve (user and system), which other work
               on a busy machine disturbs less than the wall clock
  --instructions  count the instructions of one run of each set through each build (valgrind's
               callgrind, the process start included) rather than timing it: a count does not move with
               other work on the machine, nor from one run to the next, so the figure can be reproduced
  --jobs J     with --instructions, count up to J runs at once (4 by default)
  --pde-sweep  add ordinary requests of the PDE family's capabilities, each over a range of its term
               counts or index, as sets of their own
  --only TEXT  time only the sets whose name holds TEXT, given once or more (and the empty set, for
               the start-up)
  --times K    send each set's requests K times over in its one run, so that the start-up of vq-solve
               weighs less beside the answers (a build that keeps results between requests of one
               run gains from the repeats as much as the other)
  --by-file    with --by-capability, time every capability of every request file alone as well, named
               after the file (a set of students' functions beside the shared sweep)
"""
import argparse
import ast
import concurrent.futures
import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FAMILIES = {"1": "second order", "2": "first order", "3": "dynamics", "4": "numerical methods",
            "5": "PDE", "6": "linear and Laplace"}


def tool(p):
    for c in (os.path.join(p, "bin", "vq-solve"), os.path.join(p, "build", "bin", "vq-solve"), p):
        if os.path.isfile(c) and os.access(c, os.X_OK):
            return c
    sys.exit("no vq-solve at " + p)


def capability_families():
    fam = {}
    for f in glob.glob(os.path.join(TOP, "differential-equations/model/capabilities/*.json")):
        m = re.match(r"(\d)\d\d-(\w+)\.json$", os.path.basename(f))
        if m:
            fam[m.group(2)] = FAMILIES.get(m.group(1), "other")
    return fam


def worked():
    reqs = []
    for f in sorted(glob.glob(os.path.join(TOP, "differential-equations/model/capabilities/*.json"))):
        m = re.search(r'"structured_example"\s*:\s*"(solve\(.*?\))"', open(f, encoding="utf-8").read())
        if m:
            call = ast.parse(json.loads('"' + m.group(1) + '"').replace("solve(", "f(", 1)).body[0].value
            reqs.append({"key": ast.literal_eval(call.args[0]),
                         "inputs": {k.arg: ast.literal_eval(k.value) for k in call.keywords}, "clock": False})
    return reqs


def step_sweep(variants=5):
    """One-step methods, the pair method and the heat schemes with n from 10 to 10,000, each from `variants`
    starts (the first the sweep's own), so that a set's time is its steps' rather than the process start's."""
    reqs = []
    scalar = [("y", 0, 1), ("-2*y + t", 0, 1), ("y*(1 - y)", 0, 0.1), ("sin(t) - y", 0, 0.5), ("-y^3", 1, 2)]
    for n in (10, 100, 1000, 10000):
        h = 1.0 / n
        for j in range(variants):
            move = 1 + j / 8
            for key in ("euler_method", "improved_euler_method", "midpoint_method", "runge_kutta_4",
                        "backward_euler_method"):
                for f, t0, y0 in scalar:
                    reqs.append({"key": key, "inputs": {"f": f, "t0": t0, "y0": y0 * move, "h": h, "n": n},
                                 "clock": False})
            for f, g, x0, y0 in (("x - x*y", "-y + x*y", 2, 1), ("y", "-sin(x) - 0.5*y", 1, 0),
                                 ("-y", "x", 1, 0)):
                reqs.append({"key": "runge_kutta_4_system",
                             "inputs": {"f": f, "g": g, "t0": 0, "x0": x0 * move, "y0": y0, "h": 10.0 / n, "n": n},
                             "clock": False})
            u = [0.0] + [float((i + j) % 7) for i in range(1, 20)] + [0.0]
            for r in (0.25, 0.5):
                reqs.append({"key": "heat_ftcs_steps", "inputs": {"u": u, "r": r, "n": n}, "clock": False})
            reqs.append({"key": "crank_nicolson_steps", "inputs": {"u": u, "r": 1.5, "n": min(n, 1000)},
                         "clock": False})
    return reqs


def pde_sweep():
    """Ordinary requests of the PDE capabilities: the worked shapes over their term counts and index."""
    reqs = []
    profiles = ("x*(1 - x)", "x^2*(1 - x)^2", "x^3 - 2*x", "1", "x^6 - 3*x^5 + x/7 - 2")
    for N in (10, 50, 200, 500):
        for i, f in enumerate(profiles):
            L = (1.0, 2.5, 0.3, 7.0, 1.75)[i]
            for x in (0.25 * L, 0.5 * L, 0.9 * L):
                reqs.append({"key": "heat_equation_series",
                             "inputs": {"f": f, "L": L, "alpha": 0.7, "N": N, "x": x, "t": 0.01 * L * L},
                             "clock": False})
                reqs.append({"key": "wave_equation_string_series",
                             "inputs": {"f": f, "L": L, "c": 2.0, "N": N, "x": x, "t": 0.3 * L, "g": "x"},
                             "clock": False})
                reqs.append({"key": "laplace_equation_rectangle",
                             "inputs": {"f": f, "a": L, "b": 0.8 * L, "N": N, "x": x, "y": 0.4 * L},
                             "clock": False})
            reqs.append({"key": "fourier_sine_coefficient", "inputs": {"f": f, "L": L, "n": N}, "clock": False})
    for n in (1, 2, 10, 100, 1000):
        for L, h in ((1.0, 1.0), (2.0, 0.5), (0.3, 20.0), (5.0, 0.01)):
            reqs.append({"key": "robin_eigenvalues", "inputs": {"L": L, "h": h, "n": n}, "clock": False})
            for bc in ("dirichlet-dirichlet", "neumann-dirichlet"):
                reqs.append({"key": "sturm_liouville_eigenvalues", "inputs": {"bc": bc, "L": L, "n": n},
                             "clock": False})
    for f, g in (("sin(x)", "0"), ("exp(-x^2)", "x"), ("x^2", "cos(x)")):
        for c, x, t in ((2.0, 1.0, 0.5), (1.0, 3.0, -0.4), (0.5, -2.0, 1.5), (3.0, 0.1, -0.01)):
            reqs.append({"key": "dalembert_solution", "inputs": {"f": f, "g": g, "c": c, "x": x, "t": t},
                         "clock": False})
    return reqs


def best_time(exe, path, cpu):
    """The wall-clock time of one run of the set, or with `cpu` the processor time it took (user and
    system), which other work on a busy machine disturbs less."""
    with open(path, "rb") as src:
        start = time.perf_counter()
        p = subprocess.Popen([exe], stdin=src, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        took = time.perf_counter() - start
    if status != 0:
        sys.exit(f"families_vs: {exe} exited with status {status} on {path}")
    return usage.ru_utime + usage.ru_stime if cpu else took


def instructions(exe, path, work):
    """The instructions one run of the set takes, counted by valgrind's callgrind from the process start."""
    fd, out = tempfile.mkstemp(prefix="callgrind.", dir=work)
    os.close(fd)
    with open(path, "rb") as src:
        p = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, exe], stdin=src,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if p.returncode != 0:
        sys.exit(f"families_vs: valgrind {exe} exited with status {p.returncode} on {path}")
    with open(out, encoding="utf-8") as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                os.remove(out)
                return int(line.split()[1])
    sys.exit(f"families_vs: no instruction count from valgrind for {exe} on {path}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--requests", nargs="*")
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--limit", type=float, default=1.25)
    ap.add_argument("--by-capability", action="store_true", help="also time every capability alone")
    ap.add_argument("--cpu", action="store_true", help="time by processor time rather than the wall clock")
    ap.add_argument("--instructions", action="store_true", help="count instructions (callgrind) rather than time")
    ap.add_argument("--jobs", type=int, default=4, help="with --instructions, runs counted at once")
    ap.add_argument("--pde-sweep", action="store_true", help="add ordinary PDE requests as sets of their own")
    ap.add_argument("--only", action="append", help="time only the sets whose name holds this text")
    ap.add_argument("--times", type=int, default=1, help="send each set's requests this many times over")
    ap.add_argument("--by-file", action="store_true", help="with --by-capability, also time each file's alone")
    a = ap.parse_args()
    before, after = tool(a.before), tool(a.after)

    files = a.requests
    if files is None:
        default = os.path.join(os.path.dirname(TOP), "shared/requests/random-sweep.jsonl")
        files = [default] if os.path.exists(default) else []
    loaded = []
    for f in files:
        stem = os.path.splitext(os.path.basename(f))[0]
        with open(f, encoding="utf-8") as src:
            loaded += [(stem, json.loads(line)) for line in src if line.strip()]
    fam = capability_families()
    sets = {}
    for stem, r in loaded:
        sets.setdefault("requests: " + fam.get(r["key"], "other"), []).append(r)
        if a.by_capability:
            sets.setdefault("  " + r["key"], []).append(r)
        if a.by_capability and a.by_file:
            sets.setdefault("  " + r["key"] + " (" + stem + ")", []).append(r)
    loaded = [r for _, r in loaded]
    if loaded:
        sets["requests: all"] = loaded
    sets["worked examples"] = worked()
    for r in step_sweep():
        sets.setdefault("step sweep: " + r["key"], []).append(r)
    sets["step sweep: all"] = step_sweep()
    if a.pde_sweep:
        for r in pde_sweep():
            sets.setdefault("PDE sweep: " + r["key"], []).append(r)
        sets["PDE sweep: all"] = pde_sweep()
    sets["no requests (start-up)"] = []
    if a.only:
        sets = {k: v for k, v in sets.items() if any(o in k for o in a.only) or not v}

    order = sorted(sets, key=lambda s: (not sets[s], s.startswith("PDE sweep"), s.startswith("step"),
                                        s.startswith("worked"), s))
    with tempfile.TemporaryDirectory() as work:
        paths = {}
        for i, name in enumerate(order):
            paths[name] = os.path.join(work, f"set{i}.jsonl")
            with open(paths[name], "w", encoding="utf-8") as out:
                for _ in range(a.times):
                    out.writelines(json.dumps(r) + "\n" for r in sets[name])
        if a.instructions:
            print(f"{'set':44} {'requests':>8} {'before Mi':>10} {'after Mi':>10} {'ratio':>6}")
            with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
                counts = {name: (pool.submit(instructions, before, paths[name], work),
                                 pool.submit(instructions, after, paths[name], work)) for name in order}
                for name in order:
                    ib, ia = counts[name][0].result(), counts[name][1].result()
                    ratio = ia / ib if ib > 0 else float("nan")
                    mark = " !" if ratio > a.limit else ""
                    print(f"{name:44} {len(sets[name]):8} {ib / 1e6:10.1f} {ia / 1e6:10.1f} {ratio:6.2f}{mark}",
                          flush=True)
            return
        print(f"{'set':44} {'requests':>8} {'before s':>9} {'after s':>9} {'ratio':>6}")
        for name in order:
            reqs = sets[name]
            path = paths[name]
            tb, ta = float("inf"), float("inf")
            for i in range(a.repeats):
                tb = min(tb, best_time(before, path, a.cpu))
                ta = min(ta, best_time(after, path, a.cpu))
            ratio = ta / tb if tb > 0 else float("nan")
            mark = " !" if ratio > a.limit else ""
            print(f"{name:44} {len(reqs):8} {tb:9.3f} {ta:9.3f} {ratio:6.2f}{mark}", flush=True)

if __name__ == "__main__":
    main()
