# Reelmark: build, run, test.
#   make run    build everything and start RMK on the demo catalogue
#   make test   install what is missing, build (normal, sanitizer, fuzz) and run every test
#   make bench  run the benchmarks
#   make fuzz   run every fuzz target for longer

JOBS       ?= $(shell nproc)
BUILD      ?= build
RELEASE    := $(BUILD)/release
SANITIZE   := $(BUILD)/sanitize
FUZZ       := $(BUILD)/fuzz
FUZZ_SECONDS ?= 600
CMAKE_GEN  := -G Ninja

.PHONY: all deps build run install test test-release test-sanitize test-fuzz bench fuzz clean

all: build

deps:
	@bash tools/install-deps.sh

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(SANITIZE)/build.ninja:
	cmake -S . -B $(SANITIZE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DRM_SANITIZE=ON -DRM_BENCH=OFF

$(FUZZ)/build.ninja:
	cmake -S . -B $(FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DRM_FUZZ=ON -DRM_TESTS=OFF -DRM_BENCH=OFF

build: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)

run: build
	@bash tools/run-demo.sh $(RELEASE)

install: build
	cmake --install $(RELEASE)

test: deps test-release test-sanitize test-fuzz

test-release: $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

test-sanitize: $(SANITIZE)/build.ninja
	cmake --build $(SANITIZE) -j $(JOBS)
	cd $(SANITIZE) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -LE no-sanitize

test-fuzz: $(FUZZ)/build.ninja
	cmake --build $(FUZZ) -j $(JOBS)
	cd $(FUZZ) && ctest --output-on-failure -j $(JOBS) -L fuzz

bench: build
	@bash tools/run-bench.sh $(RELEASE)

fuzz: deps $(FUZZ)/build.ninja
	cmake --build $(FUZZ) -j $(JOBS)
	@bash tools/run-fuzz.sh $(FUZZ) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
