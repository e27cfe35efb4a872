#!/usr/bin/env bash
# lumapix-export beside ansilove on the same 1,000 frames (the sample picture's five frames and
# random frames, taking turns): ANSI text, and PNG, a file a frame for lumapix-export and one tall
# image for ansilove. Ten runs each under hyperfine; the medians and the ratio per frame.
# Then 1 GiB of those frames (268,435 of them): peak memory (RSS) and time a frame, to ANSI on
# /dev/null and to PNG files, PNG_FRAMES of them (all by default; each is a file of its own).
#
#   bench/bench_export.sh BUILD_DIR
#   PNG_FRAMES=20000 bench/bench_export.sh BUILD_DIR
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
BUILD_DIR=$(cd "$1" && pwd)
EXPORT=$BUILD_DIR/bin/lumapix-export
SAMPLE=$BUILD_DIR/examples/sample.txt
for tool in hyperfine ansilove; do
  command -v $tool >/dev/null || { echo "$tool is not installed (apt-get install $tool)" >&2; exit 2; }
done
[[ -x $EXPORT && -f $SAMPLE ]] || { echo "build first: make build" >&2; exit 2; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for ((k = 0; k < 1000; k++)); do
  if ((k % 2 == 0)); then
    dd if="$SAMPLE" bs=4000 skip=$((k / 2 % 5)) count=1 status=none
  else
    head -c 4000 /dev/urandom
  fi
done >"$WORK/frames.bin"
mkdir "$WORK/png"

hyperfine --runs 10 --warmup 1 --export-json "$WORK/times.json" \
  -n "lumapix-export ansi" "$EXPORT -n all -o $WORK/frames.ans $WORK/frames.bin" \
  -n "ansilove png" "ansilove -t bin -c 80 -o $WORK/ansilove.png $WORK/frames.bin" \
  -n "lumapix-export png" "$EXPORT -n all -o $WORK/png/f-%04d.png $WORK/frames.bin"

python3 - "$WORK/times.json" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
# 1,000 frames: seconds for all of them are milliseconds a frame.
for name, median in results.items():
    print(f"{name:22s} median {median:6.3f} s, {median:.2f} ms a frame")
ratio = results["ansilove png"] / results["lumapix-export png"]
print(f"PNG: lumapix-export is {ratio:.2f}x as fast as ansilove per frame")
PY

# 1 GiB: the 1,000 frames over and over.
GIB_FRAMES=268435
PNG_FRAMES=${PNG_FRAMES:-$GIB_FRAMES}
for ((k = 0; k < GIB_FRAMES / 1000; k++)); do cat "$WORK/frames.bin"; done >"$WORK/gib.bin"
head -c $(((GIB_FRAMES % 1000) * 4000)) "$WORK/frames.bin" >>"$WORK/gib.bin"
rm -rf "$WORK/png" && mkdir "$WORK/png"
measure() {  # NAME FRAMES COMMAND...: peak RSS and time a frame of one run
  local name=$1 frames=$2
  shift 2
  /usr/bin/time -f "%e %M" -o "$WORK/usage" "$@" >/dev/null
  read -r seconds kib <"$WORK/usage"
  awk -v n="$name" -v f="$frames" -v s="$seconds" -v k="$kib" \
    'BEGIN { printf "%-22s %7d frames %8.2f s, %.3f ms a frame, peak RSS %.1f MiB\n", n, f, s, s * 1000 / f, k / 1024 }'
}
measure "1 GiB to ansi" $GIB_FRAMES "$EXPORT" -n all -o /dev/null "$WORK/gib.bin"
measure "1 GiB stdin to ansi" $GIB_FRAMES sh -c "exec \"\$0\" -n all - < \"\$1\"" "$EXPORT" "$WORK/gib.bin"
measure "1 GiB to png" "$PNG_FRAMES" "$EXPORT" -n "0-$((PNG_FRAMES - 1))" -o "$WORK/png/f-%06d.png" "$WORK/gib.bin"
