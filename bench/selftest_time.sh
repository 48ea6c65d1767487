#!/usr/bin/env bash
# The self-test's time on a few pinned cores: `--selftest` run again and again,
# with the wall time, the processor time (user + system) and the report's own
# total of each run, and their medians. With a second program the two take
# turns, run by run, so that a busy machine weighs on both alike.
# Usage: bench/selftest_time.sh [build dir] [other program] [runs] [cores]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
other=${2:-}
runs=${3:-7}
cores=${4:-0,1}
this="$build/bin/velqor-differential-equations"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: "wall cpu total verdict" on one line.
run_once() {
  local program=$1
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S' -o "$work/time" taskset -c "$cores" "$program" --selftest >"$work/out" 2>/dev/null || true
  end=$(date +%s.%N)
  local summary
  summary=$(tail -n 1 "$work/out")
  awk -v s="$start" -v e="$end" -v line="$summary" '
    NR == 1 {
      total = line; sub(/.* total=/, "", total); sub(/s .*/, "", total)
      verdict = line; sub(/.*=> /, "", verdict)
      printf "%.3f %.3f %s %s\n", e - s, $1 + $2, total, verdict
    }' "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

names=(this)
programs=("$this")
if [ -n "$other" ]; then
  names=(other this)
  programs=("$other" "$this")
fi
printf '%-6s %4s %9s %9s %8s %s\n' program run wall_s cpu_s total_s verdict
for ((r = 1; r <= runs; r++)); do
  for i in "${!programs[@]}"; do
    line=$(run_once "${programs[$i]}")
    echo "$line" >>"$work/${names[$i]}.runs"
    printf '%-6s %4d %9s %9s %8s %s\n' "${names[$i]}" "$r" $line
  done
done
echo "medians over $runs runs on cores $cores:"
for name in "${names[@]}"; do
  wall=$(awk '{ print $1 }' "$work/$name.runs" | median)
  cpu=$(awk '{ print $2 }' "$work/$name.runs" | median)
  total=$(awk '{ print $3 }' "$work/$name.runs" | median)
  printf '%-6s wall %ss  cpu %ss  report total %ss\n' "$name" "$wall" "$cpu" "$total"
done
