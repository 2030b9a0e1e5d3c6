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

.PHONY: all deps configure build test demo bench install clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(CONFIG) $(CMAKE_ARGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && $(XVFB) ctest --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo $(RENDER) $(DEMO_DIR)

bench: build
	$(BUILD)/bench/engine_bench

install: build
	mkdir -p $(HOME)/.vst3 $(HOME)/.lv2 $(HOME)/.local/bin
	rm -rf $(HOME)/.vst3/Vorl.vst3 $(HOME)/.lv2/Vorl.lv2
	cp -R $(ARTEFACTS)/VST3/Vorl.vst3 $(HOME)/.vst3/
	cp -R $(ARTEFACTS)/LV2/Vorl.lv2 $(HOME)/.lv2/
	install -m 755 $(ARTEFACTS)/Standalone/Vorl $(HOME)/.local/bin/Vorl

clean:
	rm -rf $(BUILD)
