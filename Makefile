# make        configure and build everything into build/
# make run    build and start the manual
# make test   build everything and run every test: unit and end-to-end tests,
#             then the unit tests again under AddressSanitizer and UBSan
# make bench  run the benchmarks
# make fuzz   build the fuzz targets with clang and run each for a bounded time
# make install  install into $(DESTDIR)$(PREFIX): programs, man pages, README,
#             the DOS programs, the table library; PREFIX defaults to /usr/local
# make uninstall  remove what the last make install put there
# make package  the Debian packages zirkomat, libzirkomat-dbase-dev and
#             zirkomat-dbgsym in build/package/
# make dos-dist  the zip a DOS user copies: the DOS programs and READ.ME
# make dos    build the DOS programs into build-dos/ (VIEWER.EXE, MANUAL.EXE,
#             PRODUCTS.EXE, ADDRSETU.EXE; the DOS tests' programs apart in
#             build-dos/tests/), with the machine's g++ and binutils and our
#             mkexe
# make windows  build the Windows console programs into build-win/ (and
#             build-win/zirkomat-windows.zip; the Windows tests' programs
#             apart in build-win/tests/) with Debian's mingw-w64

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
DOS_BUILD  ?= build-dos
WIN_BUILD  ?= build-win
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-main test-asan bench fuzz dos dos-emulator dbase-oracles windows windows-tools windows-for-test wine install uninstall package dos-dist clean

all: build

# A build without GoogleTest or Google Benchmark has the programs but not
# the unit tests or the benchmarks; these say what is missing.
HAVE_UNIT_TESTS  = grep -q '^TOOLBOX_UNIT_TESTS:INTERNAL=ON' $(1)/CMakeCache.txt
HAVE_BENCHMARKS  = grep -q '^TOOLBOX_BENCHMARKS:INTERNAL=ON' $(1)/CMakeCache.txt
NEED_GTEST       = make test needs GoogleTest: apt-get install libgtest-dev
NEED_BENCHMARK   = make bench needs Google Benchmark: apt-get install libbenchmark-dev

build:
	@test -f $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) $(GENERATOR) -DTOOLBOX_DOS_BUILD=$(abspath $(DOS_BUILD))
	cmake --build $(BUILD) -j $(JOBS)
	@$(call HAVE_UNIT_TESTS,$(BUILD)) || echo "unit tests not built; $(NEED_GTEST)"

run: build
	./$(BUILD)/manual

# The last lines make test prints: the summary of each test run.
test: test-main test-asan
	@echo "make test: all tests passed"
	@echo "  unit, end-to-end, man page, package, DOS and Windows tests: $$(grep -h 'tests passed' $(BUILD)/ctest.log | tail -n 1)"
	@echo "  unit tests under AddressSanitizer and UBSan: $$(grep -h 'tests passed' $(ASAN_BUILD)/ctest.log | tail -n 1)"

test-main: build dos dos-emulator dbase-oracles windows-for-test wine
	@$(call HAVE_UNIT_TESTS,$(BUILD)) || { echo "$(NEED_GTEST)"; exit 1; }
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --output-log ctest.log

# The DOS programs: their own CMake project over the same sources, with the
# host's mkexe to write the EXE header.
dos: build
	@test -f $(DOS_BUILD)/CMakeCache.txt || \
	  cmake -S platform/dos -B $(DOS_BUILD) $(GENERATOR) \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/platform/dos/toolchain.cmake \
	    -DMKEXE=$(abspath $(BUILD))/mkexe
	cmake --build $(DOS_BUILD) -j $(JOBS)

# The DOS tests run the programs in dosbox. Installed here when missing and
# the run is root with apt-get (as CI is); otherwise the tests skip, and
# this says so in one line.
dos-emulator:
	@command -v dosbox >/dev/null 2>&1 || { \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then \
	    echo "installing dosbox for the DOS tests"; \
	    { timeout 600 apt-get install -y -qq dosbox || \
	      { timeout 300 apt-get update -qq && timeout 600 apt-get install -y -qq dosbox; }; \
	    } >/dev/null 2>&1 </dev/null || \
	      echo "DOS tests skipped: dosbox could not be installed (apt-get install dosbox failed)"; \
	  else \
	    echo "DOS tests skipped: dosbox is not installed (apt-get install dosbox, or run make test as root)"; \
	  fi; }

# The table unit's oracle tests read its tables with other programs'
# readers and writers (tests/unit/dbase/oracle_test.py); installed here
# as dosbox is, else the test skips and says so.
DBASE_ORACLES = python3-dbf python3-dbfread shapelib
dbase-oracles:
	@dpkg -s $(DBASE_ORACLES) >/dev/null 2>&1 || { \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then \
	    echo "installing $(DBASE_ORACLES) for the table unit's oracle tests"; \
	    { timeout 600 apt-get install -y -qq $(DBASE_ORACLES) || \
	      { timeout 300 apt-get update -qq && timeout 600 apt-get install -y -qq $(DBASE_ORACLES); }; \
	    } >/dev/null 2>&1 </dev/null || \
	      echo "table oracle tests skipped: $(DBASE_ORACLES) could not be installed"; \
	  else \
	    echo "table oracle tests skipped: $(DBASE_ORACLES) not installed (apt-get install them, or run make test as root)"; \
	  fi; }

# The Windows programs: their own CMake project over the same sources,
# cross-compiled with mingw-w64 (installed here when missing and the run
# is root with apt-get, as CI is); the host's mkdoc attaches the documents.
WIN_CXX := x86_64-w64-mingw32-g++-posix
windows: build windows-tools
	@test -f $(WIN_BUILD)/CMakeCache.txt || \
	  cmake -S platform/windows -B $(WIN_BUILD) $(GENERATOR) \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/platform/windows/toolchain.cmake \
	    -DMKDOC=$(abspath $(BUILD))/mkdoc
	cmake --build $(WIN_BUILD) -j $(JOBS)

windows-tools:
	@{ command -v $(WIN_CXX) >/dev/null 2>&1 && \
	   test -f /usr/x86_64-w64-mingw32/include/zlib.h; } || { \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then \
	    echo "installing mingw-w64 and its zlib for the Windows build"; \
	    pkgs="g++-mingw-w64-x86-64-posix libz-mingw-w64-dev"; \
	    { timeout 900 apt-get install -y -qq --no-install-recommends $$pkgs || \
	      { timeout 300 apt-get update -qq && \
	        timeout 900 apt-get install -y -qq --no-install-recommends $$pkgs; }; \
	    } >/dev/null 2>&1 </dev/null || \
	      { echo "make windows: apt-get install $$pkgs failed"; exit 1; }; \
	  else \
	    echo "make windows needs mingw-w64: apt-get install g++-mingw-w64-x86-64-posix libz-mingw-w64-dev"; \
	    exit 1; \
	  fi; }

# make test builds the Windows programs where mingw-w64 is there or can be
# installed; otherwise the Windows tests skip, and this says so.
windows-for-test: build
	@if $(MAKE) --no-print-directory windows-tools; then \
	  $(MAKE) --no-print-directory windows; \
	else \
	  echo "Windows tests skipped: mingw-w64 is missing"; \
	fi

# The Windows tests run the programs under wine. Installed here when
# missing and the run is root with apt-get; otherwise the tests skip, and
# this says so in one line.
wine:
	@command -v wine >/dev/null 2>&1 || { \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then \
	    echo "installing wine for the Windows tests"; \
	    { timeout 900 apt-get install -y -qq --no-install-recommends wine64 wine || \
	      { timeout 300 apt-get update -qq && \
	        timeout 900 apt-get install -y -qq --no-install-recommends wine64 wine; }; \
	    } >/dev/null 2>&1 </dev/null || \
	      echo "Windows tests skipped: wine could not be installed (apt-get install wine64 wine failed)"; \
	  else \
	    echo "Windows tests skipped: wine is not installed (apt-get install wine64 wine, or run make test as root)"; \
	  fi; }

# The unit tests under the sanitizers; the end-to-end, installation and
# DOS tests run above.
test-asan:
	@test -f $(ASAN_BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DTOOLBOX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -E '^(e2e|package|dos|windows)_' --output-log ctest.log

bench: build
	@$(call HAVE_BENCHMARKS,$(BUILD)) || { echo "$(NEED_BENCHMARK)"; exit 1; }
	./$(BUILD)/bench_viewer
	python3 bench/compare.py --build $(BUILD)

fuzz:
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || \
	  CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DTOOLBOX_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	bash tests/fuzz/run.sh $(FUZZ_BUILD)

# The installation takes the DOS programs from the DOS build; make
# uninstall removes the files CMake's install manifest lists and the
# folders the installation made (packaging/install.sh, uninstall.sh).
install: build dos
	DESTDIR="$(DESTDIR)" bash packaging/install.sh $(BUILD) "$(PREFIX)"

uninstall:
	bash packaging/uninstall.sh $(BUILD)

package: build dos
	cd $(BUILD) && cpack

# The DOS user's zip, beside the Debian packages.
TOOLBOX_VERSION = $(shell sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(BUILD)/CMakeCache.txt)
DOS_DIST ?= $(BUILD)/package/zirkomat-dos-$(TOOLBOX_VERSION).zip
dos-dist: dos
	python3 packaging/dos_dist.py $(DOS_BUILD) $(TOOLBOX_VERSION) $(DOS_DIST)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DOS_BUILD) $(WIN_BUILD)
