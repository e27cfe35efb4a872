#!/usr/bin/env bash
# The exporter's picture writers beside the peers, per frame, on the same frames (the sample
# picture's five frames and random ones, taking turns; FRAMES of them, 200 unless set):
#   - in one process (build/bin/export_writers, median of 10): PNG, APNG, GIF, art ANSI;
#   - lumapix-export's PNG, a file a frame, and ansilove's PNG of the BIN (hyperfine, 10 runs);
#   - ImageMagick's GIF of lumapix-export's PNGs (hyperfine, 10 runs).
# Sizes: ansilove's PNG of each frame alone, beside ours.
#
#   bench/bench_writers.sh BUILD_DIR
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
BUILD_DIR=$(cd "$1" && pwd)
EXPORT=$BUILD_DIR/bin/lumapix-export
WRITERS=$BUILD_DIR/bin/export_writers
SAMPLE=$BUILD_DIR/examples/sample.txt
FONT=/usr/share/consolefonts/Uni2-VGA16.psf.gz
FRAMES=${FRAMES:-200}
for tool in hyperfine ansilove convert; do
  command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
[[ -x $EXPORT && -x $WRITERS && -f $SAMPLE ]] || { echo "build first: make build" >&2; exit 2; }
[[ -f $FONT ]] || { echo "no $FONT (apt-get install console-setup-linux)" >&2; exit 2; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for ((k = 0; k < FRAMES; k++)); do
  if ((k % 2 == 0)); then
    dd if="$SAMPLE" bs=4000 skip=$((k / 2 % 5)) count=1 status=none
  else
    head -c 4000 /dev/urandom
  fi
done >"$WORK/frames.bin"
mkdir "$WORK/png" "$WORK/alone"

echo "In one process, $FRAMES frames, median of 10:"
"$WRITERS" writers "$WORK/frames.bin" "$FONT"

"$EXPORT" -n all -o "$WORK/png/f-%04d.png" "$WORK/frames.bin"
hyperfine --runs 10 --warmup 1 --export-json "$WORK/times.json" \
  -n "lumapix-export png" "$EXPORT -n all -o $WORK/png/f-%04d.png $WORK/frames.bin" \
  -n "ansilove png" "ansilove -q -t bin -c 80 -o $WORK/ansilove.png $WORK/frames.bin" \
  -n "imagemagick gif" "convert -delay 10 $WORK/png/f-*.png $WORK/magick.gif" >/dev/null

# Sizes a frame: each frame alone through ansilove, against our file of it.
ours=0 theirs=0
for ((k = 0; k < FRAMES; k++)); do
  dd if="$WORK/frames.bin" bs=4000 skip=$k count=1 status=none >"$WORK/alone/f.bin"
  ansilove -q -t bin -c 80 -o "$WORK/alone/f.png" "$WORK/alone/f.bin" >/dev/null
  theirs=$((theirs + $(stat -c %s "$WORK/alone/f.png")))
  ours=$((ours + $(stat -c %s "$(printf "$WORK/png/f-%04d.png" "$k")")))
done

python3 - "$WORK/times.json" "$FRAMES" "$ours" "$theirs" "$(stat -c %s "$WORK/magick.gif")" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
frames, ours, theirs, magick = (int(v) for v in sys.argv[2:])
print("\nPrograms, hyperfine, median of 10:")
for name, median in results.items():
    print(f"| {name} | {median:.3f} s | {1000 * median / frames:.2f} ms a frame |")
ratio = results["ansilove png"] / results["lumapix-export png"]
print(f"PNG: lumapix-export is {ratio:.2f}x as fast as ansilove per frame")
print(f"PNG size a frame: lumapix-export {ours / frames:.0f} bytes, ansilove {theirs / frames:.0f}"
      f" ({100 * (ours / theirs - 1):+.1f}%)")
print(f"ImageMagick's GIF of the PNGs: {magick / frames:.0f} bytes a frame")
PY
