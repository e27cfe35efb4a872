#!/usr/bin/env bash
# Runs every Google Benchmark executable of a build (bench_* in BUILD_DIR/bench or BUILD_DIR/bin),
# then the converter benchmark.
#
#   bench/run_all.sh BUILD_DIR       (BENCH_SIZE_MIB sets the converter's source sizes, "256 1024")
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
BUILD_DIR=$1
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

benchmarks() {
  local dir file
  for dir in "$BUILD_DIR/bench" "$BUILD_DIR/bin"; do
    [[ -d $dir ]] || continue
    for file in "$dir"/bench_*; do
      [[ -f $file && -x $file ]] && echo "$file"
    done
  done | sort -u
}

FAILED=()
mapfile -t BENCHMARKS < <(benchmarks)
if ((${#BENCHMARKS[@]} == 0)); then
  echo "no bench_* executables in $BUILD_DIR/bench or $BUILD_DIR/bin (is libbenchmark-dev installed?)"
fi
for benchmark in "${BENCHMARKS[@]+"${BENCHMARKS[@]}"}"; do
  echo "== $(basename "$benchmark")"
  "$benchmark" || FAILED+=("$(basename "$benchmark")")
done

echo "== bench_converter.sh"
# BENCH_SIZE_MIB may name several sizes, split into words.
# shellcheck disable=SC2086
bash "$HERE/bench_converter.sh" "$BUILD_DIR" ${BENCH_SIZE_MIB:-} ||
  FAILED+=("bench_converter.sh")

if ((${#FAILED[@]} > 0)); then
  echo "failed: ${FAILED[*]}" >&2
  exit 1
fi
