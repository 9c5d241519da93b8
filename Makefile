# Thin conveniences over CMake. `make test` is what CI runs.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
PREFIX ?= /usr/local

.PHONY: all test demo install package clean

all:
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DQUILL_TESTS=OFF
	cmake --build $(BUILD)/release -j $(JOBS)

# The whole suite, under AddressSanitizer and UndefinedBehaviorSanitizer.
test:
	@command -v cmake >/dev/null || { echo "CMake is missing; install it with: sudo apt-get install cmake g++ libgtest-dev"; exit 1; }
	@test -f /usr/include/gtest/gtest.h || { echo "GoogleTest is missing; install it with: sudo apt-get install libgtest-dev"; exit 1; }
	cmake -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=Debug -DQUILL_SANITIZE=ON
	cmake --build $(BUILD)/asan -j $(JOBS)
	cd $(BUILD)/asan && ctest --output-on-failure -j $(JOBS)

# Packs the bundled example into a packet and lists it back.
demo: all
	@rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo && cp examples/replies.txt $(BUILD)/demo/
	cd $(BUILD)/demo && ../release/quillpack replies.txt home.msg
	cd $(BUILD)/demo && ../release/quillscan home.msg listing.txt
	@echo && echo "--- $(BUILD)/demo/LISTING.TXT ---" && cat $(BUILD)/demo/LISTING.TXT

# Both programs and their manuals under $(PREFIX) (bin/, share/man/man1/).
install: all
	cmake --install $(BUILD)/release --prefix $(PREFIX)

# A Debian package of the same, in $(BUILD)/release.
package: all
	cd $(BUILD)/release && cpack -G DEB

clean:
	rm -rf $(BUILD)
