# The two commands of the README, and the steps they share. Each installs what is missing,
# configures and builds before it does its job.
.PHONY: play test test-asan fuzz setup build build-retrace build-asan bench readme-gif install clean

# Where `make install` puts bin/retrace, and beside it lib/retrace/ with the modules the
# program loads on first use (video, window, --cpu).
PREFIX ?= $(HOME)/.local

setup:
	@scripts/setup.sh

build: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default

build-asan: setup
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan

# Only the retrace program: no tests, benchmarks or test runners.
build-retrace: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default --target retrace

play: build-retrace
	@scripts/play.sh

install: build-retrace
	@install -D -m 755 build/default/retrace "$(PREFIX)/bin/retrace"
	@install -D -m 755 -t "$(PREFIX)/lib/retrace" build/default/retrace-video.so build/default/retrace-window.so \
		build/default/retrace-runner.so
	@echo "retrace: installed $(PREFIX)/bin/retrace"

test: build
	@ctest --preset default -j $$(nproc)

test-asan: build-asan
	@ctest --preset asan -j $$(nproc)

# Each fuzz target for FUZZ_SECONDS (default 600), FUZZ_JOBS at a time (default 2).
fuzz: setup
	@FUZZ_JOBS=$${FUZZ_JOBS:-2} scripts/fuzz.sh $${FUZZ_SECONDS:-600}

bench: build
	@build/default/retrace_bench

# The README's picture of the built-in show.
readme-gif: build
	@build/default/retrace export --from 1s --to 8s -o docs/images/harbour.gif
	@build/default/retrace export --from 1s --to 16s --size 640x480 --fps 35.043 -o docs/images/harbour.webm
	@build/default/retrace export -o docs/harbour.html

clean:
	@rm -rf build
