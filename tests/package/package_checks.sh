#!/usr/bin/env bash
# The checks of what a user or a packager gets from the source tree, one per call:
#   package_checks.sh man-pages PAGE...                  the configured manual pages, for users
#   package_checks.sh build-without-gtest SOURCE TREE   the programs build without GoogleTest
#   package_checks.sh check-without-gtest SOURCE TREE   make check there fails and says why
#   package_checks.sh without-tests SOURCE TREE         BUILD_TESTING=OFF configures no test
#   package_checks.sh install-uninstall SOURCE TREE     make install, then make uninstall
#   package_checks.sh deb SOURCE TREE BUILD VERSION CPACK   make package in TREE, its packages
set -euo pipefail
# Run from make check, the Makefile's own settings must not reach the make calls below.
unset MAKEFLAGS MFLAGS MAKELEVEL DESTDIR

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The installed programs.
Programs=(lumapix griscopy lumapix-export)

# The programs in DIRECTORY have neither a symbol table nor debug information.
expect_stripped() {
  local program
  for program in "${Programs[@]}"; do
    ! readelf -S "$1/$program" | grep -qE '\.symtab|\.debug_info' ||
      fail "$1/$program is not stripped"
  done
}

# The files that `make install PREFIX=/usr/local` installs, relative to DESTDIR.
InstalledFiles=(
  usr/local/bin/griscopy
  usr/local/bin/lumapix
  usr/local/bin/lumapix-export
  usr/local/share/doc/lumapix/CHANGELOG.md.gz
  usr/local/share/doc/lumapix/README.md.gz
  usr/local/share/doc/lumapix/changelog.gz
  usr/local/share/doc/lumapix/copyright
  usr/local/share/doc/lumapix/docs/attribute-chart.png
  usr/local/share/doc/lumapix/docs/design.md.gz
  usr/local/share/doc/lumapix/docs/desktop.png
  usr/local/share/doc/lumapix/docs/performance.md.gz
  usr/local/share/doc/lumapix/docs/title-page.png
  usr/local/share/doc/lumapix/examples/mono.txt
  usr/local/share/doc/lumapix/examples/sample.txt
  usr/local/share/man/man1/griscopy.1.gz
  usr/local/share/man/man1/lumapix-export.1.gz
  usr/local/share/man/man1/lumapix.1.gz
)

# Each page is clean in mandoc's lint, its style included, fits an 80-column terminal, and names
# no file of a source or build tree.
man_pages() {
  local page wide
  mandoc -Tlint -W style "$@" || fail "mandoc -Tlint"
  for page; do
    wide=$(mandoc -Tascii -Owidth=80 "$page" | sed 's/.\x08//g' | awk 'length > 80')
    [ -z "$wide" ] || fail "$page is wider than 80 columns: $wide"
    ! grep -nE 'build/bin|@[A-Z_]+@|\.1\.in' "$page" || fail "$page names a path of a tree"
  done
}

build_without_gtest() {
  local source=$1 tree=$2
  rm -rf "$tree"
  { cmake -S "$source" -B "$tree" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DLUMA_BENCH=OFF &&
    make -C "$source" build BUILD="$tree" JOBS=2; } >"$tree.log" 2>&1 ||
    { cat "$tree.log"; fail "the build without GoogleTest"; }
  [ -x "$tree/bin/lumapix" ] || fail "no lumapix built"
  [ -x "$tree/bin/griscopy" ] || fail "no griscopy built"
  [ -x "$tree/bin/lumapix-export" ] || fail "no lumapix-export built"
  [ ! -e "$tree/bin/unit_tests" ] || fail "unit tests built without GoogleTest"
}

check_without_gtest() {
  local source=$1 tree=$2 log
  log=$(mktemp)
  if make -C "$source" check-release BUILD="$tree" JOBS=2 >"$log" 2>&1; then
    cat "$log"
    fail "make check passed without GoogleTest"
  fi
  { grep -q "GoogleTest was not found" "$log" && grep -q "apt-get install libgtest-dev" "$log"; } ||
    { cat "$log"; fail "make check did not say what to install"; }
  rm -f "$log"
}

# A packager's BUILD_TESTING=OFF: no test is configured and GoogleTest is not looked for.
without_tests() {
  local source=$1 tree=$2
  rm -rf "$tree"
  cmake -S "$source" -B "$tree" -DBUILD_TESTING=OFF -DLUMA_BENCH=OFF >"$tree.log" 2>&1 ||
    { cat "$tree.log"; fail "configuring with BUILD_TESTING=OFF"; }
  ! grep -qi gtest "$tree/CMakeCache.txt" || fail "GoogleTest looked for with BUILD_TESTING=OFF"
  (cd "$tree" && ctest -N) | grep -qx "Total Tests: 0" || fail "tests configured with BUILD_TESTING=OFF"
  rm -rf "$tree" "$tree.log"
}

install_uninstall() {
  local source=$1 tree=$2 stage
  stage=$(mktemp -d)
  # A file of another package beside ours, which uninstall must leave alone.
  mkdir -p "$stage/usr/local/share/man/man1"
  touch "$stage/usr/local/share/man/man1/other.1"
  make -C "$source" install BUILD="$tree" PREFIX=/usr/local DESTDIR="$stage" >/dev/null
  diff <(printf '%s\n' "${InstalledFiles[@]}" usr/local/share/man/man1/other.1 | sort) \
    <(cd "$stage" && find . -type f | sed 's|^\./||' | sort) ||
    fail "make install put other files in place than expected"
  zcat "$stage/usr/local/share/man/man1/lumapix.1.gz" | grep -q '^\.TH LUMAPIX 1 .*"lumapix [0-9]' ||
    fail "the installed manual page has no version"
  expect_stripped "$stage/usr/local/bin"
  make -C "$source" uninstall BUILD="$tree" >/dev/null
  diff <(echo ./usr/local/share/man/man1/other.1) <(cd "$stage" && find . -type f) ||
    fail "make uninstall did not remove exactly what was installed"
  [ ! -e "$stage/usr/local/share/doc/lumapix" ] || fail "share/doc/lumapix left behind"
  rm -rf "$stage"
}

# The packages of `make package` in TREE: lumapix with the programs, stripped, and its files;
# lumapix-dbgsym with their debug information, which resolves a failure location of the
# installed program as the manual pages say; the same bytes as the packages of BUILD, another
# build of the same source in another directory.
deb() {
  local source=$1 tree=$2 build=$3 version=$4 cpack=$5 arch name
  arch=$(dpkg --print-architecture)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  rm -f "$tree"/*.deb
  make -C "$source" package BUILD="$tree" >"$work/package.log" 2>&1 ||
    { cat "$work/package.log"; fail "make package"; }
  for name in lumapix lumapix-dbgsym; do
    [ -f "$tree/${name}_${version}_$arch.deb" ] || { ls "$tree"; fail "no ${name}_${version}_$arch.deb"; }
  done
  local deb=$tree/lumapix_${version}_$arch.deb dbgsym=$tree/lumapix-dbgsym_${version}_$arch.deb
  local listed file expected=()
  for name in "${Programs[@]}"; do
    expected+=("./usr/bin/$name" "./usr/share/man/man1/$name.1.gz")
  done
  listed=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for file in "${expected[@]}" ./usr/share/doc/lumapix/copyright \
    ./usr/share/doc/lumapix/changelog.gz ./usr/share/doc/lumapix/examples/sample.txt; do
    grep -qxF "$file" <<<"$listed" || fail "$file missing from the package"
  done
  expect_depends "$deb"
  expect_description "$deb"
  [ "$(dpkg-deb -f "$deb" Recommends)" = "console-setup-linux | kbd" ] ||
    fail "Recommends is not the console fonts: $(dpkg-deb -f "$deb" Recommends)"
  dpkg-deb -x "$deb" "$work/root"
  dpkg-deb -x "$dbgsym" "$work/root"
  expect_stripped "$work/root/usr/bin"
  expect_compressed_docs "$work/root/usr/share/doc/lumapix"
  expect_debug_files "$work/root"
  expect_location_resolves "$source" "$work/root"
  expect_documented_paths "$work/root"
  expect_examples_run "$work/root"
  "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/other" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack in $build"; }
  for name in lumapix lumapix-dbgsym; do
    cmp "$tree/${name}_${version}_$arch.deb" "$work/other/${name}_${version}_$arch.deb" ||
      fail "${name}: two builds of one source give different packages"
  done
}

# The C and C++ run-time libraries, and zlib, libdeflate and giflib for the exporter, as
# dpkg-shlibdeps found them.
expect_depends() {
  local depends name
  depends=$(dpkg-deb -f "$1" Depends)
  { grep -q 'libc6' <<<"$depends" && grep -q 'libstdc++6' <<<"$depends"; } ||
    fail "Depends lacks the run-time libraries: $depends"
  for name in $(tr ',' '\n' <<<"$depends" | awk '{print $1}'); do
    case $name in libc6 | libgcc-s1 | libstdc++6 | zlib1g | libdeflate0 | libgif7) ;; *) fail "unexpected dependency $name" ;; esac
  done
  grep -q 'libdeflate0' <<<"$depends" || fail "Depends lacks libdeflate: $depends"
}

# The package's description names each of the programs.
expect_description() {
  local description words program
  description=$(dpkg-deb -f "$1" Description)
  words=$(tr -cs 'A-Za-z-' '\n' <<<"$description")
  for program in "${Programs[@]}"; do
    grep -qixF -- "$program" <<<"$words" || fail "the description does not name $program: $description"
  done
}

# Every installed path that the manual pages and the README name is in the package under ROOT.
expect_documented_paths() {
  local root=$1 path named page
  named=$(for page in "$root"/usr/share/man/man1/*.1.gz; do zcat "$page" | sed 's/\\-/-/g; s/\\&//g'; done
    zcat "$root/usr/share/doc/lumapix/README.md.gz")
  for path in $(grep -oE '/usr/share/doc/lumapix/[A-Za-z0-9_./-]*' <<<"$named" | sed 's/\.$//' | sort -u); do
    [ -e "$root$path" ] || fail "the documents name $path, which the package lacks"
  done
}

# The first examples of the README and the manual pages, run from another directory on the
# packaged programs and samples by their full paths: the viewer finds its picture (and, with no
# terminal to read keys from, ends at its first key as on Ctrl-C), the converter appends the
# monochrome sample to screen.txt there, and the exporter writes the colour sample's frames.
expect_examples_run() {
  local root=$1 here code
  local examples=$root/usr/share/doc/lumapix/examples
  here=$(mktemp -d)
  code=0
  (cd "$here" && setsid -w "$root/usr/bin/lumapix" "$examples/sample.txt" </dev/null >/dev/null 2>&1) ||
    code=$?
  [ "$code" = 255 ] || fail "lumapix on the installed sample ended with $code"
  (cd "$here" && setsid -w "$root/usr/bin/griscopy" screen "$examples/mono.txt" </dev/null >/dev/null 2>&1) ||
    fail "griscopy on the installed sample"
  [ "$(stat -c %s "$here/screen.txt")" = $(($(stat -c %s "$examples/mono.txt") / 80 * 82)) ] ||
    fail "griscopy did not append the installed sample's rows to screen.txt"
  (cd "$here" && "$root/usr/bin/lumapix-export" -o sample.html "$examples/sample.txt") ||
    fail "lumapix-export on the installed sample"
  grep -q '<html' "$here/sample.html" || fail "lumapix-export wrote no page"
  rm -rf "$here"
}

# No text over 4 kB uncompressed in DIRECTORY, but for the copyright file and the samples and
# pictures, which are opened as they are.
expect_compressed_docs() {
  local big
  big=$(find "$1" -type f -size +4k ! -name '*.gz' ! -name '*.png' ! -name copyright \
    ! -path '*/examples/*')
  [ -z "$big" ] || fail "uncompressed documentation: $big"
}

# Each program under ROOT/usr/bin has its debug file under ROOT/usr/lib/debug/.build-id, named
# by its build ID and by its .gnu_debuglink.
expect_debug_files() {
  local program id
  for program in "${Programs[@]}"; do
    id=$(readelf -n "$1/usr/bin/$program" | sed -n 's/.*Build ID: //p')
    [ -n "$id" ] || fail "$program has no build ID"
    [ -f "$1/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] ||
      fail "no debug file for $program (build ID $id)"
    readelf -p .gnu_debuglink "$1/usr/bin/$program" | grep -qF "${id:2}.debug" ||
      fail "$program is not linked to its debug file"
    readelf -S "$1/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" | grep -q '\.debug_info' ||
      fail "the debug file of $program holds no debug information"
  done
}

# The packaged converter fails on a full disk, and the manual's recipe, addr2line on the
# installed program, names the line of the failed check. Where a mount namespace can be had
# (root), the debug files are where the package installs them and addr2line finds them by the
# build ID, as on an installed system; elsewhere it is given the debug file.
expect_location_resolves() {
  local source=$1 root=$2 report code place line
  [ -e /dev/full ] || { echo "no /dev/full: the failure location is not tried"; return; }
  mkdir "$root/run"
  head -c 4000 /dev/zero | tr '\0' x >"$root/run/pic.txt"
  code=0
  report=$(cd "$root/run" && setsid -w "$root/usr/bin/griscopy" /dev/./full pic </dev/null 2>/dev/null) ||
    code=$?
  [ "$code" = 101 ] || fail "griscopy on a full disk ended with $code: $report"
  [[ $report =~ ^Runtime\ error\ 101\ at\ ([0-9A-F]{4}):([0-9A-F]{4})\.$'\r'$ ]] ||
    fail "no location in the report: $report"
  local address
  address=$(printf 0x%X $((0x${BASH_REMATCH[1]}${BASH_REMATCH[2]} - 1)))
  local installed=(unshare --mount --propagation private sh -c
    'mount --bind "$1/usr/lib/debug/.build-id" /usr/lib/debug/.build-id && shift && exec "$@"'
    sh "$root")
  if "${installed[@]}" true 2>/dev/null; then
    place=$("${installed[@]}" addr2line -i -e "$root/usr/bin/griscopy" "$address" | head -1)
  else
    local id
    id=$(readelf -n "$root/usr/bin/griscopy" | sed -n 's/.*Build ID: //p')
    place=$(addr2line -i -e "$root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" "$address" | head -1)
  fi
  [[ $place =~ ^([^:]+):([0-9]+) ]] || fail "addr2line named no line: $place"
  line=$(sed -n "${BASH_REMATCH[2]}p" "$source/${BASH_REMATCH[1]}")
  [[ $line == *"CheckIo()"* ]] || fail "$place is no check: $line"
}

step=$1
shift
case $step in
  man-pages) man_pages "$@" ;;
  build-without-gtest) build_without_gtest "$@" ;;
  check-without-gtest) check_without_gtest "$@" ;;
  without-tests) without_tests "$@" ;;
  install-uninstall) install_uninstall "$@" ;;
  deb) deb "$@" ;;
  *) fail "unknown step $step" ;;
esac
