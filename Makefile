# Thin conveniences over CMake. `make test` is what CI runs.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The builds below run make again; their "Entering directory" lines say nothing.
MAKEFLAGS += --no-print-directory
BUILD ?= build
PREFIX ?= /usr/local

.PHONY: all test demo install package lint-package clean

configure_release = cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DQUILL_TESTS=OFF
build_release = cmake --build $(BUILD)/release -j $(JOBS)

all:
	$(configure_release)
	$(build_release)

# The whole suite twice: as built for use, and under AddressSanitizer and
# UndefinedBehaviorSanitizer (which cannot run under a memory limit). Each
# run's log is kept in its build folder; a failure shows it whole.
define run_suite
	@cd $(BUILD)/$(1) && if ctest --output-on-failure -j $(JOBS) > ctest.log 2>&1; then \
	  echo "$(2): $$(grep 'tests passed' ctest.log)"; \
	else cat ctest.log; echo "$(2): FAILED (log in $(BUILD)/$(1)/ctest.log)"; exit 1; fi
endef

test:
	@command -v cmake >/dev/null || { echo "CMake is missing; install it with: sudo apt-get install cmake g++ libgtest-dev zlib1g-dev unzip zip"; exit 1; }
	@test -f /usr/include/gtest/gtest.h || { echo "GoogleTest is missing; install it with: sudo apt-get install libgtest-dev"; exit 1; }
	@test -f /usr/include/zlib.h || { echo "zlib is missing; install it with: sudo apt-get install zlib1g-dev"; exit 1; }
	@command -v unzip >/dev/null && command -v zip >/dev/null || { echo "unzip or zip is missing; install them with: sudo apt-get install unzip zip"; exit 1; }
	@cmake -S . -B $(BUILD)/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	cmake --build $(BUILD)/plain -j $(JOBS)
	@cmake -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=Debug -DQUILL_SANITIZE=ON > /dev/null
	cmake --build $(BUILD)/asan -j $(JOBS)
	@echo
	$(call run_suite,plain,plain build)
	$(call run_suite,asan,ASan and UBSan)

# The fuzz targets of fuzz/, built with clang in their own folder, run side
# by side for FUZZ_SECONDS; the corpus grows and findings are kept in FUZZ_WORK.
FUZZ_SECONDS ?= 60
FUZZ_WORK ?= $(BUILD)/fuzz/out
.PHONY: fuzz valgrind
fuzz:
	@command -v clang++ >/dev/null || { echo "clang is missing; install it with: sudo apt-get install clang libclang-rt-14-dev"; exit 1; }
	cmake -S . -B $(BUILD)/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILL_FUZZ=ON -DQUILL_TESTS=OFF
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	fuzz/run $(BUILD)/fuzz $(FUZZ_SECONDS) $(FUZZ_WORK)

# The end-to-end tests with both programs run under valgrind's memcheck: any
# memory error or leak fails the test that ran the program. Blocks possibly
# lost are not told: a run that a signal ends during its error stop still
# holds what the stop was thrown with, and the test reads standard error.
VALGRIND = valgrind --quiet --vgdb=no --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --show-possibly-lost=no
valgrind:
	@command -v valgrind >/dev/null || { echo "valgrind is missing; install it with: sudo apt-get install valgrind"; exit 1; }
	@cmake -S . -B $(BUILD)/valgrind -DCMAKE_BUILD_TYPE=Debug -DQUILL_STATIC=OFF > /dev/null
	cmake --build $(BUILD)/valgrind -j $(JOBS) --target program_tests
	cd $(BUILD)/valgrind && QUILL_TEST_WRAPPER="$(VALGRIND)" tests/program_tests

# Packs the bundled example into a packet and lists it back. What it prints
# is the demo: the build's own lines go to a log, shown whole only when the
# build fails.
BUILD_LOG = $(BUILD)/release/build.log
demo:
	@echo "Building (log in $(BUILD_LOG))"
	@mkdir -p $(BUILD)/release && { $(configure_release) && $(build_release); } > $(BUILD_LOG) 2>&1 || \
	  { cat $(BUILD_LOG); echo "Build failed (log in $(BUILD_LOG))"; exit 1; }
	@rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo && cp examples/replies.txt $(BUILD)/demo/
	@echo '$$ quillpack replies.txt home.msg'
	@cd $(BUILD)/demo && ../release/quillpack replies.txt home.msg
	@echo '$$ quillscan HOME.MSG listing.txt'
	@cd $(BUILD)/demo && ../release/quillscan HOME.MSG listing.txt
	@echo '$$ cat LISTING.TXT' && cat $(BUILD)/demo/LISTING.TXT

# Both programs, their manuals and the copyright under $(PREFIX) (bin/,
# share/man/man1/ and man5/, share/doc/quill/).
install: all
	cmake --install $(BUILD)/release --prefix $(PREFIX)

# A Debian package of the same, in $(BUILD)/release. Packages left from
# other versions are removed first, so that the one there is the one built.
package: all
	cd $(BUILD)/release && rm -f *.deb && cpack -G DEB

# lintian's whole report on the package, failing on any error. Without
# lintian the check is skipped, not failed.
lint-package: package
	@command -v lintian >/dev/null || \
	  { echo "lintian is missing, so the package was not checked; install it with: sudo apt-get install lintian"; exit 0; }; \
	deb=$$(echo $(BUILD)/release/*.deb) && \
	report=$$(lintian --allow-root --fail-on none "$$deb" 2>&1) || { echo "$$report"; echo "lintian could not check $$deb"; exit 1; }; \
	if [ -n "$$report" ]; then echo "$$report"; fi; \
	if echo "$$report" | grep -q '^E:'; then echo "lint-package: $$deb has errors"; exit 1; fi; \
	echo "lint-package: $$deb has no errors"

# Times both programs against cat on inputs at the format's limits, with a
# Release build of their own; BENCH_RUNS timed runs of each (bench/).
# BENCH_ONLY=pack-A,scan-A runs only the workloads named; BENCH_SKIP_LARGE=1
# leaves out the 1 GiB text (both read from the environment, where make puts
# what the command line sets).
BENCH_RUNS ?= 21
.PHONY: bench
bench:
	cmake -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DQUILL_TESTS=OFF -DQUILL_BENCH=ON
	cmake --build $(BUILD)/bench -j $(JOBS)
	@work=$$(mktemp -d) && trap 'rm -rf "$$work"' EXIT && trap 'exit 130' INT TERM && \
	  $(BUILD)/bench/bench/quill_bench $(abspath $(BUILD)/bench) "$$work" $(BENCH_RUNS)

clean:
	rm -rf $(BUILD)
