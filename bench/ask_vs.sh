#!/usr/bin/env bash
# The reading of 2,000 questions by two builds of vq-ask, side by side: the
# documented questions of the model with their checks and the kept question
# sets (tests/questions), repeated to 2,000, timed by farm-bench --vs (A the
# build after, B the one before; quote the median of A/B).
# Usage: bench/ask_vs.sh BEFORE_BUILD [AFTER_BUILD] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
before=${1:?usage: bench/ask_vs.sh BEFORE_BUILD [AFTER_BUILD] [runs]}
after=${2:-build}
runs=${3:-20}
tool() { if [ -x "$1/bin/vq-ask" ]; then echo "$(cd "$1" && pwd)/bin/vq-ask"; else echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; fi; }
a=$(tool "$after")
b=$(tool "$before")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/questions.txt" <<'PY'
import glob, json, sys
qs = []
for f in sorted(glob.glob('differential-equations/model/capabilities/*.json')):
    for form in json.load(open(f, encoding='utf-8')).get('forms', []):
        qs.append(form['q'])
        qs += [c['q'] for c in form.get('checks', [])]
for name in ('students', 'qualified', 'unread'):
    qs += [l.strip() for l in open(f'differential-equations/tests/questions/{name}.txt', encoding='utf-8') if l.strip()]
out = []
while len(out) < 2000:
    out += qs
open(sys.argv[1], 'w', encoding='utf-8').write('\n'.join(out[:2000]) + '\n')
PY
farm-bench -n "$runs" --timeout 900 --vs "sh -c 'exec $b < $work/questions.txt > /dev/null'" -- \
  sh -c "exec $a < $work/questions.txt > /dev/null"
