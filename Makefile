# Front door for the usual jobs; CMake does the building.
#   make          the programs, optimised (build/release); installs nothing
#   make demo     install what is missing, build, run the suite on the sample stack
#   make check    install what is missing, then build twice (clang++ with
#                 ASan+UBSan; g++ Release) and run the tests in both (those
#                 that drive a browser in Release only); the last line says
#                 whether all passed
#   make deps     install the Debian packages that building and testing need
#   make bench    release build with the benchmarks, then the benchmarks
#   make fuzz     run every fuzz target for FUZZ_SECONDS seconds each
#   make install PREFIX=/usr/local
# Only demo, check and deps install system packages.
#
# HC_STACKS=DIR names the folder of real stacks the tests read (default
# ../shared/stacks when it exists); a named folder without stacks fails them.

JOBS        ?= $(shell nproc)
PREFIX      ?= /usr/local
FUZZ_SECONDS ?= 60
CMAKE       := cmake
CTEST       := ctest --output-on-failure --timeout 300 -j$(JOBS)
STACKS      := $(if $(HC_STACKS),-DHC_STACKS=$(abspath $(HC_STACKS)))
# Ninja where it is there (Debian: ninja-build), make where it is not: Ninja
# schedules the compilers of every target, the page build's too, from one
# queue. A build folder keeps the generator it was made with.
NINJA       := $(shell command -v ninja 2>/dev/null)
generator    = $(if $(wildcard $(1)/CMakeCache.txt),,$(if $(NINJA),-G Ninja))
SANITIZERS  := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
               UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all deps release demo check check-sanitize check-release build-sanitize \
        test-sanitize build-checkrelease test-checkrelease bench fuzz install clean

all: release

deps:
	@tools/install-deps

# The programs alone: a compiler, cmake and libpng.
release:
	$(CMAKE) -S . -B build/release $(call generator,build/release) -DCMAKE_BUILD_TYPE=Release -DHC_TESTS=OFF -DHC_BENCH=OFF >/dev/null
	$(CMAKE) --build build/release -j$(JOBS)

# The demo needs no browser; the tests use one for the index page.
demo:
	@HC_WITH_BROWSER=0 tools/install-deps
	@$(MAKE) --no-print-directory release
	tools/demo build/release samples/sample.stak demo

# Both compilers and the sanitizers, in two builds. clang++ Debug with
# ASan+UBSan: assertions on, every test under the sanitizers but those that
# compare pages in headless Chromium (HC_BROWSER_TESTS=OFF), which a
# sanitizer adds nothing to; the code under test at -O1, so the tests run in
# reasonable time (at -O0 they take twice as long, more than the compiler
# saves), with line tables only, which is all a sanitizer report needs.
# g++ Release: what users build, where the optimiser warns about what -O1
# does not see; the benchmarks' code too, and the player's engine file
# (emscripten), built in this one alone.
# Each build's tests run even when the other build failed.
#
# The Release build comes first; its tests, most of whose time goes on
# headless Chromium and waits, then run beside the sanitizer build's
# compilers (their output kept in build/checkrelease/check.log and shown when
# they end), and the sanitizer build's tests start as soon as it is built:
# the cores stay busy instead of taking the steps one after the other.
RELEASE_LOG := build/checkrelease/check.log

check:
	@failed=""; \
	if tools/install-deps; then \
	  release=""; \
	  if $(MAKE) --no-print-directory build-checkrelease; then \
	    echo "make check: the Release build's tests run beside the sanitizer build ($(RELEASE_LOG))"; \
	    $(MAKE) --no-print-directory test-checkrelease >$(RELEASE_LOG) 2>&1 & release=$$!; \
	  else failed=" check-release"; fi; \
	  { $(MAKE) --no-print-directory build-sanitize && \
	    $(MAKE) --no-print-directory test-sanitize; } || failed="$$failed check-sanitize"; \
	  if [ -n "$$release" ]; then \
	    wait $$release || failed="$$failed check-release"; \
	    echo "make check: the Release build's tests ($(RELEASE_LOG)):"; cat $(RELEASE_LOG); \
	  fi; \
	else failed=" deps"; fi; \
	if [ -z "$$failed" ]; then echo "make check: passed (clang++ ASan+UBSan, g++ Release)"; \
	else echo "make check: FAILED in$$failed"; exit 1; fi

# Each build alone, built and then tested.
check-sanitize: build-sanitize
	@$(MAKE) --no-print-directory test-sanitize
check-release: build-checkrelease
	@$(MAKE) --no-print-directory test-checkrelease

build-sanitize:
	$(CMAKE) -S . -B build/sanitize $(call generator,build/sanitize) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
	  -DHC_SANITIZE=ON -DHC_BENCH=OFF -DHC_PAGE=OFF -DHC_BROWSER_TESTS=OFF -DHC_WERROR=ON $(STACKS) >/dev/null
	$(CMAKE) --build build/sanitize -j$(JOBS)
test-sanitize:
	cd build/sanitize && $(SANITIZERS) $(CTEST)

build-checkrelease:
	$(CMAKE) -S . -B build/checkrelease $(call generator,build/checkrelease) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ \
	  -DHC_WERROR=ON $(STACKS) >/dev/null
	$(CMAKE) --build build/checkrelease -j$(JOBS)
test-checkrelease:
	cd build/checkrelease && $(CTEST)

bench:
	$(CMAKE) -S . -B build/bench $(call generator,build/bench) -DCMAKE_BUILD_TYPE=Release -DHC_TESTS=OFF -DHC_PAGE=OFF $(STACKS) >/dev/null
	$(CMAKE) --build build/bench -j$(JOBS)
	tools/bench build/bench

fuzz:
	$(CMAKE) -S . -B build/fuzz $(call generator,build/fuzz) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS=-O1 -DHC_FUZZ=ON -DHC_TESTS=OFF -DHC_BENCH=OFF -DHC_PAGE=OFF -DHC_WERROR=ON >/dev/null
	$(CMAKE) --build build/fuzz -j$(JOBS)
	tools/fuzz build/fuzz $(FUZZ_SECONDS)

install: release
	$(CMAKE) --install build/release --prefix $(PREFIX)

clean:
	rm -rf build demo
