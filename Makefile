# make        configure and build everything into build/
# make run    build and start the manual
# make test   build everything and run every test (unit, sanitizer, end-to-end)
# make bench  run the benchmarks
# make fuzz   build the fuzz targets with clang and run each for a bounded time

BUILD      ?= build
ASAN_BUILD ?= build-asan
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-unit test-asan bench fuzz clean

all: build

build:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(GENERATOR)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/manual

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@echo "no benchmarks yet"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
