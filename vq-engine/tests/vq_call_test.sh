#!/bin/sh
# Drives the built vq-call: every request line gives exactly the expected
# answer line, nothing goes to standard error, and an argument on the command
# line is a usage error.
# Usage: vq_call_test.sh VQ_CALL DATA_DIR
set -u
tool=$1
data=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
status=0

"$tool" <"$data/requests.jsonl" >"$work/out.jsonl" 2>"$work/err.txt"
code=$?
if [ "$code" -ne 0 ]; then echo "vq-call exited with $code"; status=1; fi
if ! diff -u "$data/expected.jsonl" "$work/out.jsonl"; then
  echo "answers differ from $data/expected.jsonl"; status=1
fi
if [ -s "$work/err.txt" ]; then echo "wrote to standard error:"; cat "$work/err.txt"; status=1; fi

"$tool" --model x </dev/null >/dev/null 2>"$work/err2.txt"
code=$?
if [ "$code" -ne 2 ]; then echo "an argument: status $code, expected 2"; status=1; fi
if [ "$(cat "$work/err2.txt")" != "vq-call: usage: vq-call < requests" ]; then
  echo "an argument: unexpected message:"; cat "$work/err2.txt"; status=1
fi

# --help or -h, anywhere on the line, prints the usage on standard output and
# succeeds; an unknown argument is a usage error on standard error.
for args in "--help" "-h" "--frobnicate --help"; do
  # shellcheck disable=SC2086
  "$tool" $args </dev/null >"$work/help.txt" 2>"$work/help_err.txt"
  code=$?
  if [ "$code" -ne 0 ] || [ "$(cat "$work/help.txt")" != "usage: vq-call < requests" ] || [ -s "$work/help_err.txt" ]; then
    echo "$args: status $code, standard output and error:"; cat "$work/help.txt" "$work/help_err.txt"; status=1
  fi
done
"$tool" --frobnicate </dev/null >"$work/help.txt" 2>"$work/help_err.txt"
code=$?
if [ "$code" -ne 2 ] || [ -s "$work/help.txt" ] || [ "$(cat "$work/help_err.txt")" != "vq-call: usage: vq-call < requests" ]; then
  echo "--frobnicate: status $code, standard error:"; cat "$work/help_err.txt"; status=1
fi
exit $status
