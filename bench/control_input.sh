#!/usr/bin/env bash
# The control channel under input no person types, run against the whole
# program in a window that no screen shows (SDL's offscreen driver):
# - a fast producer: `yes home` piped in for some seconds; the program's
#   resident memory after 5 s (once it has started up) and at the end, the
#   steps it answered and the bytes it had read by then (standard input and
#   its own data files);
# - one long line of 8, 32 and 64 MiB (the letter a, then "\n"): the wall
#   time and peak memory of each run to its end, and their ratio (the 64 MiB
#   line should take well under 10 times the 8 MiB one); and what one line
#   costs: the peak above that of a run given one short line, per byte of the
#   line (the line held, its report's action and error, which quote it
#   whole: a few bytes per byte, whatever the length);
# - /dev/zero as the input: whether the run ends by itself, how soon, with
#   which exit code and which last report.
# With a second program the figures of both are printed side by side.
# Usage: bench/control_input.sh [build dir] [other program] [producer seconds]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
other=${2:-}
seconds=${3:-30}
this="$build/bin/velqor-differential-equations"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
  XDG_CACHE_HOME="$work/home/cache"
mkdir -p "$HOME"

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# "rss_5s rss_end peak steps input" (MiB, MiB, MiB, lines, MiB) while
# `yes home` feeds the program.
fast_producer() {
  local program=$1
  yes home | "$program" --control --out "$work/out" >"$work/producer.jsonl" 2>&1 &
  local pid=$!
  sleep 5
  local first
  first=$(rss_kib "$pid")
  sleep "$((seconds - 5))"
  local last peak input
  last=$(rss_kib "$pid")
  peak=$(peak_kib "$pid")
  input=$(awk '/^rchar:/ { print $2 }' "/proc/$pid/io" 2>/dev/null || echo 0)
  kill "$pid" 2>/dev/null
  wait 2>/dev/null
  awk -v a="$first" -v b="$last" -v p="$peak" -v s="$(wc -l <"$work/producer.jsonl")" -v i="$input" \
    'BEGIN { printf "%.0f %.0f %.0f %d %.1f\n", a / 1024, b / 1024, p / 1024, s, i / 1048576 }'
}

# "seconds peak_MiB" of a run given one line of `mib` MiB (0: the line home).
long_line() {
  local program=$1 mib=$2
  if [ "$mib" = 0 ]; then
    echo home >"$work/line"
  else
    { head -c "$((mib << 20))" /dev/zero | tr '\0' a; echo; } >"$work/line"
  fi
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/time" "$program" --control --out "$work/out" <"$work/line" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'NR == 1 { printf "%.2f %.0f\n", e - s, $1 / 1024 }' "$work/time"
}

# "seconds exit_code error" of a run reading /dev/zero, stopped after 60 s.
dev_zero() {
  local program=$1 start end code
  start=$(date +%s.%N)
  timeout 60 "$program" --control --out "$work/out" </dev/zero >"$work/zero.jsonl" 2>/dev/null
  code=$?
  end=$(date +%s.%N)
  local error
  error=$(tail -n 1 "$work/zero.jsonl" | sed -n 's/.*"error":"\([^"]*\)".*/\1/p')
  awk -v s="$start" -v e="$end" -v c="$code" -v m="${error:-(no report)}" 'BEGIN { printf "%.2f s, exit %s, %s\n", e - s, c, m }'
}

names=(this)
programs=("$this")
if [ -n "$other" ]; then
  names=(other this)
  programs=("$other" "$this")
fi
for i in "${!programs[@]}"; do
  program=${programs[$i]}
  echo "== ${names[$i]}: $program"
  read -r first last peak steps input < <(fast_producer "$program")
  echo "fast producer (yes home, ${seconds} s): resident ${first} MiB after 5 s, ${last} MiB at the end, peak ${peak} MiB;" \
    "${steps} steps answered, ${input} MiB read (all files)"
  read -r t0 m0 < <(long_line "$program" 0)
  read -r t8 m8 < <(long_line "$program" 8)
  read -r t32 m32 < <(long_line "$program" 32)
  read -r t64 m64 < <(long_line "$program" 64)
  echo "one short line: ${t0} s, peak ${m0} MiB"
  for mib in 8 32 64; do
    t=t$mib m=m$mib
    awk -v mib="$mib" -v t="${!t}" -v m="${!m}" -v base="$m0" \
      'BEGIN { printf "one %d MiB line: %s s, peak %s MiB: %.1f bytes of memory per byte of the line\n", mib, t, m, (m - base) / mib }'
  done
  awk -v a="$t8" -v b="$t64" 'BEGIN { r = b / a; printf "64 MiB / 8 MiB time: %.1fx (%s 10x)\n", r, r < 10 ? "within" : "NOT within" }'
  echo "/dev/zero: $(dev_zero "$program")"
done
