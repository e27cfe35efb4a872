#!/usr/bin/env bash
# The checks of what a user or a packager gets from the source tree, one per call:
#   package_checks.sh build-without-gtest SOURCE TREE   the programs build without GoogleTest
#   package_checks.sh check-without-gtest SOURCE TREE   make check there fails and says why
#   package_checks.sh without-tests SOURCE TREE         BUILD_TESTING=OFF configures no test
#   package_checks.sh install-uninstall SOURCE TREE     make install, then make uninstall
#   package_checks.sh deb BUILD VERSION CPACK           make package's .deb and its files
set -euo pipefail
# Run from make check, the Makefile's own settings must not reach the make calls below.
unset MAKEFLAGS MFLAGS MAKELEVEL DESTDIR

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Both programs in DIRECTORY have neither a symbol table nor debug information.
expect_stripped() {
  local program
  for program in lumapix griscopy; do
    ! readelf -S "$1/$program" | grep -qE '\.symtab|\.debug_info' ||
      fail "$1/$program is not stripped"
  done
}

# The files that `make install PREFIX=/usr/local` installs, relative to DESTDIR.
InstalledFiles=(
  usr/local/bin/griscopy
  usr/local/bin/lumapix
  usr/local/share/doc/lumapix/CHANGELOG.md
  usr/local/share/doc/lumapix/README.md
  usr/local/share/doc/lumapix/changelog.gz
  usr/local/share/doc/lumapix/copyright
  usr/local/share/doc/lumapix/docs/attribute-chart.png
  usr/local/share/doc/lumapix/docs/desktop.png
  usr/local/share/doc/lumapix/docs/title-page.png
  usr/local/share/doc/lumapix/examples/mono.txt
  usr/local/share/doc/lumapix/examples/sample.txt
  usr/local/share/man/man1/griscopy.1.gz
  usr/local/share/man/man1/lumapix.1.gz
)

build_without_gtest() {
  local source=$1 tree=$2
  rm -rf "$tree"
  { cmake -S "$source" -B "$tree" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DLUMA_BENCH=OFF &&
    make -C "$source" build BUILD="$tree" JOBS=2; } >"$tree.log" 2>&1 ||
    { cat "$tree.log"; fail "the build without GoogleTest"; }
  [ -x "$tree/bin/lumapix" ] || fail "no lumapix built"
  [ -x "$tree/bin/griscopy" ] || fail "no griscopy built"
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

deb() {
  local build=$1 version=$2 cpack=$3 deb
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
  deb="$work/lumapix_${version}_$(dpkg --print-architecture).deb"
  [ -f "$deb" ] || { ls "$work"; fail "no $(basename "$deb")"; }
  local listed
  listed=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for file in ./usr/bin/lumapix ./usr/bin/griscopy ./usr/share/man/man1/lumapix.1.gz \
    ./usr/share/man/man1/griscopy.1.gz ./usr/share/doc/lumapix/copyright \
    ./usr/share/doc/lumapix/changelog.gz ./usr/share/doc/lumapix/examples/sample.txt; do
    grep -qxF "$file" <<<"$listed" || fail "$file missing from the package"
  done
  # The C and C++ run-time libraries only, as dpkg-shlibdeps found them.
  local depends name
  depends=$(dpkg-deb -f "$deb" Depends)
  { grep -q 'libc6' <<<"$depends" && grep -q 'libstdc++6' <<<"$depends"; } ||
    fail "Depends lacks the run-time libraries: $depends"
  for name in $(tr ',' '\n' <<<"$depends" | awk '{print $1}'); do
    case $name in libc6 | libgcc-s1 | libstdc++6) ;; *) fail "unexpected dependency $name" ;; esac
  done
  dpkg-deb -x "$deb" "$work/root"
  expect_stripped "$work/root/usr/bin"
}

step=$1
shift
case $step in
  build-without-gtest) build_without_gtest "$@" ;;
  check-without-gtest) check_without_gtest "$@" ;;
  without-tests) without_tests "$@" ;;
  install-uninstall) install_uninstall "$@" ;;
  deb) deb "$@" ;;
  *) fail "unknown step $step" ;;
esac
