#!/usr/bin/env python3
"""Time the slow tail of the step methods one request at a time through two builds of vq-solve, side by side.

  bench/tail_vs.py BEFORE AFTER [--requests FILE.jsonl ...] [--limit SECONDS] [--repeats N]

BEFORE and AFTER are vq-solve executables or build folders holding bin/vq-solve (a build of an
earlier commit comes from `git worktree add` or `answers-diff --build COMMIT`). The requests are
those given, or the sweep below: runs of 10,000 steps whose check is costly where it is not cheap,
states so large that a step moves them by less than their last digits (sin(y), cos(y) at 1e15 to
1e65, every one-step method and backward Euler), damped pendulums that settle at rest hanging or
upright (their speed decays far below the angle's last digit), chaotic and forced pairs (Duffing's
oscillator, an inverted pendulum), and growth that sin(y) makes chaotic. Each request runs alone in
its own vq-solve, REPEATS times through each build, and the least processor time (user and system,
the start-up included) is kept; a time above LIMIT seconds after the change is marked with "!". The
exit status is 0 either way; the table and the largest times are the output.
"""
import argparse
import json
import os
import subprocess
import sys

from families_vs import tool


def tail_sweep():
    reqs = []

    def add(key, **inputs):
        reqs.append({"key": key, "inputs": inputs, "clock": False})

    # States far beyond their steps: the state moves by less than its last digits.
    for f in ("sin(y)", "cos(y)", "sin(y) + 0.5*cos(t)", "sin(y)*3.307"):
        for y0 in (1e15, 3.91e21, 1e50, -3.4864e65):
            for key in ("euler_method", "improved_euler_method", "midpoint_method", "runge_kutta_4",
                        "backward_euler_method"):
                add(key, f=f, t0=0, y0=y0, h=1 if f != "sin(y)*3.307" else 0.00959781, n=10000)
    # Damped pendulums settling hanging (x -> 2 k pi) and upright (-g sin x with g < 0).
    for g, damping, x0, y0, h in ((0.3342, 0.2198, -0.0528302, 0.447199, 0.366454),
                                  (2.261, 1.118, 0.510058, 1.20785, 0.175794),
                                  (0.3429, 1.034, 1.95307, 1.7708, 0.481115),
                                  (0.08537, 0.5632, -4.30342, -0.163657, 0.0769183),
                                  (-2.103, 1.604, -6.26708, -2.51089, 0.0704711),
                                  (-1.756, 0.419, 1.6106, 0.6372, 0.05),
                                  (-0.356, 0.431, 2.5152, -1.5374, 0.2)):
        add("runge_kutta_4_system", f="y", g=f"-({g})*sin(x) - ({damping})*y", t0=0, x0=x0, y0=y0, h=h, n=10000)
    # Chaotic and forced pairs.
    for x0, y0, h in ((1.48714, -0.0342264, 0.1), (-1.29279, -0.759142, 0.1), (0.2124, 0.0246, 0.01)):
        add("runge_kutta_4_system", f="y", g="-0.1*y - x^3 + 11*cos(t)", t0=0, x0=x0, y0=y0, h=h, n=10000)
        add("runge_kutta_4_system", f="y", g="-0.2*y + x - x^3 + 0.35*cos(1.4*t)", t0=0, x0=x0, y0=y0, h=h,
            n=10000)
        add("runge_kutta_4_system", f="y", g="(2.462)*sin(x) - (0.136)*y", t0=0, x0=x0, y0=y0, h=h, n=10000)
    # Growth that sin(y) of a large y makes chaotic, and a long run whose t*y*sin(y) needs wide steps.
    for key in ("euler_method", "improved_euler_method", "runge_kutta_4"):
        add(key, f="0.1078*y*(1 + 0.1*sin(y))", t0=0, y0=0.0483304, h=0.156774, n=9999)
        add(key, f="0.7328*y*(1 + 0.1*sin(y))", t0=0, y0=-0.284698, h=0.00745366, n=9999)
    add("midpoint_method", f="(0.01127)*t*y*sin(y)", t0=0.0128805, y0=-46.0282, h=0.789997, n=9999)
    add("runge_kutta_4", f="sin(t)*cos(y) + (-0.0316)*y*t^2", t0=0, y0=-0.0614937, h=0.01, n=9999)
    return reqs


def cpu_time(exe, line):
    """The processor time of one vq-solve answering the one request (user and system), and its answer."""
    p = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    p.stdin.write(line.encode())
    p.stdin.close()
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit(f"tail_vs: {exe} exited with status {status} on {line.strip()}")
    return usage.ru_utime + usage.ru_stime, out.decode()


def short(answer):
    try:
        o = json.loads(answer)
    except ValueError:
        return answer[:60]
    if o.get("outcome") == "SOLVED":
        return json.dumps([v[1] for v in o.get("values", [])])[:60]
    return (o.get("outcome", "") + " " + o.get("message", "").split(": ", 1)[-1])[:60]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--requests", nargs="*")
    ap.add_argument("--limit", type=float, default=1.0)
    ap.add_argument("--repeats", type=int, default=1)
    a = ap.parse_args()
    before, after = tool(a.before), tool(a.after)
    reqs = []
    for f in a.requests or []:
        with open(f, encoding="utf-8") as src:
            reqs += [json.loads(line) for line in src if line.strip()]
    if not a.requests:
        reqs = tail_sweep()
    print(f"{'request':70} {'before s':>9} {'after s':>9}  answer after")
    worst = 0.0
    total_before = total_after = 0.0
    for r in reqs:
        line = json.dumps(r) + "\n"
        tb = ta = float("inf")
        answer = ""
        for _ in range(max(1, a.repeats)):
            tb = min(tb, cpu_time(before, line)[0])
            t, answer = cpu_time(after, line)
            ta = min(ta, t)
        total_before += tb
        total_after += ta
        worst = max(worst, ta)
        mark = " !" if ta > a.limit else ""
        label = (r["key"] + " " + json.dumps(r["inputs"]))[:70]
        print(f"{label:70} {tb:9.3f} {ta:9.3f}{mark}  {short(answer)}", flush=True)
    print(f"{len(reqs)} requests: {total_before:.2f} s before, {total_after:.2f} s after; the slowest after "
          f"{worst:.2f} s (limit {a.limit:.2f} s)")


if __name__ == "__main__":
    main()
