# Reelmark: build, run, test.
#   make run      build the programs, their data and the demo tool; start RMK on the demo catalogue
#   make install  install RMK and AFFIX (also as rmk and affix), the demo tool as rmk-demo, their
#                 data and manual pages, stripped (cmake --install --strip of the programs' build)
#   make package  build the Debian package build/package/reelmark_VERSION_ARCH.deb (CPack), prefix /usr
#   make test     install what is missing; build (g++ Release, sanitizers, clang, fuzz) and run every
#                 test; build the package and try it in a scratch root (what CI runs)
#   make check    install what is missing; build the g++ Release build and run its tests: the quick
#                 check for everyday work
#   make bench    run the benchmarks
#   make fuzz     run every fuzz target for longer (FUZZ_SECONDS each)
#
# Each target installs only the Debian packages it needs (tools/install-deps.sh). Warnings
# are errors in these builds; a plain cmake build of the project leaves them warnings.

JOBS       ?= $(shell nproc)
BUILD      ?= build
PROGRAMS   := $(BUILD)/programs
RELEASE    := $(BUILD)/release
SANITIZE   := $(BUILD)/sanitize
CLANG      := $(BUILD)/clang
FUZZ       := $(BUILD)/fuzz
PACKAGE    := $(BUILD)/package
FUZZ_SECONDS ?= 600
CMAKE_GEN  := -G Ninja
CLANG_CC   := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

.PHONY: all deps-run deps-test deps-fuzz deps-package programs run install package test check \
        test-release test-sanitize test-clang test-fuzz test-package bench fuzz clean

all: programs

deps-run:
	@bash tools/install-deps.sh run
deps-test:
	@bash tools/install-deps.sh test
deps-fuzz:
	@bash tools/install-deps.sh fuzz
deps-package:
	@bash tools/install-deps.sh package

$(PROGRAMS)/build.ninja:
	cmake -S . -B $(PROGRAMS) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DRM_WERROR=ON \
	  -DRM_TESTS=OFF -DRM_BENCH=OFF

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DRM_WERROR=ON

$(SANITIZE)/build.ninja:
	cmake -S . -B $(SANITIZE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DRM_SANITIZE=ON -DRM_BENCH=OFF

$(CLANG)/build.ninja:
	cmake -S . -B $(CLANG) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DRM_WERROR=ON $(CLANG_CC)

# The package's programs look for their data under the prefix they were built for.
$(PACKAGE)/build.ninja:
	cmake -S . -B $(PACKAGE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DRM_WERROR=ON \
	  -DRM_TESTS=OFF -DRM_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr

$(FUZZ)/build.ninja:
	cmake -S . -B $(FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CLANG_CC) \
	  -DRM_FUZZ=ON -DRM_TESTS=OFF -DRM_BENCH=OFF

programs: deps-run $(PROGRAMS)/build.ninja
	cmake --build $(PROGRAMS) -j $(JOBS) --target RMK AFFIX rm_data mkdemo rmk-demo

run: programs
	@bash tools/run-demo.sh $(PROGRAMS)

install: programs
	cmake --install $(PROGRAMS) --strip

package: deps-package $(PACKAGE)/build.ninja
	cmake --build $(PACKAGE) -j $(JOBS)
	cd $(PACKAGE) && cpack

# The tools the tests use were installed by deps-test: a test that finds one missing
# fails instead of showing as skipped.
CTEST      := RM_TEST_TOOLS_REQUIRED=1 ctest --output-on-failure -j $(JOBS)

test: deps-test test-release test-sanitize test-clang test-fuzz test-package

check: deps-test test-release

test-release: $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)
	cd $(RELEASE) && $(CTEST)

test-sanitize: $(SANITIZE)/build.ninja
	cmake --build $(SANITIZE) -j $(JOBS)
	cd $(SANITIZE) && ASAN_OPTIONS=detect_leaks=1 $(CTEST)

# The clang build proves that the code, tests and benchmarks build warning-free with clang
# too; its tests run except the terminal and browser ones, which the release build runs.
test-clang: $(CLANG)/build.ninja
	cmake --build $(CLANG) -j $(JOBS)
	cd $(CLANG) && $(CTEST) -LE "terminal|browser"

test-fuzz: $(FUZZ)/build.ninja
	cmake --build $(FUZZ) -j $(JOBS)
	cd $(FUZZ) && $(CTEST) -L fuzz

# The package installed into a scratch root (no root needed), run and removed again.
test-package: package
	@bash tests/tools/package_test.sh $(PACKAGE)

bench: deps-test $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)
	@bash tools/run-bench.sh $(RELEASE)

fuzz: deps-fuzz $(FUZZ)/build.ninja
	cmake --build $(FUZZ) -j $(JOBS)
	@bash tools/run-fuzz.sh $(FUZZ) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
