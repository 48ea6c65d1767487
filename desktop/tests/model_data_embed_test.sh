#!/bin/sh
# Drives the build step that writes the window's model data and catalog: a
# sound fragment is taken, and each fault in an authored source stops it with
# the file and the reason.
# Usage: model_data_embed_test.sh MODEL_DATA_EMBED
set -u
tool=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
status=0

printf '%s\n' '{"model": "m", "version": "1.5.0", "distribution": "d"}' >"$work/header.json"
printf '%s\n' '{"id": "m", "display": "M", "field": "F", "summary": "S", "topics": [{"name": "T", "caps": ["k", "later"]}]}' >"$work/catalog.json"

# A fragment of capability k whose display member is $1 (JSON text, or empty
# for none) and whose structured example is $2.
fragment() {
  display=""
  if [ -n "$1" ]; then display=", \"display\": $1"; fi
  printf '{"procedure": {"key": "k", "name": "K", "assumptions": ["a > 0"], "outputs": [{"symbol": "y", "meaning": "m"}], "questions": ["Q?"], "structured_example": "%s"}, "forms": []%s}\n' "$2" "$display" >"$work/101-k.json"
}
good_display='{"purpose": "P.", "eq": [["y = a", 0], ["2", 1]], "math": ["g", [["i", "y"], ["o", "="], ["i", "a"]]], "cond_math": [null], "explain": {"short": "S", "standard": "L"}}'

expect() {  # label, expected message ("" for success)
  "$tool" "$work/out.cpp" "$work/header.json" "$work/catalog.json" "$work/101-k.json" 2>"$work/err.txt"
  code=$?
  if [ -z "$2" ]; then
    if [ "$code" -ne 0 ]; then echo "$1: failed: $(cat "$work/err.txt")"; status=1; fi
  elif [ "$code" -eq 0 ] || ! grep -qF -- "$2" "$work/err.txt"; then
    echo "$1: expected a failure with: $2; got status $code: $(cat "$work/err.txt")"; status=1
  fi
}

fragment "$good_display" "solve('k', a=2, v=[1, 2], s='x y', M=[[0, 1], [2, 3]])"
expect "a sound fragment" ""
if ! grep -q 'kEmbeddedModelData' "$work/out.cpp" || ! grep -q 'kEmbeddedCatalog' "$work/out.cpp"; then
  echo "the output lacks a document"; status=1
fi
fragment "" "solve('k', a=2)"
expect "a fragment without display" ""
fragment '{"purpose": "P.", "purpose": "Q.", "eq": [["y", 0]], "math": ["i", "y"]}' "solve('k', a=2)"
expect "a repeated member" 'member "purpose" is given twice'
fragment "$good_display" "solve('k', a=2, a=3)"
expect "an input given twice" "structured_example gives input a twice"
fragment '{"purpose": "P.", "eq": [["y", 3]], "math": ["i", "y"]}' "solve('k', a=2)"
expect "a run style of 3" 'every run of "eq"'
fragment '{"purpose": "P.", "eq": [["y", 0]], "math": ["sqrt", ["i", "y"]]}' "solve('k', a=2)"
expect "a bad tree" "math: unknown node sqrt with 1 arguments"
fragment '{"purpose": "P.", "eq": [["y", 0]], "math": ["i", "y"], "cond_math": []}' "solve('k', a=2)"
expect "a condition tree missing" '"cond_math" needs one tree or null per assumption'
fragment '{"purpose": "P.", "eq": [["y", 0]], "math": ["i", "y"], "explain": {"short": "S"}}' "solve('k', a=2)"
expect "half an explanation" '"explain" must be'
cased='{"short": "S {out:y}", "standard": "L", "cases": [{"when": [["{out:y}", "<", 0]], "short": "N", "standard": "M {out:y}"}]}'
fragment "{\"purpose\": \"P.\", \"eq\": [[\"y\", 0]], \"math\": [\"i\", \"y\"], \"explain\": $cased}" "solve('k', a=2)"
expect "an explanation with a case" ""
fragment '{"purpose": "P.", "eq": [["y", 0]], "math": ["i", "y"], "explain": {"short": "S {out:z}", "standard": "L"}}' "solve('k', a=2)"
expect "a misspelt placeholder" "placeholder {out:z} names no output"
fragment '{"purpose": "P.", "eq": [["y", 0]], "math": ["i", "y"], "explain": {"short": "S", "standard": "L", "cases": [{"when": [["{in:y}", "<", 0]], "short": "N", "standard": "M"}]}}' "solve('k', a=2)"
expect "a condition on a missing input" "placeholder {in:y} names no input"
fragment '{"purpose": "P.", "eq": [["y", 0]], "math": ["i", "y"], "explain": {"short": "S", "standard": "L", "cases": [{"when": [["{out:y}", "=<", 0]], "short": "N", "standard": "M"}]}}' "solve('k', a=2)"
expect "an unknown operator" "operator must be one of"
fragment '{"purpose": "P.", "eq": [["y", 0]], "math": ["i", "y"], "explain": {"short": "S", "standard": "L", "cases": [{"when": [["{out:y}", "<", 0]], "short": "N"}]}}' "solve('k', a=2)"
expect "a case without its standard template" "every explanation case must be"
fragment '{"purpose": "P.", "eq": [["y", 0]], "math": ["i", "y"], "colour": "red"}' "solve('k', a=2)"
expect "an unknown member" 'unknown member "colour"'
printf '%s\n' '{"id": "m", "display": "M", "field": "F", "summary": "S", "topics": [{"name": "T", "caps": ["other"]}]}' >"$work/catalog.json"
fragment "" "solve('k', a=2)"
expect "a capability in no topic" "capability k is in no topic"
exit $status
