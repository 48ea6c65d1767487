#!/usr/bin/env bash
# Requests per second of vq-solve on one core: a stream of requests against the
# small test model (a quantity, a quotient, a condition, an expression and its
# equation per request, with some refused ones mixed in), timed end to end.
# Usage: bench/vq_solve_throughput.sh [build dir] [requests]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-200000}
tool="$build/bin/vq-solve"
model=vq-engine/tests/vq_solve/model.json
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v n="$count" 'BEGIN {
  for (i = 0; i < n; i++) {
    if (i % 4 == 3) print "{\"key\": \"ratio\", \"inputs\": {\"p\": \"abc\", \"q\": 1}}";
    else if (i % 4 == 2) print "{\"key\": \"ratio\", \"inputs\": [[\"p\", \"3/4\"], [\"q\", " (i % 97) + 1 "]]}";
    else print "{\"key\": \"rectangle_area\", \"inputs\": {\"a\": \"" (i % 50) + 1 " m\", \"b\": \"300 cm\"}}";
  }
}' >"$work/requests.jsonl"

start=$(date +%s.%N)
taskset -c 0 "$tool" --model "$model" <"$work/requests.jsonl" >"$work/answers.jsonl"
end=$(date +%s.%N)
lines=$(wc -l <"$work/answers.jsonl")
[ "$lines" -eq "$count" ] || { echo "expected $count answers, got $lines" >&2; exit 1; }
awk -v n="$count" -v s="$start" -v e="$end" 'BEGIN { printf "vq-solve: %d requests in %.3f s: %.0f requests/s on one core\n", n, e - s, n / (e - s) }'
