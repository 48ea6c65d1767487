#!/bin/sh
# The capabilities whose answers are settled by wide sums (the convolution,
# d'Alembert's solution and the two Laplace transforms), timed side by side
# with another build of vq-solve in one run on one processor: the shared
# sweeps' requests of the four and a set of students' functions for the
# convolution and d'Alembert's solution (bench/students_integrals.jsonl),
# each capability of each file a set of its own.
#
#   bench/wide_integrals_vs.sh BEFORE AFTER [families_vs.py options]
#
# BEFORE and AFTER are vq-solve executables or build folders; CPU (default 0)
# names the processor the run is held to; REQUESTS (default ../shared/requests
# beside the checkout) the folder of the shared sweeps. The options go to
# bench/families_vs.py: by default the processor time, best of 3, with each
# set sent 5 times over (--cpu --repeats 3 --times 5); --instructions counts
# instructions instead.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
if [ $# -lt 2 ]; then
  sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
before=$1
after=$2
shift 2
requests=${REQUESTS:-$(dirname "$top")/shared/requests}
if [ $# -eq 0 ]; then
  set -- --cpu --repeats 3 --times 5
fi
exec taskset -c "${CPU:-0}" python3 "$here/families_vs.py" "$before" "$after" \
  --requests "$requests/random-sweep.jsonl" "$requests/steps-and-pde-sweep.jsonl" "$here/students_integrals.jsonl" \
  --by-capability --by-file \
  --only "  convolution_integral" --only "  dalembert_solution" --only "  laplace_transform" \
  --only "  laplace_time_shift" "$@"
