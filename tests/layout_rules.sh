#!/usr/bin/env bash
# The layout's rules, checked on the sources: only host/ includes a system header (POSIX or the
# C library's), pure/ uses nothing but the standard library and itself, the exporter's codec
# libraries stay in the exporter, and no folder includes one above it. Prints each breach.
set -u
root=${1:?usage: layout_rules.sh SOURCE_ROOT}
cd "$root" || exit 2
breaches=0
breach() {
  printf '%s\n' "$1"
  breaches=$((breaches + 1))
}

# "#include <x.h>" lines of a folder, as FILE:LINE:HEADER.
system_headers() {
  grep -rnoE '#include <[^>]+\.h>' "$@" --include='*.cpp' --include='*.h' |
    sed -E 's/#include <([^>]+)>/\1/'
}

# Outside host/ only the exporter's codec libraries may be included as .h headers.
while IFS= read -r hit; do
  header=${hit##*:}
  case "$hit" in
    exporter/*) case "$header" in zlib.h | libdeflate.h | gif_lib.h) continue ;; esac ;;
  esac
  breach "system header outside host/: $hit"
done < <(system_headers pure common viewer converter exporter)

# Project headers each folder may use, the folders below it.
check_uses() {
  local folder=$1 allowed=$2 hit used
  while IFS= read -r hit; do
    used=${hit##*#include \"}
    used=${used%%/*}
    [[ " $allowed " == *" $used "* ]] || breach "$folder/ uses $used/: $hit"
  done < <(grep -rn '#include "' "$folder" --include='*.cpp' --include='*.h')
}
check_uses pure "pure"
check_uses host "host pure"
check_uses common "common host pure"
check_uses viewer "viewer common"
check_uses converter "converter common"
check_uses exporter "exporter host pure"

[ "$breaches" -eq 0 ] || { echo "$breaches breach(es) of the layout"; exit 1; }
