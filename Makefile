# Vorl: `make demo` and `make test` set up everything on a fresh Debian machine.

BUILD     ?= build
JOBS      ?= $(shell nproc)
CONFIG    ?= Release
CMAKE_ARGS ?=

ARTEFACTS  = $(BUILD)/plugin/Vorl_artefacts/$(CONFIG)
RENDER     = $(BUILD)/tools/vorl-render
DEMO_DIR   = $(BUILD)/demo
XVFB       = xvfb-run -a -s "-screen 0 1920x1080x24"

export CCACHE_BASEDIR := $(CURDIR)

# ARCH=arm64: the arm64 build, cross-compiled in build-arm64/ (cmake/toolchains/), its programs
# run under qemu's user-mode emulator; `make build ARCH=arm64`, `make package ARCH=arm64`.
# `make test` runs its checks (tests/cross/) after the native suite.
NATIVE_BUILD := $(BUILD)
ARM64_BUILD  ?= build-arm64
ifeq ($(ARCH),arm64)
BUILD       = $(ARM64_BUILD)
CMAKE_ARGS += --toolchain cmake/toolchains/aarch64-linux-gnu.cmake -DVORL_BENCH=OFF \
              -DVORL_NATIVE_BUILD=$(CURDIR)/$(NATIVE_BUILD)
DEPS_MODE   = arm64
endif

.PHONY: all deps configure build test test-arm64 test-windows windows demo docs bench install package clean test-asan test-tsan fuzz

all: build

deps:
	@scripts/install-deps $(DEPS_MODE)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(CONFIG) $(CMAKE_ARGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && $(XVFB) ctest --output-on-failure -j $(JOBS)
	$(if $(filter arm64,$(ARCH)),,$(MAKE) test-arm64 test-windows)

# The arm64 build's checks under the emulator, against the native build in $(NATIVE_BUILD).
test-arm64:
	$(MAKE) ARCH=arm64 BUILD=$(ARM64_BUILD) NATIVE_BUILD=$(NATIVE_BUILD) build
	cd $(ARM64_BUILD) && $(XVFB) ctest --output-on-failure -j $(JOBS)

# Windows x86-64, cross-built with mingw-w64 into $(WIN64_BUILD): the VST3 bundle, Vorl.exe and
# vorl-render.exe. Its tests run each binary under Wine in $(WIN64_BUILD)/wineprefix, and compare
# vorl-render.exe's output with the Linux build's in $(NATIVE_BUILD).
WIN64_BUILD ?= build-win64
WIN64_CMAKE  = -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/x86_64-w64-mingw32.cmake \
               -DVORL_WIN64_DEPS=$(CURDIR)/$(WIN64_BUILD)/deps -DVORL_NATIVE_BUILD=$(CURDIR)/$(NATIVE_BUILD)

windows:
	@WIN64_DEPS=$(CURDIR)/$(WIN64_BUILD)/deps scripts/install-deps windows
	cmake -S . -B $(WIN64_BUILD) $(WIN64_CMAKE)
	cmake --build $(WIN64_BUILD) -j $(JOBS)

test-windows: windows
	cd $(WIN64_BUILD) && $(XVFB) ctest --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo $(RENDER) $(DEMO_DIR)

# The README's pictures in docs/, drawn by the built editor and vorl-render.
docs: build
	$(XVFB) scripts/docs $(BUILD)/tools docs

# The whole suite under AddressSanitizer with UndefinedBehaviorSanitizer, or ThreadSanitizer.
SAN_CMAKE = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORL_BENCH=OFF
SAN_ENV   = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:suppressions=$(CURDIR)/tests/sanitizers/asan.supp \
            LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/sanitizers/tsan.supp

test-asan: deps
	cmake -S . -B build-asan $(SAN_CMAKE) -DVORL_SANITIZE=address,undefined
	ASAN_OPTIONS=detect_leaks=0 cmake --build build-asan -j $(JOBS)
	cd build-asan && $(SAN_ENV) $(XVFB) ctest --output-on-failure -j $(JOBS)

test-tsan: deps
	cmake -S . -B build-tsan $(SAN_CMAKE) -DVORL_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && $(SAN_ENV) $(XVFB) ctest --output-on-failure -j $(JOBS)

# Coverage-guided fuzzing of the saved state, of floats through the knob and of vorl-render's
# input files, FUZZ_SECONDS each; a target with tests/fuzz/<target>.dict is given that dictionary.
# Crashing inputs land in build-fuzz/crashes/<target>/; keep them in tests/fuzz/regressions/.
FUZZ_SECONDS ?= 300
FUZZ_TARGETS  = state knob audio
fuzz:
	@scripts/install-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORL_BENCH=OFF \
	    -DVORL_FUZZ=ON -DVORL_WERROR=OFF -DVORL_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
	ASAN_OPTIONS=detect_leaks=0 cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS:%=%_fuzzer)
	@for t in $(FUZZ_TARGETS); do \
	    mkdir -p build-fuzz/corpus/$$t build-fuzz/crashes/$$t; \
	    cp -n tests/fuzz/corpus/$$t/* build-fuzz/corpus/$$t/ 2>/dev/null || true; \
	    echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	    dict=; if [ -f tests/fuzz/$$t.dict ]; then dict=-dict=tests/fuzz/$$t.dict; fi; \
	    ASAN_OPTIONS=detect_leaks=0 build-fuzz/tests/fuzz/$${t}_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 $$dict \
	        -artifact_prefix=build-fuzz/crashes/$$t/ build-fuzz/corpus/$$t tests/fuzz/regressions/$$t \
	        2>&1 | grep -E "^(#[0-9]+ +DONE|stat::|==[0-9]+==ERROR|SUMMARY)" || true; \
	    if ls build-fuzz/crashes/$$t/* >/dev/null 2>&1; then echo "fuzz: $$t found crashes"; exit 1; fi; \
	done

# Release build of the engine benchmark, pinned to one core (the last one unless BENCH_CORE names
# another), five repetitions in a shuffled
# order; the table at the end gives the medians and each case's speed against the JUCE baseline
# of the same run.
BENCH_BUILD ?= build-bench
BENCH_CORE  ?= $(shell echo $$(($$(nproc) - 1)))
BENCH_ARGS  ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true
bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target engine_bench
	taskset -c $(BENCH_CORE) $(BENCH_BUILD)/bench/engine_bench $(BENCH_ARGS)

install: build
	mkdir -p $(HOME)/.vst3 $(HOME)/.lv2 $(HOME)/.local/bin
	rm -rf $(HOME)/.vst3/Vorl.vst3 $(HOME)/.lv2/Vorl.lv2
	cp -R $(ARTEFACTS)/VST3/Vorl.vst3 $(HOME)/.vst3/
	cp -R $(ARTEFACTS)/LV2/Vorl.lv2 $(HOME)/.lv2/
	install -m 755 $(ARTEFACTS)/Standalone/Vorl $(HOME)/.local/bin/Vorl

# The Debian package: the VST3 in /usr/lib/vst3, the LV2 in /usr/lib/lv2, Vorl and vorl-render in
# /usr/bin. It lands in $(BUILD)/ as vorl_<version>_<arch>.deb.
ifeq ($(ARCH),win64)
# The Windows zip: the VST3 bundle, Vorl.exe, vorl-render.exe and a README, in $(WIN64_BUILD)/.
package: windows
	cd $(WIN64_BUILD) && cpack -G ZIP
else
package: build
	cd $(BUILD) && cpack -G DEB
endif

clean:
	rm -rf $(BUILD)
