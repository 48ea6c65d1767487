#!/bin/sh
# The summations and limits that used to work for seconds, timed through
# vq-call: each call in a process of its own, the median of five runs of the
# process's CPU time (user + system, so start-up of about 10 ms is included),
# with a timeout per run. Given two vq-call programs (an earlier build and
# this one), the columns stand side by side. The same calls without start-up
# and printing: build/bench/series_bench.
# Usage: bench/series_calls.sh [vq-call ...]   (default: build/bin/vq-call)
#        TIMEOUT=60 bench/series_calls.sh /path/to/before/vq-call build/bin/vq-call
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || set -- "$here/../build/bin/vq-call"
timeout_s=${TIMEOUT:-60}
for program in "$@"; do
  if [ ! -x "$program" ]; then
    echo "no $program: build vq-call first" >&2
    exit 1
  fi
done

python3 - "$timeout_s" "$@" <<'PY'
import json, resource, statistics, subprocess, sys

timeout = float(sys.argv[1])
programs = sys.argv[2:]

def summation(term, start):
    return {"call": "sympy.summation",
            "args": [{"expr": term, "names": ["n"]}, {"tuple": ["n", start, {"float": "inf"}]}]}

def limit(expr, point, direction):
    p = {"float": "inf"} if point == "oo" else point
    return {"call": "sympy.limit", "args": [{"expr": expr, "names": ["x"]}, "x", p, direction]}

cases = [
    ("summation(1/n**4, (n, 100000, oo))", summation("1/n**4", 100000)),
    ("summation(1/n**2, (n, 100000, oo))", summation("1/n**2", 100000)),
    ("summation(1/n**3, (n, 100000, oo))", summation("1/n**3", 100000)),
    ("summation((n+1)/n**4, (n, 70000, oo))", summation("(n+1)/n**4", 70000)),
    ("summation((1/2)**n/n, (n, 100000, oo))", summation("(1/2)**n/n", 100000)),
    ("summation((-1)**n/n**2, (n, 100000, oo))", summation("(-1)**n/n**2", 100000)),
    ("summation(1/(n-199999/2)**2, (n, 0, oo))", summation("1/(n-199999/2)**2", 0)),
    ("limit(exp(sin(1 + sqrt(x))), x, 0, '+')", limit("exp(sin(1 + sqrt(x)))", 0, "+")),
    ("limit(sin(sin(1 + sqrt(x))), x, 0, '+')", limit("sin(sin(1 + sqrt(x)))", 0, "+")),
    ("limit(sin(sin(-2 + sqrt(x))), x, 0, '+')", limit("sin(sin(-2 + sqrt(x)))", 0, "+")),
    ("limit(atan(sin(((x-1)+(x-1))+((x)**(1/2)))), x, 0, '+')",
     limit("atan(sin(((x-1)+(x-1))+((x)**(1/2))))", 0, "+")),
]

def run_once(program, request):
    """CPU seconds of one process answering the request, and its answer."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    try:
        out = subprocess.run([program], input=json.dumps(request) + "\n", capture_output=True, text=True,
                             timeout=timeout).stdout.strip()
    except subprocess.TimeoutExpired:
        return None, "(timed out)"
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu, out

def shown(answer):
    return answer if len(answer) <= 60 else answer[:57] + "..."

header = "".join(f"{'program ' + str(i + 1) + ' (s)':>18}" for i in range(len(programs)))
print(f"{'call':<58}{header}")
for name, request in cases:
    cells, answers = [], []
    for program in programs:
        times = []
        answer = ""
        for _ in range(5):
            cpu, answer = run_once(program, request)
            if cpu is None:
                break
            times.append(cpu)
        cells.append(f"{statistics.median(times):>18.3f}" if len(times) == 5 else f"{'> ' + str(timeout):>18}")
        answers.append(answer)
    print(f"{name:<58}{''.join(cells)}")
    for i, answer in enumerate(answers):
        print(f"{'':<4}{i + 1}: {shown(answer)}")
for i, program in enumerate(programs):
    print(f"program {i + 1}: {program}")
PY
