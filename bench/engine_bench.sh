# Sourced by the scripts that set an engine benchmark beside Python.

# run_engine_bench NAME BUILD: writes the JSON report of BUILD/bench/NAME
# (five repetitions, aggregates only) to a temporary file, removed on exit,
# whose path it leaves in $ours; exits 1 with a message when that binary is
# not built.
run_engine_bench() {
  bench="$2/bench/$1"
  if [ ! -x "$bench" ]; then
    echo "no $bench: build the $1 target first" >&2
    exit 1
  fi
  ours=$(mktemp)
  trap 'rm -f "$ours"' EXIT
  "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$ours" 2>/dev/null
}
