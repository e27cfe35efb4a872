#!/usr/bin/env bash
# Measures the table of terminals in docs/performance.md: lumapix shows the sample's frames 0, 1 and 2 ("+",
# "+", then Esc) on each terminal, the bytes it sends are recorded with script(1), and a line
# per terminal tells what they hold (size, escape sequences, colour form, modes, glyphs) and what
# the terminal made of them. The xterm rows run a real xterm under Xvfb (keys by xdotool, the
# window taken by ImageMagick's import at frame 2 to read the colour that VGA brown became);
# tmux runs the viewer in a pane; the other rows run in a pseudo-terminal of script(1) itself.
# Needs a build (make) and: apt-get install -y xterm xvfb xdotool imagemagick tmux bsdutils
# Usage: docs/terminals.sh [BUILD_DIRECTORY]    (build by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
for tool in Xvfb xterm xdotool import convert tmux script python3; do
  command -v "$tool" >/dev/null || { echo "terminals.sh: $tool is missing" >&2; exit 1; }
done
{ [ -x "$build/bin/lumapix" ] && [ -f "$build/examples/sample.txt" ]; } ||
  { echo "terminals.sh: no $build/bin/lumapix or sample; run make first" >&2; exit 1; }
work=$(mktemp -d)
xvfb=
xterm_pid=
cleanup() {
  # A process that has ended already is no failure: the rest of the cleanup must still run.
  if [ -n "$xterm_pid" ]; then kill "$xterm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  tmux -S "$work/tmux" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
viewer="$build/bin/lumapix $build/examples/sample.txt"
unset COLORTERM XTERM_VERSION TERMINFO TERMINFO_DIRS

# What a recording holds: the bytes the viewer sent, without script's own first and last lines.
summarise() {  # NAME RECORDING [WHAT THE TERMINAL GOT]
  python3 - "$@" <<'EOF'
import re, sys
name, path = sys.argv[1], sys.argv[2]
got = sys.argv[3] if len(sys.argv) > 3 else ""
data = open(path, "rb").read()
data = data[data.find(b"\n") + 1:]
end = data.rfind(b"\nScript done")
data = data[:end] if end >= 0 else data
numbers = []
for params in re.findall(rb"\x1b\[([0-9;]*)m", data):
    numbers += [int(n) if n else 0 for n in params.split(b";")]
colours, i = "none", 0
forms = set()
while i < len(numbers):
    n = numbers[i]
    if n in (38, 48) and i + 1 < len(numbers):
        forms.add("24-bit" if numbers[i + 1] == 2 else "256")
        i += 5 if numbers[i + 1] == 2 else 3
        continue
    if 90 <= n <= 97 or 100 <= n <= 107: forms.add("16")
    if 30 <= n <= 37 or 40 <= n <= 47: forms.add("8")
    i += 1
for form in ("24-bit", "256", "16", "8"):
    if form in forms:
        colours = form
        break
if colours == "8" and 1 in numbers: colours = "8 (+bold)"
modes = ["yes" if seq in data else "no" for seq in (b"\x1b[?1049h", b"\x1b[?7l", b"\x1b[?25l")]
glyphs = "UTF-8" if any(b >= 0x80 for b in data) else "ASCII"
escapes = data.count(b"\x1b")
print(f"| {name} | {len(data)} | {escapes} | {colours} | {' | '.join(modes)} | {glyphs} | {got} |")
EOF
}

# In script's own pseudo-terminal: the keys come from a pipe, a second apart.
in_pty() {  # NAME ENVIRONMENT...
  local name=$1
  shift
  (sleep 1; printf +; sleep 1; printf +; sleep 1; printf '\033'; sleep 1) |
    env "$@" script -q -e -c "$viewer" "$work/$name.rec" >/dev/null 2>&1 || true
  summarise "$name" "$work/$name.rec" "${got:-}"
}

# The colour that VGA brown (attribute 06h) became on the screen taken: exact, the 256-colour
# palette's 130, or xterm's dark yellow of the 16 colours.
brown_shown() {  # IMAGE
  local colours
  colours=$(convert "$1" -unique-colors txt:- | tr 'a-f' 'A-F')
  for shade in AA5500 AF5F00 CDCD00 CD0000; do
    if grep -q "#$shade" <<<"$colours"; then
      echo "brown shown as $shade"
      return
    fi
  done
  echo "no brown"
}

# A real xterm under Xvfb whose TERM is $1; xterm sets XTERM_VERSION for its children itself,
# and a second argument "unset" takes it away again, as a remote login would.
in_xterm() {  # TERM [unset]
  local name="xterm, TERM=$1" rec="$work/xterm-$1-${2:-}.rec" window unset=()
  if [ "${2:-}" = unset ]; then
    name="$name, XTERM_VERSION unset"
    unset=(-u XTERM_VERSION)
  fi
  xterm -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 13 -bg black -fg '#aaaaaa' -b 0 -bw 0 \
    +sb -tn "$1" -title "terminals-$1" \
    -e env "${unset[@]}" LC_ALL=C.UTF-8 script -q -e -c "$viewer" "$rec" &
  xterm_pid=$!
  window=$(xdotool search --sync --name "terminals-$1" | head -1)
  xdotool windowfocus --sync "$window"
  sleep 1.5
  xdotool key --window 0 --delay 300 plus plus
  sleep 1.5
  import -window "$window" "$work/xterm.png"
  xdotool key --window 0 Escape
  wait "$xterm_pid" || true
  xterm_pid=
  summarise "$name" "$rec" "$(brown_shown "$work/xterm.png")"
}

echo "| terminal | bytes | ESC | colours | ?1049h | ?7l | ?25l | glyphs | what the terminal got |"
echo "|---|---|---|---|---|---|---|---|---|"

. docs/xvfb.sh  # the working directory is the top of the tree
start_xvfb
in_xterm xterm
in_xterm xterm unset
in_xterm xterm-256color

# tmux: an 80x25 pane without the status bar, TERM=tmux-256color; the pane is read at frame 2
# and after the end.
printf "set -g status off\nset -g default-terminal tmux-256color\n" >"$work/tmux.conf"
tmux -S "$work/tmux" -f "$work/tmux.conf" new-session -d -x 80 -y 25 -e LC_ALL=C.UTF-8 \
  "script -q -e -c '$viewer' '$work/tmux.rec'; sleep 60"
sleep 1.5
tmux -S "$work/tmux" send-keys +
sleep 1
tmux -S "$work/tmux" send-keys +
sleep 1.5
during=$(tmux -S "$work/tmux" display -p '#{alternate_on}')
tmux -S "$work/tmux" send-keys Escape
sleep 1
after=$(tmux -S "$work/tmux" display -p '#{alternate_on}')
summarise "tmux (tmux-256color)" "$work/tmux.rec" \
  "alternate screen on during the frames: $during, after the end: $after"
tmux -S "$work/tmux" kill-server

got="no terminal drawn (bytes only)" in_pty "TERM=screen" TERM=screen LC_ALL=C.UTF-8
got="no terminal drawn (bytes only)" in_pty "TERM=linux" TERM=linux LC_ALL=C.UTF-8
got="no terminal drawn (bytes only)" in_pty "TERM=vt100" TERM=vt100 LC_ALL=C.UTF-8
got="frames as 25 lines of text" in_pty "TERM=dumb" TERM=dumb LC_ALL=C.UTF-8
got="ASCII look-alikes" in_pty "TERM=xterm-256color, LC_ALL=C" TERM=xterm-256color LC_ALL=C

# The converter: a picture of 10000 rows appended to a fresh file, the bytes of its banner and
# progress line per terminal.
head -c 800000 /dev/zero | tr '\0' 'x' >"$work/pic.txt"
echo
echo "| griscopy, terminal | bytes | ESC | CR | progress line |"
echo "|---|---|---|---|---|"
for term in xterm-256color screen linux vt100 dumb; do
  rm -f "$work/out.txt"
  (cd "$work" && env TERM="$term" LC_ALL=C.UTF-8 script -q -e -c "$build/bin/griscopy out pic" \
    griscopy.rec </dev/null >/dev/null 2>&1) || true
  python3 - "$term" "$work/griscopy.rec" <<'PY'
import sys
term, path = sys.argv[1], sys.argv[2]
data = open(path, "rb").read()
data = data[data.find(b"\n") + 1:]
end = data.rfind(b"\nScript done")
data = data[:end] if end >= 0 else data
form = "cursor moves (CUF/CUB) and CR" if b"\x1b[" in data else "CR alone"
escapes, returns = data.count(b"\x1b"), data.count(b"\r")
print(f"| TERM={term} | {len(data)} | {escapes} | {returns} | {form} |")
PY
done
