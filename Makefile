# Two commands a newcomer needs: `make run` and `make test` (see README).
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
ARGS       ?=
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps build run test test-main test-asan bench fuzz demo demo-site home package soak test-tsan clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	@scripts/install-deps
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

# Builds, lays out bin/sys and starts the console. Pass options with ARGS,
# e.g. make run ARGS="--bind 127.0.0.1".
run: build
	$(BUILD)/bin/ringwatch $(ARGS)

test: test-main test-asan

test-main: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# Every test once more under AddressSanitizer and UBSan, the window and
# dialog tests included (offscreen), with leak detection on. Leaks inside Qt
# and the libraries below it are suppressed in tests/lsan.supp, each entry
# with its reason.
ASAN_ENV := ASAN_OPTIONS=detect_leaks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	    -DRW_CORE_ONLY=OFF -DRW_SANITIZE=ON -DRW_BENCH=OFF >/dev/null
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && $(ASAN_ENV) ctest --output-on-failure -j$(JOBS)

# The tests of the threads (the UDP endpoint's reader, the reply dispatcher,
# the link monitor's probe thread, the batch runs) under ThreadSanitizer.
TSAN_TESTS := udp_endpoint_test reply_dispatcher_test link_monitor_test batch_run_test
test-tsan: deps
	@[ -f $(TSAN_BUILD)/CMakeCache.txt ] || cmake -S . -B $(TSAN_BUILD) $(GENERATOR) \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRW_CORE_ONLY=ON -DRW_TSAN=ON -DRW_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target $(TSAN_TESTS)
	@for t in $(TSAN_TESTS); do echo "== $$t (ThreadSanitizer)"; \
	    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	    QT_QPA_PLATFORM=offscreen $(TSAN_BUILD)/bin/$$t --gtest_brief=1 || exit 1; done

# A simulated plant and the console on a private network (root: namespaces;
# otherwise loopback). Everything it starts goes when the console closes.
demo: build
	scripts/demo $(ARGS)

# Two simulated plants, two headless watchers and a console sharing one alarm
# log on a private PostgreSQL server (root: namespaces). Without a display
# the shared log is printed instead; ARGS="--rounds 3" stops after three flaps.
demo-site: build
	scripts/demo-site $(ARGS)

# libFuzzer targets (clang, ASan, UBSan) for FUZZ_SECONDS each.
FUZZ_SECONDS ?= 60
fuzz: deps
	scripts/run-fuzz $(FUZZ_SECONDS)

bench: build
	@for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b; done

# A Debian package of the three programs: build/package/ringwatch_<version>_<arch>.deb
package: build
	cd $(BUILD) && cpack -G DEB

# An hour (SOAK_MINUTES) of the console's core watching a flapping 500-device
# plant in the namespace lab (root); fails on a crash or memory growth above
# 10 % after the first five minutes. Not part of make test.
SOAK_MINUTES ?= 60
soak: build
	SOAK_MINUTES=$(SOAK_MINUTES) scripts/soak $(ARGS)

# Copies a fresh sys/ folder into HOME_DIR: make home HOME_DIR=/tmp/rwhome
home: build
	@[ -n "$(HOME_DIR)" ] || { echo "usage: make home HOME_DIR=folder"; exit 2; }
	scripts/make-home "$(HOME_DIR)" $(BUILD)/bin/sys

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-fuzz
