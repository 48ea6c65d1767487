#!/bin/sh
# The population of logistic growth and the step response of a second-order
# system, timed side by side with another build of vq-solve in one run on
# one processor: ordinary requests (bench/limits_ordinary.jsonl, inputs of 2
# to 5 digits with t up to a dozen time constants; the shared random sweep's
# rows), and requests near the limits they approach
# (bench/limits_near.jsonl, t where the value lies 1e-10 to 1e-36 of the
# limit from it, whose digits are told apart from it), each capability of
# each file a set of its own.
#
#   bench/near_limits_vs.sh BEFORE AFTER [families_vs.py options]
#
# BEFORE and AFTER are vq-solve executables or build folders; CPU (default 0)
# names the processor the run is held to; REQUESTS (default ../shared/requests
# beside the checkout) the folder of the shared sweeps. The options go to
# bench/families_vs.py: by default the processor time, best of 5, with each
# set sent 20 times over (--cpu --repeats 5 --times 20); --instructions counts
# instructions instead.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
if [ $# -lt 2 ]; then
  sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
before=$1
after=$2
shift 2
requests=${REQUESTS:-$(dirname "$top")/shared/requests}
if [ $# -eq 0 ]; then
  set -- --cpu --repeats 5 --times 20
fi
exec taskset -c "${CPU:-0}" python3 "$here/families_vs.py" "$before" "$after" \
  --requests "$requests/random-sweep.jsonl" "$here/limits_ordinary.jsonl" "$here/limits_near.jsonl" \
  --by-capability --by-file --only "  logistic_value (" --only "  ode_step_response (" "$@"
