#!/bin/sh
# Drives the built vq-formula: every tree line gives exactly the expected
# line in display style at size 20 and in text style at size 10, --svg draws
# the laid-out formulas, a line typed as text is said to be no JSON,
# --metrics fonts measures with the serif fonts, --cap
# and --all lay out the formulas of the model data, and bad options exit
# with 2.
# Usage: vq_formula_test.sh VQ_FORMULA DATA_DIR
set -u
tool=$1
data=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
status=0

check() {  # label, expected file, options...
  label=$1; expected=$2; shift 2
  "$tool" "$@" <"$data/trees.jsonl" >"$work/out.jsonl" 2>"$work/err.txt"
  code=$?
  if [ "$code" -ne 0 ]; then echo "$label: exited with $code"; status=1; fi
  if ! diff -u "$expected" "$work/out.jsonl"; then echo "$label: lines differ from $expected"; status=1; fi
  if [ -s "$work/err.txt" ]; then echo "$label: wrote to standard error:"; cat "$work/err.txt"; status=1; fi
}
check "display, size 20" "$data/expected-display-20.jsonl"
check "text, size 10" "$data/expected-text-10.jsonl" --text --size 10 --metrics fixed

"$tool" --svg "$work/out.svg" <"$data/trees.jsonl" >/dev/null
if ! grep -q '<svg' "$work/out.svg" || ! grep -q '<circle' "$work/out.svg" || ! grep -q 'x &lt; y &amp; z' "$work/out.svg"; then
  echo "--svg: the drawing lacks the formulas"; status=1
fi

printf '%s\n' '["g",[["i","t"],["o","="],["f",["n","1"],["r","ln"]]]]' | "$tool" --metrics fonts >"$work/fonts.jsonl"
if ! grep -q '^{"width":[0-9.]*,"height":[0-9.]*,"depth":[0-9.]*,"single_glyph":false,"items":\[' "$work/fonts.jsonl"; then
  echo "--metrics fonts: unexpected line:"; cat "$work/fonts.jsonl"; status=1
fi

# A formula typed as text is told to be no JSON, and what a formula is.
printf 'x = 1\n' | "$tool" >"$work/text.jsonl"
if [ "$(cat "$work/text.jsonl")" != '{"error":"the line is not JSON (a formula is a tree such as [\"i\", \"x\"]): expected value at line 1 column 1"}' ]; then
  echo "a formula typed as text: unexpected line:"; cat "$work/text.jsonl"; status=1
fi

"$tool" --cap radiometric_age </dev/null >"$work/cap.jsonl"
code=$?
if [ "$code" -ne 0 ]; then echo "--cap radiometric_age: exited with $code"; status=1; fi
if ! diff -u "$data/expected-radiometric_age.jsonl" "$work/cap.jsonl"; then echo "--cap: lines differ"; status=1; fi

"$tool" --all --metrics fonts </dev/null >"$work/all.jsonl"
code=$?
if [ "$code" -ne 0 ]; then echo "--all: exited with $code"; status=1; fi
if grep -q '"error"' "$work/all.jsonl" || ! grep -q '^{"cap":"radiometric_age","tree":"condition 2","width":' "$work/all.jsonl"; then
  echo "--all: a formula failed or is missing:"; grep '"error"' "$work/all.jsonl"; status=1
fi

"$tool" --cap no_such_capability </dev/null >"$work/none.jsonl"
code=$?
if [ "$code" -ne 1 ] || [ "$(cat "$work/none.jsonl")" != '{"cap":"no_such_capability","error":"not in the model'"'"'s data"}' ]; then
  echo "--cap of an unknown key: status $code, line $(cat "$work/none.jsonl")"; status=1
fi

for bad in "--size" "--size 0" "--size -3" "--size x" "--metrics other" "--svg" "--cap" "--frobnicate"; do
  # shellcheck disable=SC2086
  "$tool" $bad </dev/null >/dev/null 2>"$work/err.txt"
  code=$?
  if [ "$code" -ne 2 ]; then echo "$bad: status $code, expected 2"; status=1; fi
  if ! grep -q '^usage: vq-formula' "$work/err.txt"; then echo "$bad: no usage line"; status=1; fi
done

# --help or -h, anywhere on the line, prints both usage lines on standard
# output and succeeds.
for args in "--help" "-h" "--frobnicate --help"; do
  # shellcheck disable=SC2086
  "$tool" $args </dev/null >"$work/help.txt" 2>"$work/help_err.txt"
  code=$?
  if [ "$code" -ne 0 ] || [ -s "$work/help_err.txt" ] || ! grep -q '^usage: vq-formula \[--size S\]' "$work/help.txt" ||
     ! grep -q '^       vq-formula --cap KEY | --all' "$work/help.txt"; then
    echo "$args: status $code, standard output and error:"; cat "$work/help.txt" "$work/help_err.txt"; status=1
  fi
done
exit $status
