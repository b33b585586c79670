#!/usr/bin/env bash
# Line and branch coverage of the product's code under one fuzz target's replay program, over
# the inputs given (a campaign's corpus, the committed seeds): what the fuzzing reached. Builds
# the replay programs with clang's source-based coverage in build/fuzz-coverage first. Not part
# of the test run.
#   fuzz/coverage.sh TARGET INPUT...      e.g. fuzz/coverage.sh fuzz_tga tests/tga/fixtures
# TARGET is fuzz_model, fuzz_draw or fuzz_tga; each INPUT a file or a folder of files. Prints
# llvm-cov's report for every source file outside fuzz/, tests/ and the system headers.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: fuzz/coverage.sh TARGET INPUT..." >&2
  exit 2
fi
target=$1
shift

build=build/fuzz-coverage
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake --preset linux -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
cmake --build "$build" --target "${target}_replay" >/dev/null

program=$build/tests/bin/${target}_replay
profiles=$(mktemp -d)
trap 'rm -rf "$profiles"' EXIT
LLVM_PROFILE_FILE="$profiles/replay.profraw" "$program" "$@" >/dev/null
llvm-profdata-14 merge -o "$profiles/replay.profdata" "$profiles/replay.profraw"
llvm-cov-14 report "$program" -instr-profile="$profiles/replay.profdata" \
  -ignore-filename-regex='(^|/)(fuzz|tests)/|^/usr/'
