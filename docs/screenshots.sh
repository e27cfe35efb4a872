#!/usr/bin/env bash
# Remakes the README's screenshots: lumapix showing the sample picture in a real xterm under
# Xvfb, keys typed with xdotool, windows taken with ImageMagick's import.
#   docs/title-page.png       frame 0, the sample's title page
#   docs/attribute-chart.png  frame 2, the 256 attributes
#   docs/desktop.png          frame 3, windows, a menu bar, a dialog and shadows
# Needs a build (make) and: apt-get install -y xterm xvfb xdotool imagemagick fonts-dejavu-core
# Usage: docs/screenshots.sh [BUILD_DIRECTORY]    (build by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for tool in Xvfb xterm xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is missing" >&2; exit 1; }
done
{ [ -x "$build/bin/lumapix" ] && [ -f "$build/examples/sample.txt" ]; } ||
  { echo "screenshots.sh: no $build/bin/lumapix or sample; run make first" >&2; exit 1; }

. docs/xvfb.sh  # the working directory is the top of the tree
start_xvfb
xterm=
# The xterm may have ended with the viewer already: a kill that finds nothing is no failure.
trap 'if [ -n "$xterm" ]; then kill "$xterm" 2>/dev/null || true; fi; kill "$xvfb" 2>/dev/null || true' EXIT

# The xterm a user gets, 80x25, in a UTF-8 locale with a font that has the CP437 glyphs;
# TERM=xterm-256color and no COLORTERM, so the colours are those of the 256-colour palette.
xterm -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 13 -bg black -fg '#aaaaaa' \
  -b 0 -bw 0 +sb -title lumapix-screenshot \
  -e env -u COLORTERM LC_ALL=C.UTF-8 TERM=xterm-256color "$build/bin/lumapix" \
  "$build/examples/sample.txt" &
xterm=$!
window=$(xdotool search --sync --name lumapix-screenshot | head -1)
xdotool windowfocus --sync "$window"
sleep 1.5

shoot() {
  import -window "$window" "docs/$1.png"
  echo "docs/$1.png"
}
step() {
  xdotool key --window 0 --delay 300 "$@"
  sleep 1
}

shoot title-page
step plus plus
shoot attribute-chart
step plus
shoot desktop
step Escape
