# Top-level entry points. The real build is CMake; these targets only drive it.
BUILD      ?= build
SAN_BUILD  ?= build-san
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all build demo check check-release check-sanitize bench install format clean
.PHONY: uninstall package fuzz fuzz-run

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# The demo builds only the viewer and the samples, its build's output kept in a log that is
# shown when the build fails, so that the picture follows a line or two.
demo:
	@echo "Building lumapix (log: $(BUILD)/demo-build.log)"
	@mkdir -p $(BUILD)
	@{ cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release && \
	   cmake --build $(BUILD) -j $(JOBS) --target lumapix samples; } \
	   > $(BUILD)/demo-build.log 2>&1 || { cat $(BUILD)/demo-build.log; exit 1; }
	@cd $(BUILD)/examples && ../bin/lumapix sample

check: check-release check-sanitize

check-release: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

check-sanitize:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLUMA_SANITIZE=ON -DLUMA_BENCH=OFF
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure --no-tests=error -j $(JOBS)

bench: build
	bash bench/run_all.sh $(BUILD)

# Install, uninstall, package. DESTDIR stages the install under another root. The install
# keeps its list of files (install_manifest.txt with DESTDIR in front) as installed-files.txt,
# which a package build cannot overwrite; uninstall removes exactly those files. The installed
# programs are stripped; the build tree's keep the debug information that names a failure.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX) --strip
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt > $(BUILD)/installed-files.txt

uninstall:
	cmake -DMANIFEST=$(BUILD)/installed-files.txt -P cmake/Uninstall.cmake

package: build
	cd $(BUILD) && cpack -G DEB

# The fuzz targets need clang's libFuzzer; they are not part of the build or the checks.
fuzz:
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz-run: fuzz
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
