#!/bin/bash
# Runs every fuzz target built in BUILD for SECONDS each, keeping each target's corpus and any
# crashing input under BUILD/corpus/NAME and BUILD/findings/NAME.
set -u
build=${1:-build-fuzz}
seconds=${2:-60}
status=0
for target in "$build"/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  corpus="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  # The committed seeds, and real inputs to start from where the machine has them.
  seeds=("$(dirname "$0")/seeds/$name")
  case $name in
    terminfo) for dir in /etc/terminfo /lib/terminfo /usr/share/terminfo; do
                [ -d "$dir" ] && seeds+=("$dir"); done ;;
  esac
  echo "== $name: ${seconds}s"
  "$target" -max_total_time="$seconds" -artifact_prefix="$findings/" -print_final_stats=1 \
    "$corpus" "${seeds[@]}" 2>&1 | grep -E '^(stat::|==|SUMMARY|property failed|#[0-9]+ +DONE)' \
    || true
  if compgen -G "$findings/*" >/dev/null; then
    echo "findings in $findings:" && ls "$findings"
    status=1
  fi
done
exit $status
