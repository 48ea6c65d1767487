#!/usr/bin/env bash
# Builds the libraries, the tools and every test program with AddressSanitizer
# and UndefinedBehaviorSanitizer in build-sanitize/ and runs every test.
#
#   scripts/sanitize.sh [-j N] [ctest arguments...]
#
# -j N sets the build's and the tests' parallelism (default: the number of
# processors); anything else is handed to ctest, e.g. `-L ask_` to run only
# the reader's tests. Exits non-zero when the build fails, a test fails or a
# sanitizer reported anything, also from a child process whose output a test
# does not show.
#
# The compiler is clang++ when it is installed (with clang for C), as its
# undefined-behaviour checks also test pointer arithmetic (an index that wraps
# round below an array's start), which g++'s do not; otherwise the one CMake
# finds. CXX=... (and CC=...) chooses another. A folder configured with
# another compiler is configured afresh. With clang the programs are linked by
# the default linker rather than gold, and when clang cannot link a sanitized
# program its runtimes' package (libclang-rt-N-dev, which clang only
# recommends) is installed.
#
# Run it before landing changes to the engine or the question reader; it is
# not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

jobs=$(nproc)
ctest_args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    -j) jobs="${2:?-j needs a number}"; shift 2 ;;
    -j*) jobs="${1#-j}"; shift ;;
    --jobs=*) jobs="${1#--jobs=}"; shift ;;
    *) ctest_args+=("$1"); shift ;;
  esac
done
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "sanitize.sh: -j needs a positive number, not '$jobs'" >&2
  exit 2
fi

build="$root/build-sanitize"
reports="$build/sanitizer-reports"

# Optimised as the release build is, so the code under test is the code that
# ships (and the tests run in reasonable time); frame pointers and line tables
# give readable stacks. Every undefined-behaviour finding stops the program, as
# every memory error does.
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g1"

# clang++ when it is installed (see above), with clang for C.
if [[ -z "${CXX:-}" ]] && command -v clang++ >/dev/null 2>&1; then
  export CXX=clang++
  if [[ -z "${CC:-}" ]] && command -v clang >/dev/null 2>&1; then export CC=clang; fi
fi

# clang's build links with the default linker: clang asks the linker to
# export its AddressSanitizer runtime's symbols, and gold warns about every one
# of them that is local. clang's sanitizer runtimes come in a package of their
# own, named after its major version.
compiler="${CXX:-c++}"
gold=ON
extra_packages=()
if "$compiler" --version 2>/dev/null | grep -q clang; then
  gold=OFF
  probe=$(mktemp -d)
  trap 'rm -rf "$probe"' EXIT
  echo 'int main() { return 0; }' >"$probe/probe.cpp"
  links() { "$compiler" $flags "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; }
  if ! links; then
    extra_packages+=("libclang-rt-$("$compiler" -dumpversion | cut -d. -f1)-dev")
  fi
fi
./scripts/install-deps.sh "${extra_packages[@]}"
if [[ ${#extra_packages[@]} -gt 0 ]] && ! links; then
  echo "sanitize.sh: $compiler cannot link a program built with $flags" >&2
  exit 1
fi

# CMake keeps the compiler a folder was first configured with, whatever CXX
# says later.
if [[ -n "${CXX:-}" && -f "$build/CMakeCache.txt" ]]; then
  wanted=$(command -v "$CXX" || true)
  cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  if [[ -n "$wanted" && "$(realpath "$wanted")" != "$(realpath -m "${cached:-none}")" ]]; then
    echo "sanitize.sh: build-sanitize/ was configured with ${cached:-another compiler}; configuring it afresh with $CXX"
    rm -rf "$build"
  fi
fi

# The benchmarks are left out: no test runs them.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" "-DVQ_LINK_WITH_GOLD=$gold" \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=TRUE >/dev/null
cmake --build "$build" -j"$jobs"

# Reports go to files, one per process, so that a report from a program a
# test starts (and whose output it keeps to itself) is not lost.
rm -rf "$reports"
mkdir -p "$reports"
lsan_suppressions="$root/scripts/lsan-suppressions.txt"
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$lsan_suppressions:print_suppressions=0"

# The sanitizers' frames are several times the size of the release build's, so
# a test that nests as deep as a reader allows (a few MiB of stack in the
# release build) needs more than the usual 8 MiB of the main thread.
if [[ $(ulimit -s) != unlimited && $(ulimit -s) -lt 32768 ]]; then
  ulimit -s 32768 2>/dev/null || ulimit -s "$(ulimit -H -s)"
fi

status=0
(cd "$build" && ctest --output-on-failure -j"$jobs" "${ctest_args[@]}") || status=$?

shopt -s nullglob
found=("$reports"/*)
if [[ ${#found[@]} -gt 0 ]]; then
  for f in "${found[@]}"; do
    echo "==== $f"
    cat "$f"
  done
  echo "sanitize.sh: ${#found[@]} sanitizer report(s), kept in $reports" >&2
  status=1
fi
if [[ $status -eq 0 ]]; then
  echo "sanitize.sh: every test passed with no sanitizer report"
fi
exit "$status"
