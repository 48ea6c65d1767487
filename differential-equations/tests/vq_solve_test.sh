#!/bin/sh
# Drives the built vq-solve against the model document the program carries:
# every request line gives exactly the expected answer line, VQ_DEBUG changes
# no answer (and adds no line, since none of them fails), and --model still
# reads another document.
# Usage: vq_solve_test.sh VQ_SOLVE DATA_DIR
set -u
tool=$1
data=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
status=0

env -u VQ_DEBUG "$tool" <"$data/requests.jsonl" >"$work/out.jsonl" 2>"$work/err.txt"
code=$?
if [ "$code" -ne 0 ]; then echo "vq-solve exited with $code"; status=1; fi
if ! diff -u "$data/expected.jsonl" "$work/out.jsonl"; then
  echo "answers differ from $data/expected.jsonl"; status=1
fi
if [ -s "$work/err.txt" ]; then echo "without VQ_DEBUG: wrote to standard error:"; cat "$work/err.txt"; status=1; fi

VQ_DEBUG= "$tool" <"$data/requests.jsonl" >"$work/out2.jsonl" 2>"$work/err2.txt"
if ! cmp -s "$data/expected.jsonl" "$work/out2.jsonl"; then echo "VQ_DEBUG changed the answers"; status=1; fi
# Every request is answered or refused in words: no finisher line to write.
if [ -s "$work/err2.txt" ]; then
  echo "with VQ_DEBUG: unexpected lines:"; cat "$work/err2.txt"; status=1
fi

"$tool" --model "$work/missing.json" </dev/null >/dev/null 2>"$work/err3.txt"
code=$?
if [ "$code" -ne 2 ]; then echo "--model of a missing file: status $code, expected 2"; status=1; fi
if [ "$(cat "$work/err3.txt")" != "vq-solve: cannot read $work/missing.json" ]; then
  echo "--model of a missing file: unexpected message:"; cat "$work/err3.txt"; status=1
fi

# --help or -h, anywhere on the line, prints the usage on standard output and
# succeeds; an unknown argument is a usage error on standard error.
for args in "--help" "-h" "--frobnicate --help"; do
  # shellcheck disable=SC2086
  "$tool" $args </dev/null >"$work/help.txt" 2>"$work/help_err.txt"
  code=$?
  if [ "$code" -ne 0 ] || [ "$(cat "$work/help.txt")" != "usage: vq-solve [--model FILE] [--figures DIR] < requests" ] || [ -s "$work/help_err.txt" ]; then
    echo "$args: status $code, standard output and error:"; cat "$work/help.txt" "$work/help_err.txt"; status=1
  fi
done
"$tool" --frobnicate </dev/null >"$work/help.txt" 2>"$work/help_err.txt"
code=$?
if [ "$code" -ne 2 ] || [ -s "$work/help.txt" ] || [ "$(cat "$work/help_err.txt")" != "vq-solve: usage: vq-solve [--model FILE] [--figures DIR] < requests" ]; then
  echo "--frobnicate: status $code, standard error:"; cat "$work/help_err.txt"; status=1
fi
exit $status
