# Front door for the usual jobs; CMake does the building.
#   make demo    build, then run the whole suite on the bundled sample stack
#   make check   build twice (g++; clang++ with ASan+UBSan) and run every test
#   make bench   release build, then the benchmarks
#   make fuzz    run every fuzz target for FUZZ_SECONDS seconds each
#   make install PREFIX=/usr/local

JOBS        ?= $(shell nproc)
PREFIX      ?= /usr/local
FUZZ_SECONDS ?= 60
CMAKE       := cmake
CTEST       := ctest --output-on-failure --timeout 900 -j$(JOBS)

.PHONY: all deps release demo check check-normal check-sanitize bench fuzz install clean

all: release

deps:
	@tools/install-deps

# The programs alone need no browser; the tests use one for the index page.
release:
	@HC_WITH_BROWSER=0 tools/install-deps
	$(CMAKE) -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DHC_TESTS=OFF >/dev/null
	$(CMAKE) --build build/release -j$(JOBS)

demo: release
	tools/demo build/release samples/sample.stak demo

check: check-normal check-sanitize

check-normal: deps
	$(CMAKE) -S . -B build/normal -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
	  -DCMAKE_CXX_FLAGS=-O1 >/dev/null
	$(CMAKE) --build build/normal -j$(JOBS)
	cd build/normal && $(CTEST)

check-sanitize: deps
	$(CMAKE) -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS=-O1 -DHC_SANITIZE=ON -DHC_BENCH=OFF >/dev/null
	$(CMAKE) --build build/sanitize -j$(JOBS)
	cd build/sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 $(CTEST)

bench: release
	tools/bench build/release

fuzz: deps
	$(CMAKE) -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS=-O1 -DHC_FUZZ=ON -DHC_TESTS=OFF -DHC_BENCH=OFF >/dev/null
	$(CMAKE) --build build/fuzz -j$(JOBS)
	tools/fuzz build/fuzz $(FUZZ_SECONDS)

install: release
	$(CMAKE) --install build/release --prefix $(PREFIX)

clean:
	rm -rf build demo
