# Tovi Kelst: the commands a newcomer and CI use. CMake does the building;
# this file only chooses the build directories and runs the stages in order.
#
#   make           build what make install installs: the plug-ins for this
#                  machine (VST 2, the VST 3 and LV2 bundles) and tovikelst-render,
#                  installing only the packages those need; no tests
#   make demo      the same, then show what a host sees and play a phrase
#                  through every program into demo/out (WAV + PNG)
#   make tests     build the native tree with its test suite
#   make check     install what is missing, build and test all three
#                  architectures, try the three plug-ins under Debian 11's
#                  glibc 2.31, run the native suite again under
#                  sanitizers, then fuzz for a short while
#   make install   copy the native plug-in to $(DESTDIR)$(PREFIX)/lib/vst,
#                  its LV2 bundle to $(DESTDIR)$(PREFIX)/lib/lv2/tovikelst.lv2,
#                  its VST 3 bundle to $(DESTDIR)$(PREFIX)/lib/vst3/Tovi Kelst.vst3
#                  and tovikelst-render to $(DESTDIR)$(PREFIX)/bin; under
#                  sudo it builds nothing: run make as yourself first
#   make uninstall remove what make install wrote and the folders it made
#                  (same PREFIX and DESTDIR)
#   make package   Debian packages for amd64, arm64 and armhf in build/packages
#   make hostcheck check the VST 2, VST 3 and LV2 plug-ins in a real host,
#                  Ardour 7 (installed when missing: about 740 MB)
#   make bench     build and run the benchmarks (native), then count the
#                  echo's instructions per frame and its worst block (a
#                  program change, a chunk load) on every architecture
#   make fuzz      fuzz for longer (FUZZ_SECONDS per fuzzer)
#   make clean     remove build/

SHELL := /bin/bash
.SHELLFLAGS := -eo pipefail -c
.DELETE_ON_ERROR:
.DEFAULT_GOAL := all

BUILD := build
ARCHS := x86_64 aarch64 armhf
NATIVE := $(BUILD)/x86_64
FUZZ_BUILD := $(BUILD)/fuzz
# Two cores: more jobs only thrash.
JOBS ?= 2
PREFIX ?= /usr/local
DESTDIR ?=
FUZZ_CHECK_SECONDS ?= 60
FUZZ_SECONDS ?= 600
FUZZERS := $(wildcard tests/fuzz/*_fuzzer.cpp)

toolchain_x86_64 :=
toolchain_aarch64 := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake
toolchain_armhf := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/arm-linux-gnueabihf.cmake

.PHONY: all tests check demo install uninstall package hostcheck bench fuzz clean deps deps-user \
	$(addprefix build-,$(ARCHS)) $(addprefix test-,$(ARCHS)) test-old-glibc test-asan test-tsan \
	fuzz-build fuzz-check check-summary

deps:
	@tools/install-deps.sh

deps-user:
	@tools/install-deps.sh user

# What a user installs, built as the user. A tree that make, make demo or
# make install configures first leaves the tests out (and so GoogleTest);
# make tests and make check turn them on in the same tree.
USER_TARGETS := tovikelst tovikelst_lv2 tovikelst_vst3 tovikelst-render
configure_user_tree := if [[ ! -f $(NATIVE)/build.ninja ]]; then \
	cmake -S . -B $(NATIVE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKZU_BUILD_TESTS=OFF; fi

all: deps-user
	@$(configure_user_tree)
	cmake --build $(NATIVE) -j $(JOBS) --target $(USER_TARGETS)
	@echo "make: the plug-ins and tovikelst-render are in $(NATIVE); sudo make install installs them"

tests: deps
	@$(MAKE) --no-print-directory build-x86_64

# Configure once; afterwards Ninja re-runs CMake by itself when a
# CMakeLists.txt changes.
$(BUILD)/%/build.ninja:
	cmake -S . -B $(BUILD)/$* -G Ninja -DCMAKE_BUILD_TYPE=Release $(toolchain_$*)

# Static patterns: make skips implicit rules for phony targets.
# The whole tree includes the tests, also in a tree make demo configured
# without them.
$(addprefix build-,$(ARCHS)): build-%: $(BUILD)/%/build.ninja
	@if grep -q '^KZU_BUILD_TESTS:BOOL=OFF' $(BUILD)/$*/CMakeCache.txt; then \
		cmake $(BUILD)/$* -DKZU_BUILD_TESTS=ON; fi
	cmake --build $(BUILD)/$* -j $(JOBS)

# ARM tests run under qemu through the toolchain files' emulator setting;
# there the label "long" (minutes of audio rendered offline) stays out.
# The old C library's check has a stage of its own.
ctest_labels_x86_64 := -LE old_glibc
ctest_labels_aarch64 := -LE 'long|old_glibc'
ctest_labels_armhf := -LE 'long|old_glibc'
$(addprefix test-,$(ARCHS)): test-%: build-%
	ctest --test-dir $(BUILD)/$* --output-on-failure --no-tests=error -j $(JOBS) $(ctest_labels_$*) \
		| tee $(BUILD)/$*/ctest.log

# The plug-ins under an older C library than this machine's: Debian 11's
# glibc 2.31 for each architecture, fetched once into $(OLD_GLIBC), a host
# linked against it and run by its loader (qemu for ARM).
OLD_GLIBC := $(BUILD)/bullseye
test-old-glibc: $(foreach arch,$(ARCHS),$(BUILD)/$(arch)/build.ninja)
	tests/old_glibc/fetch_libc.sh $(OLD_GLIBC)
	@for arch in $(ARCHS); do \
		cmake $(BUILD)/$$arch -DKZU_OLD_GLIBC_SYSROOT=$(CURDIR)/$(OLD_GLIBC) >/dev/null && \
		cmake --build $(BUILD)/$$arch -j $(JOBS) --target old_glibc_host && \
		ctest --test-dir $(BUILD)/$$arch --output-on-failure --no-tests=error -L old_glibc \
			| tee $(BUILD)/$$arch/old-glibc.log || exit 1; \
	done

# Sanitizer builds (gcc, native): the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the tests with threads under ThreadSanitizer.
# The first report of any of them fails the run.
SANITIZER_ENV := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 TSAN_OPTIONS=halt_on_error=1
THREADED_TESTS := concurrency_test host_sequences_test configuration_race_test vst3_threads_test
empty :=
space := $(empty) $(empty)

$(BUILD)/asan/build.ninja:
	cmake -S . -B $(BUILD)/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKZU_SANITIZE=address,undefined

$(BUILD)/tsan/build.ninja:
	cmake -S . -B $(BUILD)/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKZU_SANITIZE=thread \
		-DKZU_BUILD_TOOLS=OFF

test-asan: $(BUILD)/asan/build.ninja
	cmake --build $(BUILD)/asan -j $(JOBS)
	$(SANITIZER_ENV) ctest --test-dir $(BUILD)/asan --output-on-failure --no-tests=error -j $(JOBS) \
		| tee $(BUILD)/asan/ctest.log

test-tsan: $(BUILD)/tsan/build.ninja
	cmake --build $(BUILD)/tsan -j $(JOBS) --target $(THREADED_TESTS)
	$(SANITIZER_ENV) ctest --test-dir $(BUILD)/tsan --output-on-failure --no-tests=error \
		-R '^($(subst $(space),|,$(THREADED_TESTS)))$$' | tee $(BUILD)/tsan/ctest.log

# Stages run one after another even under make -j: three builds at once
# would thrash two cores.
check: deps
	@for stage in $(ARCHS) old-glibc asan tsan; do $(MAKE) --no-print-directory test-$$stage || exit 1; done
	@$(MAKE) --no-print-directory package
	@$(MAKE) --no-print-directory fuzz-check
	@$(MAKE) --no-print-directory check-summary

# One closing line over all builds: ctest's tests plus the fuzzers run.
check-summary:
	@tests=$$(cat $(foreach stage,$(ARCHS) asan tsan,$(BUILD)/$(stage)/ctest.log) \
		$(foreach arch,$(ARCHS),$(BUILD)/$(arch)/old-glibc.log) \
		| sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' | awk '{ n += $$1 } END { print n + 0 }'); \
	fuzzers=$$(cat $(FUZZ_BUILD)/fuzzers-passed 2>/dev/null || echo 0); \
	echo "check: $$((tests + fuzzers)) passed, 0 failed"

# One line per step of the show; the build comes first even under make -j.
# What make builds and the two tools the show runs; afterwards make install
# has everything it installs. Pictures get 45 pixels a second, so equal
# lengths line up.
DEMO := demo/out
DEMO_TARGETS := tovikelst-info tovikelst-demo
demo: all
	cmake --build $(NATIVE) -j $(JOBS) --target $(DEMO_TARGETS)
	$(NATIVE)/tovikelst-info $(NATIVE)/tovikelst.so
	@rm -rf $(DEMO)
	$(NATIVE)/tovikelst-demo $(DEMO)
	@while IFS=$$'\t' read -r wav title; do \
		width=$$(soxi -D "$(DEMO)/$$wav" | awk '{ printf "%d", $$1 * 45 }'); \
		sox "$(DEMO)/$$wav" -n remix 1,2 spectrogram -x "$$width" -y 257 -z 90 -t "$$title" \
			-o "$(DEMO)/$${wav%.wav}.png"; \
	done < $(DEMO)/pictures.txt
	@echo "demo: a WAV file and a spectrogram (PNG) per program, and Age 0 to 100 side by side, in $(DEMO)/"

# Built as the user, installed by whoever runs make install: under sudo
# (root) nothing is built, so build/ gets no file the user cannot change;
# with nothing built it says "run make first". make uninstall takes the same
# PREFIX and DESTDIR and removes exactly the files the install wrote and the
# folders it made, once they are empty.
install:
	@if (( EUID != 0 )); then $(configure_user_tree); \
		cmake --build $(NATIVE) -j $(JOBS) --target $(USER_TARGETS); fi
	tools/install.sh $(NATIVE) "$(PREFIX)" "$(DESTDIR)"

uninstall:
	tools/uninstall.sh $(NATIVE) "$(PREFIX)" "$(DESTDIR)"

# Only what the packages hold is built: the plug-in, and natively the tool.
PACKAGES := $(BUILD)/packages
package: deps $(foreach arch,$(ARCHS),$(BUILD)/$(arch)/build.ninja)
	cmake --build $(NATIVE) -j $(JOBS) --target $(USER_TARGETS)
	cmake --build $(BUILD)/aarch64 -j $(JOBS) --target tovikelst tovikelst_lv2 tovikelst_vst3
	cmake --build $(BUILD)/armhf -j $(JOBS) --target tovikelst tovikelst_lv2 tovikelst_vst3
	rm -rf $(PACKAGES)
	@for arch in $(ARCHS); do (cd $(BUILD)/$$arch && cpack -G DEB -B $(CURDIR)/$(PACKAGES)) || exit 1; done
	rm -rf $(PACKAGES)/_CPack_Packages
	tests/check_packages.sh $(PACKAGES)

# Not part of check: Ardour is a large install and its headless session
# crashes now and then on its own (the script retries).
hostcheck: deps build-x86_64
	tools/hostcheck/hostcheck.sh $(NATIVE)

bench: $(NATIVE)/build.ninja
	cmake $(NATIVE) -DKZU_BUILD_BENCH=ON
	cmake --build $(NATIVE) -j $(JOBS)
	@shopt -s nullglob; benches=($(NATIVE)/bench/*_bench); \
	if (( $${#benches[@]} == 0 )); then echo "bench: no benchmarks"; fi; \
	for bench in "$${benches[@]}"; do echo "== $$bench"; \
		"$$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done
	@echo "== instructions per stereo frame (callgrind natively, qemu's execution log for ARM)"
	@for arch in aarch64 armhf; do $(MAKE) --no-print-directory $(BUILD)/$$arch/build.ninja >/dev/null; \
		cmake --build $(BUILD)/$$arch -j $(JOBS) --target tovikelst tovikelst-count >/dev/null; done
	@tools/count-instructions --quick x86_64 $(NATIVE)
	@if [[ -f $(NATIVE)/tovikelst_baseline.so ]]; then \
		tools/count-instructions --quick x86_64 $(NATIVE) $(NATIVE)/tovikelst_baseline.so; fi
	@tools/count-instructions --quick aarch64 $(BUILD)/aarch64
	@tools/count-instructions --quick armhf $(BUILD)/armhf
	@echo "== the worst block, in instructions (the same counters)"
	@tools/count-instructions --worst x86_64 $(NATIVE)
	@if [[ -f $(NATIVE)/tovikelst_baseline.so ]]; then \
		tools/count-instructions --worst x86_64 $(NATIVE) $(NATIVE)/tovikelst_baseline.so; fi
	@tools/count-instructions --worst aarch64 $(BUILD)/aarch64
	@tools/count-instructions --worst armhf $(BUILD)/armhf

# The fuzz build: clang with ASan, UBSan and libFuzzer coverage; asserts on.
$(FUZZ_BUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DKZU_BUILD_FUZZERS=ON -DKZU_BUILD_TESTS=OFF -DKZU_BUILD_TOOLS=OFF

fuzz-build: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

ifeq ($(FUZZERS),)
fuzz-check fuzz:
	@echo "fuzz: no fuzzers yet"
	@mkdir -p $(FUZZ_BUILD) && echo 0 > $(FUZZ_BUILD)/fuzzers-passed
else
fuzz-check: fuzz-build
	tools/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_CHECK_SECONDS)

fuzz: deps fuzz-build
	tools/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)
endif

clean:
	rm -rf $(BUILD)
