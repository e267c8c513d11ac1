# The front door: `make run` and `make test` set up everything on a fresh Debian 12 machine.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all help deps configure build install web web-test-deps test-deps test test-fresh test-sanitize fuzz run bench docs package clean FORCE

all: build

# Each target in one line.
help:
	@echo 'Usage: make [TARGET] [BUILD=folder] [JOBS=n] [CMAKE_FLAGS=...]   (without a target: build)'
	@printf '  %-14s %s\n' \
	  help          'this list' \
	  deps          'install the Debian packages the build needs (as root; else prints the apt-get line)' \
	  configure     'configure the build folder, $(BUILD)/, with CMake' \
	  build         'build the programs in $(BUILD)/' \
	  install       'install under PREFIX ($(PREFIX)), staged in DESTDIR when it is set' \
	  run           'build and start the animation in a window, or in this terminal' \
	  test          'build everything, the page included, and run every test' \
	  test-deps     'install everything make test needs, and run nothing' \
	  test-fresh    'make test on a fresh minimal Debian 12 from the last commit (as root; tools/test-fresh)' \
	  test-sanitize 'every test but the soak under AddressSanitizer and UBSan, in $(ASAN_BUILD)' \
	  fuzz          'run each libFuzzer target for FUZZ_SECONDS ($(FUZZ_SECONDS)), in $(FUZZ_BUILD)' \
	  bench         'build and run the benchmarks' \
	  web           'build the page into $(BUILD)/web' \
	  web-test-deps 'install the page tests'"'"' node modules into $(BUILD)/web-tests' \
	  docs          'render the pictures and icons under docs/ with the recorder' \
	  package       'build the Debian packages wobblejar and wobblejar-record in $(BUILD)/' \
	  clean         'remove the build folder' \
	  all           'the same as build'

# The Debian packages each task needs (tools/deps lists them by group).
deps:
	@tools/deps build

# The build folder remembers the CMAKE_FLAGS it was configured with; other flags configure it again.
$(BUILD)/cmake-flags: FORCE
	@mkdir -p $(BUILD)
	@echo '$(CMAKE_FLAGS)' | cmp -s - $@ || echo '$(CMAKE_FLAGS)' > $@

$(BUILD)/CMakeCache.txt: $(BUILD)/cmake-flags
	cmake -S . -B $(BUILD) -DWOBBLEJAR_WERROR=ON $(CMAKE_FLAGS)
	@touch $@

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The page, $(BUILD)/web/: index.html, the WebAssembly module and its loader, one folder of static
# files for any web server. Its own CMake build of the core for wasm32-wasi, in $(WEB_BUILD).
WEB_BUILD ?= $(BUILD)/web-build
web:
	@tools/deps web
	cmake -S web -B $(WEB_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/wasm32-wasi.cmake -DWOBBLEJAR_WERROR=ON \
	  -DWOBBLEJAR_WEB_OUT=$(abspath $(BUILD))/web > /dev/null
	cmake --build $(WEB_BUILD) -j $(JOBS)

# puppeteer-core for the page's tests, from tests/web/package-lock.json, into $(BUILD)/web-tests.
# node and npm come from the machine when it has them, else from Debian (tools/deps node).
WEB_TESTS = $(BUILD)/web-tests
web-test-deps:
	@command -v node > /dev/null && command -v npm > /dev/null || tools/deps node
	@mkdir -p $(WEB_TESTS)
	@cmp -s tests/web/package-lock.json $(WEB_TESTS)/installed-lock.json || { \
	  cp tests/web/package.json tests/web/package-lock.json $(WEB_TESTS)/ && \
	  (cd $(WEB_TESTS) && npm ci --no-audit --no-fund) && \
	  cp tests/web/package-lock.json $(WEB_TESTS)/installed-lock.json; }

# Everything the tests need: the Debian packages, and puppeteer-core for the page's.
test-deps:
	@tools/deps test
	@$(MAKE) --no-print-directory web-test-deps

# Configured again first: the tests and benchmarks are left out of a build made before GoogleTest
# and Google Benchmark were installed.
test: test-deps
	cmake -S . -B $(BUILD) -DWOBBLEJAR_WERROR=ON $(CMAKE_FLAGS) > /dev/null
	@$(MAKE) --no-print-directory build web
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The README's quick start and `make test` on a fresh, minimal Debian 12 made by debootstrap (cached in
# /var/cache/wobblejar-test-fresh), from the last commit, the tests without a network. As root.
test-fresh:
	JOBS=$(JOBS) tools/test-fresh

# Every test but the soak (half a minute unsanitized, many times that sanitized) under AddressSanitizer and
# UBSan, in its own build.
# The slow unwinder follows allocations through system libraries built without frame pointers, so that
# tests/reliability/lsan.supp can name the library a leak comes from.
ASAN_BUILD ?= build-asan
test-sanitize:
	@tools/deps test
	cmake -S . -B $(ASAN_BUILD) -DWOBBLEJAR_WERROR=ON -DWOBBLEJAR_SANITIZE=ON -DWOBBLEJAR_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/reliability/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -LE soak

# The libFuzzer targets, each run for FUZZ_SECONDS from the seed corpus in tests/fuzz/corpus.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = keys options saver_options saver_window key_decoder terminal_answers settings
fuzz:
	@tools/deps fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DWOBBLEJAR_WERROR=ON -DWOBBLEJAR_FUZZ=ON -DWOBBLEJAR_SANITIZE=ON \
	  -DWOBBLEJAR_TESTS=OFF -DWOBBLEJAR_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$target $(FUZZ_BUILD)/crashes/$$target && \
	  echo "fuzz_$$target for $(FUZZ_SECONDS) s" && \
	  $(FUZZ_BUILD)/tests/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -max_len=256 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/crashes/$$target/ $(FUZZ_BUILD)/corpus/$$target tests/fuzz/corpus/$$target \
	    2>$(FUZZ_BUILD)/fuzz_$$target.log || { tail -40 $(FUZZ_BUILD)/fuzz_$$target.log; exit 1; }; \
	  grep -E '^(Done|stat::number_of_executed_units)' $(FUZZ_BUILD)/fuzz_$$target.log; \
	done

# Installs under PREFIX, staged into DESTDIR when it is given (for packaging: make install DESTDIR=/tmp/stage).
PREFIX ?= /usr/local
install: build
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix '$(PREFIX)'

# The animation in a window, or in this terminal when no graphical display is reachable.
run: deps
	@$(MAKE) --no-print-directory build
	$(BUILD)/wobblejar

# Timings of a pass and of each stage, the fast forms beside the plain ones, with the speed-up.
bench:
	@tools/deps test
	cmake -S . -B $(BUILD) -DWOBBLEJAR_WERROR=ON $(CMAKE_FLAGS) > /dev/null
	@$(MAKE) --no-print-directory build
	$(BUILD)/wobblejar-bench

# The pictures under docs/ (all eight screens, a short GIF, the icons), rendered by the recorder.
docs:
	@tools/deps test
	@$(MAKE) --no-print-directory build
	docs/render-pictures $(BUILD)

# The Debian packages, $(BUILD)/wobblejar_<version>_<arch>.deb (the animation, the screensaver) and
# $(BUILD)/wobblejar-record_<version>_<arch>.deb (the recorder), for `apt-get install ./$(BUILD)/wobblejar*.deb`.
package:
	@tools/deps package
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
