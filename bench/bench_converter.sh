#!/usr/bin/env bash
# Times griscopy on one large monochrome picture against a Perl one-liner that makes the same
# text and against plain cat, and checks that griscopy's text equals Perl's byte for byte.
#
#   bench/bench_converter.sh BUILD_DIR [SIZE_MIB]     (SIZE_MIB defaults to 1024)
#
# RUNS (default 3) sets the timed runs per command; the median wall time counts. The source and
# the outputs live in /dev/shm when it has room, else in TMPDIR (or /tmp), and are removed at
# the end. A missing tool skips its column with a note; only a wrong output fails the script.
set -euo pipefail

usage() {
  echo "usage: $0 BUILD_DIR [SIZE_MIB]" >&2
  exit 2
}

[[ $# -ge 1 && $# -le 2 ]] || usage
BUILD_DIR=$1
SIZE_MIB=${2:-1024}
RUNS=${RUNS:-3}
[[ $SIZE_MIB =~ ^[1-9][0-9]*$ ]] || usage
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || { echo "RUNS must be a positive number" >&2; exit 2; }

GRISCOPY=$(cd "$BUILD_DIR" 2>/dev/null && pwd)/bin/griscopy || GRISCOPY=$BUILD_DIR/bin/griscopy
if [[ ! -x $GRISCOPY ]]; then
  echo "no griscopy at $GRISCOPY: build first" >&2
  exit 1
fi

have() { command -v "$1" >/dev/null 2>&1; }
NOTES=()
note() { NOTES+=("$1"); }

# ---- Where the files go: source, Perl's reference text and one output at a time ----

free_kib() { df -Pk "$1" 2>/dev/null | awk 'NR == 2 { print $4 }'; }

pick_directory() {
  local needed_kib=$((SIZE_MIB * 1024 * 31 / 10 + 65536)) candidate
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

BASE=$(pick_directory)
WORK=$(mktemp -d "$BASE/griscopy-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
SOURCE=$WORK/source.pic
REFERENCE=$WORK/perl.txt
OUTPUT=$WORK/out.txt
TERMINAL_LOG=$WORK/terminal.log

# Printable bytes that differ along a row and from row to row; no CR, LF or byte 26.
make_source() {
  perl -e '
    my $block = join "", map { chr(32 + ($_ * 7 + int($_ / 80)) % 95) } 0 .. 1048575;
    print $block for 1 .. $ARGV[0];' "$SIZE_MIB" >"$SOURCE"
}

if have perl; then
  make_source
else
  note "perl not found: source made with head/tr; Perl column and output check skipped"
  head -c $((SIZE_MIB << 20)) /dev/zero | tr '\0' 'G' >"$SOURCE"
fi
cat "$SOURCE" >/dev/null  # warms the page cache

# ---- Timing: median wall time of RUNS runs, each onto a destination made afresh ----

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

time_with_hyperfine() {
  local command=$1 csv=$WORK/hyperfine.csv
  hyperfine --style none --warmup 1 --runs "$RUNS" --prepare "rm -f '$OUTPUT'" \
    --export-csv "$csv" "$command" >/dev/null 2>"$WORK/hyperfine.err"
  grep -q -i outlier "$WORK/hyperfine.err" && : >"$OUTLIERS"
  awk -F, 'NR == 2 { print $4 }' "$csv"
}

time_with_loop() {
  local command=$1 run start end
  rm -f "$OUTPUT"
  bash -c "$command"  # warm-up
  for ((run = 0; run < RUNS; run++)); do
    rm -f "$OUTPUT"
    start=$(date +%s.%N)
    bash -c "$command"
    end=$(date +%s.%N)
    echo "$end - $start" | awk '{ printf "%.6f\n", $1 - $3 }'
  done | median
}

# Prints the median seconds; the output of the last run stays in OUTPUT.
time_command() {
  if have hyperfine; then time_with_hyperfine "$1"; else time_with_loop "$1"; fi
}

q() { printf '%q' "$1"; }

TTY_COMMAND="script -qfec $(q "$(q "$GRISCOPY") $(q "$OUTPUT") $(q "$SOURCE")") /dev/null </dev/null >$(q "$TERMINAL_LOG")"
PLAIN_COMMAND="setsid -w $(q "$GRISCOPY") $(q "$OUTPUT") $(q "$SOURCE") </dev/null >/dev/null 2>&1"
PERL_COMMAND="perl -pe 'BEGIN{\$/=\\80} \$_.=\"\\r\\n\" if length==80' $(q "$SOURCE") >> $(q "$OUTPUT")"
CAT_COMMAND="cat $(q "$SOURCE") >> $(q "$OUTPUT")"

have hyperfine || note "hyperfine not found: timed with a loop of date +%s.%N"
OUTLIERS=$WORK/hyperfine.outliers

SAME_AS_PERL=()  # "yes"/"NO" per griscopy run
# Compares OUTPUT with Perl's text, then removes it.
check_output() {
  local label=$1
  if [[ -f $REFERENCE ]] && have cmp; then
    if cmp -s "$OUTPUT" "$REFERENCE"; then SAME_AS_PERL+=("$label: yes"); else SAME_AS_PERL+=("$label: NO"); fi
  fi
  rm -f "$OUTPUT"
}

T_PERL="" T_TTY="" T_PLAIN="" T_CAT=""
if have perl; then
  T_PERL=$(time_command "$PERL_COMMAND")
  mv "$OUTPUT" "$REFERENCE"
fi
have cmp || note "cmp not found: output check skipped"

if have script && have setsid; then
  T_TTY=$(time_command "$TTY_COMMAND")
  check_output "terminal"
else
  note "script (util-linux) not found: griscopy on a terminal skipped"
fi

if have setsid; then
  T_PLAIN=$(time_command "$PLAIN_COMMAND")
  check_output "no terminal"
else
  note "setsid not found: griscopy with no terminal skipped"
fi

T_CAT=$(time_command "$CAT_COMMAND")
rm -f "$OUTPUT"

# ---- Peak resident memory of griscopy ----

peak_rss_kib() {
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -v setsid -w "$GRISCOPY" "$OUTPUT" "$SOURCE" </dev/null 2>&1 >/dev/null |
      awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
    return
  fi
  "$GRISCOPY" "$OUTPUT" "$SOURCE" </dev/null >/dev/null 2>&1 &
  local pid=$! peak=0 now
  while now=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) && [[ -n $now ]]; do
    peak=$now
    sleep 0.05
  done
  wait "$pid" || true
  echo "$peak"
}
[[ -x /usr/bin/time ]] || note "/usr/bin/time not found: peak RSS read from /proc (VmHWM)"
RSS_KIB=$(peak_rss_kib)
[[ -f $OUTLIERS ]] && note "hyperfine saw statistical outliers: the machine was busy"
rm -f "$OUTPUT"

# ---- Summary ----

ratio() { [[ -n $1 && -n $2 ]] && awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }' || echo ""; }
verdict() { [[ -z $1 ]] && echo "skipped" || awk -v v="$1" -v g="$2" "BEGIN { print (v $3 g) ? \"met\" : \"MISSED\" }"; }

row_time() {
  local label=$1 seconds=$2
  if [[ -z $seconds ]]; then
    printf '  %-28s %10s %10s\n' "$label" "skipped" ""
  else
    awk -v l="$label" -v s="$seconds" -v m="$SIZE_MIB" \
      'BEGIN { printf "  %-28s %10.3f %10.0f\n", l, s, m / s }'
  fi
}

row_goal() { printf '  %-32s %10s   %-10s %s\n' "$1" "${2:-n/a}" "$3" "$4"; }

R_PERL_TTY=$(ratio "$T_PERL" "$T_TTY")
R_PERL_PLAIN=$(ratio "$T_PERL" "$T_PLAIN")
R_TTY_CAT=$(ratio "$T_TTY" "$T_CAT")
R_PLAIN_CAT=$(ratio "$T_PLAIN" "$T_CAT")
RSS_MIB=""
[[ -n $RSS_KIB ]] && RSS_MIB=$(awk -v k="$RSS_KIB" 'BEGIN { printf "%.2f", k / 1024 }')
TTY_BYTES=""
[[ -n $T_TTY && -f $TERMINAL_LOG ]] && TTY_BYTES=$(wc -c <"$TERMINAL_LOG" | tr -d ' ')

echo
echo "griscopy benchmark: $SIZE_MIB MiB source in $BASE, median of $RUNS runs"
printf '  %-28s %10s %10s\n' "command" "seconds" "MiB/s"
row_time "griscopy (terminal)" "$T_TTY"
row_time "griscopy (no terminal)" "$T_PLAIN"
row_time "perl one-liner" "$T_PERL"
row_time "cat" "$T_CAT"
echo
printf '  %-32s %10s   %-10s %s\n' "measure" "value" "goal" "verdict"
row_goal "perl / griscopy (terminal)" "$R_PERL_TTY" ">= 2" "$(verdict "$R_PERL_TTY" 2 '>=')"
row_goal "perl / griscopy (no terminal)" "$R_PERL_PLAIN" ">= 2" "$(verdict "$R_PERL_PLAIN" 2 '>=')"
row_goal "griscopy (terminal) / cat" "$R_TTY_CAT" "<= 3" "$(verdict "$R_TTY_CAT" 3 '<=')"
row_goal "griscopy (no terminal) / cat" "$R_PLAIN_CAT" "<= 3" "$(verdict "$R_PLAIN_CAT" 3 '<=')"
row_goal "peak RSS of griscopy (MiB)" "$RSS_MIB" "< 4" "$(verdict "$RSS_MIB" 4 '<')"
row_goal "bytes sent to the terminal" "$TTY_BYTES" "< 4096" "$(verdict "$TTY_BYTES" 4096 '<')"

STATUS=0
if ((${#SAME_AS_PERL[@]} == 0)); then
  echo "  output equal to perl's: not checked"
else
  for result in "${SAME_AS_PERL[@]}"; do
    echo "  output equal to perl's, $result"
    [[ $result == *NO ]] && STATUS=1
  done
fi
for line in "${NOTES[@]+"${NOTES[@]}"}"; do echo "  note: $line"; done
exit "$STATUS"
