#!/usr/bin/env bash
# Times griscopy on large monochrome pictures from the page cache, with its progress on a
# terminal and with none, side by side with the practical floor (bench/floor_copy.c: a tight C
# copy that makes the same text, 64 KiB read at a time and each block's rows written with one
# write), plain cat and a Perl one-liner, and checks that griscopy's text equals Perl's byte for
# byte.
#
#   bench/bench_converter.sh BUILD_DIR [SIZE_MIB...]     (sizes default to 256 and 1024)
#
# RUNS (default 10) sets the timed runs per command; the median wall time counts. The commands
# run in rounds, each command once a round (timed by hyperfine when installed), each round
# starting one command further on, each run onto a destination made afresh; the floor and cat run both plain and on a terminal, and the
# terminal's ratios are taken against those. The terminal is bench/pty_run.c, a pseudo-terminal
# harness that waits for nothing but the command; where it cannot be built, script(1), whose
# own waits (up to 10 ms twice, and longer after a command that shows something at its end)
# fall on the commands unevenly. The floor and the harness are compiled with cc (CC) at -O2
# into the work directory.
# The source and the outputs live in /dev/shm when it has room, else in TMPDIR (or /tmp), and
# are removed at the end. Before each timed run every output is removed, so that the outputs
# never pile up in memory while a round goes on; the outputs are checked in a pass of their own,
# before the timing. A missing tool skips its column with a note; only a wrong output fails
# the script.
set -euo pipefail

usage() {
  echo "usage: $0 BUILD_DIR [SIZE_MIB...]" >&2
  exit 2
}

[[ $# -ge 1 ]] || usage
BUILD_DIR=$1
shift
SIZES=("$@")
((${#SIZES[@]} > 0)) || SIZES=(256 1024)
RUNS=${RUNS:-10}
for size in "${SIZES[@]}"; do [[ $size =~ ^[1-9][0-9]*$ ]] || usage; done
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || { echo "RUNS must be a positive number" >&2; exit 2; }

GRISCOPY=$(cd "$BUILD_DIR" 2>/dev/null && pwd)/bin/griscopy || GRISCOPY=$BUILD_DIR/bin/griscopy
if [[ ! -x $GRISCOPY ]]; then
  echo "no griscopy at $GRISCOPY: build first" >&2
  exit 1
fi

have() { command -v "$1" >/dev/null 2>&1; }
NOTES=()
note() { NOTES+=("$1"); }

# ---- Where the files go: the source and one output per command ----

free_kib() { df -Pk "$1" 2>/dev/null | awk 'NR == 2 { print $4 }'; }

LARGEST=$(printf '%s\n' "${SIZES[@]}" | sort -n | tail -1)
pick_directory() {
  # The source, Perl's output and one output at a time.
  local needed_kib=$((LARGEST * 1024 * 32 / 10 + 65536)) candidate
  for candidate in /dev/shm "${TMPDIR:-/tmp}"; do
    if [[ -d $candidate && -w $candidate ]] &&
      (($(free_kib "$candidate" || echo 0) >= needed_kib)); then
      echo "$candidate"
      return
    fi
  done
  echo "no directory with $((needed_kib / 1024)) MiB free (tried /dev/shm, ${TMPDIR:-/tmp})" >&2
  exit 1
}

# The terminal made for the commands is an xterm-256color, whatever terminal the bench starts from,
# so that the bytes sent to it do not depend on the caller's TERM.
export TERM=xterm-256color
unset COLORTERM XTERM_VERSION TERMINFO TERMINFO_DIRS

BASE=$(pick_directory)
WORK=$(mktemp -d "$BASE/griscopy-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
SOURCE=$WORK/source.pic
TERMINAL_LOG=$WORK/terminal.log
OUT_PERL=$WORK/out.perl
OUT_TTY=$WORK/out.terminal
OUT_PLAIN=$WORK/out.plain
OUT_CAT=$WORK/out.cat
OUT_CAT_TTY=$WORK/out.cat.terminal
OUT_FLOOR=$WORK/out.floor
OUT_FLOOR_TTY=$WORK/out.floor.terminal
FLOOR=$WORK/floor_copy
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if ! "${CC:-cc}" -O2 -o "$FLOOR" "$HERE/floor_copy.c" 2>"$WORK/floor.err"; then
  FLOOR=""
  NOTES+=("the floor did not compile with ${CC:-cc}: its columns skipped")
fi
PTY_RUN=$WORK/pty_run
if ! "${CC:-cc}" -O2 -o "$PTY_RUN" "$HERE/pty_run.c" 2>"$WORK/pty_run.err"; then
  PTY_RUN=""
  NOTES+=("the terminal harness did not compile with ${CC:-cc}: the terminal is script(1)'s")
fi

# Printable bytes that differ along a row and from row to row; no CR, LF or byte 26.
make_source() {
  local size_mib=$1
  if have perl; then
    perl -e '
      my $block = join "", map { chr(32 + ($_ * 7 + int($_ / 80)) % 95) } 0 .. 1048575;
      print $block for 1 .. $ARGV[0];' "$size_mib" >"$SOURCE"
  else
    head -c $((size_mib << 20)) /dev/zero | tr '\0' 'G' >"$SOURCE"
  fi
  cat "$SOURCE" >/dev/null  # warms the page cache
}
have perl || note "perl not found: source made with head/tr; Perl column and output check skipped"

# ---- The commands, each appending to its own output ----

q() { printf '%q' "$1"; }
# `on_terminal COMMAND`: the shell command COMMAND run on a terminal, what it shows on standard
# output.
on_terminal() {
  if [[ -n $PTY_RUN ]]; then
    echo "$(q "$PTY_RUN") sh -c $(q "exec $1")"
  else
    echo "script -qfec $(q "$1") /dev/null"
  fi
}
tty_command() { echo "$(on_terminal "$(q "$GRISCOPY") $(q "$OUT_TTY") $(q "$SOURCE")") </dev/null >$(q "$TERMINAL_LOG")"; }
plain_command() { echo "setsid -w $(q "$GRISCOPY") $(q "$OUT_PLAIN") $(q "$SOURCE") </dev/null >/dev/null 2>&1"; }
perl_command() { echo "perl -pe 'BEGIN{\$/=\\80} \$_.=\"\\r\\n\" if length==80' $(q "$SOURCE") >> $(q "$OUT_PERL")"; }
cat_command() { echo "cat $(q "$SOURCE") >> $(q "$1")"; }
floor_command() { echo "$(q "$FLOOR") $(q "$1") $(q "$SOURCE")"; }
floor_tty_command() { echo "$(on_terminal "$(floor_command "$OUT_FLOOR_TTY")") </dev/null >/dev/null"; }
cat_tty_command() { echo "$(on_terminal "$(cat_command "$OUT_CAT_TTY")") </dev/null >/dev/null"; }

# The labels, commands and outputs timed for each size, in the order of the summary.
LABELS=() COMMANDS=() OUTPUTS=()
add_command() { LABELS+=("$1"); COMMANDS+=("$2"); OUTPUTS+=("$3"); }
HAVE_TERMINAL=false
[[ -n $PTY_RUN ]] || have script && HAVE_TERMINAL=true
if $HAVE_TERMINAL; then
  add_command "griscopy (terminal)" "$(tty_command)" "$OUT_TTY"
else
  note "no terminal harness (cc or script): the terminal's columns skipped"
fi
if have setsid; then
  add_command "griscopy (no terminal)" "$(plain_command)" "$OUT_PLAIN"
else
  note "setsid not found: griscopy with no terminal skipped"
fi
if [[ -n $FLOOR ]]; then
  # Run as griscopy without a terminal is, under setsid, so that both pay for the same wrapper.
  if have setsid; then
    add_command "floor" "setsid -w $(floor_command "$OUT_FLOOR")" "$OUT_FLOOR"
  else
    add_command "floor" "$(floor_command "$OUT_FLOOR")" "$OUT_FLOOR"
  fi
  $HAVE_TERMINAL && add_command "floor (terminal)" "$(floor_tty_command)" "$OUT_FLOOR_TTY"
fi
have perl && add_command "perl one-liner" "$(perl_command)" "$OUT_PERL"
add_command "cat" "$(cat_command "$OUT_CAT")" "$OUT_CAT"
$HAVE_TERMINAL && add_command "cat (terminal)" "$(cat_tty_command)" "$OUT_CAT_TTY"

# Every output of the timed commands, removed before each timed run.
REMOVE_OUTPUTS="rm -f"
for output in "${OUTPUTS[@]}"; do REMOVE_OUTPUTS+=" $(q "$output")"; done

# ---- The outputs: griscopy's and the floor's equal Perl's, byte for byte ----

# Runs Perl once, then each griscopy and floor command once, comparing each output with Perl's
# and removing it; prints a line per command checked. Returns 1 when an output differs. The
# terminal's bytes stay in TERMINAL_LOG.
check_outputs() {
  local i status=0
  bash -c "$REMOVE_OUTPUTS"
  bash -c "$(perl_command)"
  for i in "${!LABELS[@]}"; do
    [[ ${LABELS[i]} == griscopy* || ${LABELS[i]} == floor* ]] || continue
    bash -c "${COMMANDS[i]}"
    if cmp -s "${OUTPUTS[i]}" "$OUT_PERL"; then
      echo "  output equal to perl's, ${LABELS[i]}: yes"
    else
      echo "  output equal to perl's, ${LABELS[i]}: NO"
      status=1
    fi
    rm -f "${OUTPUTS[i]}"
  done
  bash -c "$REMOVE_OUTPUTS"
  return "$status"
}

# ---- Timing: the median wall time of RUNS runs of each command ----

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs every command once a round, RUNS rounds after one for warming up, so that a busy moment
# of the machine falls on all of them alike; prints each command's median, one a line, in the
# order given. Every output is removed before each run, so only one exists at a time.
# `round_once ORDER...` times one round, the commands in the order of the indices given: their
# seconds, one a line, in that order. Each round starts one command further on, so that no
# command always runs first (after the timer's own start) or always after the same other one.
time_in_rounds() {
  local round i seconds order count=${#COMMANDS[@]}
  for ((round = 0; round <= RUNS; round++)); do
    order=()
    for ((i = 0; i < count; i++)); do order+=($(((round + i) % count))); done
    mapfile -t seconds < <(round_once "${order[@]}")
    ((round == 0)) && continue
    for i in "${!seconds[@]}"; do echo "${order[i]} ${seconds[i]}"; done
  done >"$WORK/round.times"
  for i in "${!COMMANDS[@]}"; do awk -v i="$i" '$1 == i { print $2 }' "$WORK/round.times" | median; done
}

# One hyperfine run of one round, which subtracts the shell's start-up from each command.
round_with_hyperfine() {
  local csv=$WORK/hyperfine.csv arguments=() commands=() i
  for i in "$@"; do
    arguments+=(--prepare "$REMOVE_OUTPUTS")
    commands+=("${COMMANDS[i]}")
  done
  hyperfine --style none --runs 1 "${arguments[@]}" --export-csv "$csv" "${commands[@]}" \
    >/dev/null 2>"$WORK/hyperfine.err"
  awk -F, 'NR > 1 { print $4 }' "$csv"
}

round_with_date() {
  local i start end
  for i in "$@"; do
    bash -c "$REMOVE_OUTPUTS"
    start=$(date +%s.%N)
    bash -c "${COMMANDS[i]}"
    end=$(date +%s.%N)
    echo "$end $start" | awk '{ printf "%.6f\n", $1 - $2 }'
  done
}
have hyperfine || note "hyperfine not found: timed with date +%s.%N"

round_once() {
  if have hyperfine; then round_with_hyperfine "$@"; else round_with_date "$@"; fi
}

# ---- Peak resident memory of griscopy ----

peak_rss_kib() {
  rm -f "$OUT_PLAIN"
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -v setsid -w "$GRISCOPY" "$OUT_PLAIN" "$SOURCE" </dev/null 2>&1 >/dev/null |
      awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
    return
  fi
  "$GRISCOPY" "$OUT_PLAIN" "$SOURCE" </dev/null >/dev/null 2>&1 &
  local pid=$! peak=0 now
  while now=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) && [[ -n $now ]]; do
    peak=$now
    sleep 0.05
  done
  wait "$pid" || true
  echo "$peak"
}
[[ -x /usr/bin/time ]] || note "/usr/bin/time not found: peak RSS read from /proc (VmHWM)"

# ---- Summary helpers ----

ratio() { [[ -n $1 && -n $2 ]] && awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }' || echo ""; }
verdict() { [[ -z $1 ]] && echo "skipped" || awk -v v="$1" -v g="$2" "BEGIN { print (v $3 g) ? \"met\" : \"MISSED\" }"; }
row_goal() { printf '  %-47s %10s   %-8s %s\n' "$1" "${2:-n/a}" "$3" "$4"; }

seconds_of() {
  local label=$1 i
  for i in "${!LABELS[@]}"; do [[ ${LABELS[i]} == "$label" ]] && echo "${TIMES[i]}"; done
  return 0
}

STATUS=0
GOALS=()
for SIZE_MIB in "${SIZES[@]}"; do
  make_source "$SIZE_MIB"
  CHECKS=""
  if have perl; then CHECKS=$(check_outputs) || STATUS=1; fi
  TTY_BYTES=""
  [[ -f $TERMINAL_LOG ]] && TTY_BYTES=$(wc -c <"$TERMINAL_LOG" | tr -d ' ')
  mapfile -t TIMES < <(time_in_rounds)

  echo
  echo "griscopy benchmark: $SIZE_MIB MiB source in $BASE, median of $RUNS rounds"
  printf '  %-28s %10s %10s\n' "command" "seconds" "MiB/s"
  for i in "${!LABELS[@]}"; do
    awk -v l="${LABELS[i]}" -v s="${TIMES[i]}" -v m="$SIZE_MIB" \
      'BEGIN { printf "  %-28s %10.3f %10.0f\n", l, s, m / s }'
  done

  [[ -n $CHECKS ]] && echo "$CHECKS"
  bash -c "$REMOVE_OUTPUTS"
  rm -f "$TERMINAL_LOG"
  RSS_KIB=$(peak_rss_kib)
  rm -f "$OUT_PLAIN" "$SOURCE"
  RSS_MIB=""
  [[ -n $RSS_KIB ]] && RSS_MIB=$(awk -v k="$RSS_KIB" 'BEGIN { printf "%.2f", k / 1024 }')

  T_TTY=$(seconds_of "griscopy (terminal)")
  T_PLAIN=$(seconds_of "griscopy (no terminal)")
  T_PERL=$(seconds_of "perl one-liner")
  T_CAT=$(seconds_of "cat")
  T_CAT_TTY=$(seconds_of "cat (terminal)")
  T_FLOOR=$(seconds_of "floor")
  T_FLOOR_TTY=$(seconds_of "floor (terminal)")
  R_TTY_FLOOR=$(ratio "$T_TTY" "$T_FLOOR_TTY")
  R_PLAIN_FLOOR=$(ratio "$T_PLAIN" "$T_FLOOR")
  R_TTY_CAT=$(ratio "$T_TTY" "$T_CAT_TTY")
  R_TTY_PLAIN_CAT=$(ratio "$T_TTY" "$T_CAT")
  R_PLAIN_CAT=$(ratio "$T_PLAIN" "$T_CAT")
  R_PERL_TTY=$(ratio "$T_PERL" "$T_TTY")
  R_PERL_PLAIN=$(ratio "$T_PERL" "$T_PLAIN")
  GOALS+=("$(row_goal "$SIZE_MIB MiB: griscopy (terminal) / floor (terminal)" "$R_TTY_FLOOR" "<= 1.10" "$(verdict "$R_TTY_FLOOR" 1.10 '<=')")")
  GOALS+=("$(row_goal "$SIZE_MIB MiB: griscopy (no terminal) / floor" "$R_PLAIN_FLOOR" "<= 1.10" "$(verdict "$R_PLAIN_FLOOR" 1.10 '<=')")")
  GOALS+=("$(row_goal "$SIZE_MIB MiB: griscopy (terminal) / cat (terminal)" "$R_TTY_CAT" "<= 1.5" "$(verdict "$R_TTY_CAT" 1.5 '<=')")")
  GOALS+=("$(row_goal "$SIZE_MIB MiB: griscopy (terminal) / cat" "$R_TTY_PLAIN_CAT" "" "the harness's cost included")")
  GOALS+=("$(row_goal "$SIZE_MIB MiB: griscopy (no terminal) / cat" "$R_PLAIN_CAT" "<= 1.5" "$(verdict "$R_PLAIN_CAT" 1.5 '<=')")")
  GOALS+=("$(row_goal "$SIZE_MIB MiB: perl / griscopy (terminal)" "$R_PERL_TTY" ">= 2" "$(verdict "$R_PERL_TTY" 2 '>=')")")
  GOALS+=("$(row_goal "$SIZE_MIB MiB: perl / griscopy (no terminal)" "$R_PERL_PLAIN" ">= 2" "$(verdict "$R_PERL_PLAIN" 2 '>=')")")
  GOALS+=("$(row_goal "$SIZE_MIB MiB: peak RSS of griscopy (MiB)" "$RSS_MIB" "< 4" "$(verdict "$RSS_MIB" 4 '<')")")
  GOALS+=("$(row_goal "$SIZE_MIB MiB: bytes sent to the terminal" "$TTY_BYTES" "< 4096" "$(verdict "$TTY_BYTES" 4096 '<')")")
done

echo
printf '  %-47s %10s   %-8s %s\n' "measure" "value" "goal" "verdict"
printf '%s\n' "${GOALS[@]}"
echo "  load average at the end: $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
for line in "${NOTES[@]+"${NOTES[@]}"}"; do echo "  note: $line"; done
exit "$STATUS"
