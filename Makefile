# The front door: `make run` and `make test` set up everything on a fresh Debian 12 machine.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run bench docs package clean

all: build

deps:
	@tools/deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DWOBBLEJAR_WERROR=ON $(CMAKE_FLAGS)

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: deps
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: deps
	@$(MAKE) --no-print-directory build
	$(BUILD)/wobblejar-record --passes 700 wobblejar.gif
	@echo "Recorded ten seconds of the animation into $(CURDIR)/wobblejar.gif"

# The pictures under docs/ (all eight screens, a short GIF, the icons), rendered by the recorder.
docs: deps
	@$(MAKE) --no-print-directory build
	docs/render-pictures $(BUILD)

# The Debian package, $(BUILD)/wobblejar_<version>_<arch>.deb, for `apt-get install ./$(BUILD)/wobblejar_*.deb`.
package: deps
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
