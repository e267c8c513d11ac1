# The front door: `make run` and `make test` set up everything on a fresh Debian 12 machine.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run bench clean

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

clean:
	rm -rf $(BUILD)
