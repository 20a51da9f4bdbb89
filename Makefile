# Thin wrappers over the CMake presets. `make demo` scans the bundled
# recording and shows the ensemble; `make check` runs every test, native
# and the Windows DLL under Wine; `make package` builds the release
# packages (build/native/packages/, build/win32/packages/). All install
# missing packages first (as root; otherwise they print the one command to run).

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RECORDING ?= tests/data/corpus/basic.eti
CHECK_PRESETS ?= native asan tsan win32
# The check builds treat warnings as errors (as CI does); WERROR=OFF relaxes that
# for a compiler newer than the one the project is checked with.
WERROR ?= ON
PACKAGE_PRESETS ?= native win32

.PHONY: demo check deps build $(addprefix check-,$(CHECK_PRESETS)) fuzz-check bench bench-callgrind clean \
        package $(addprefix package-,$(PACKAGE_PRESETS)) check-package

deps:
	@bash scripts/install-deps

build: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS) --target enscan_tool

demo: build
	./build/native/bin/enscan scan $(RECORDING)

check: deps $(addprefix check-,$(CHECK_PRESETS)) fuzz-check check-package

$(addprefix check-,$(CHECK_PRESETS)): check-%:
	cmake --preset $* -DENSCAN_WERROR=$(WERROR) >/dev/null
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $*

# The packages of each preset, made by CPack from the install rules.
package: deps $(addprefix package-,$(PACKAGE_PRESETS))
	@ls -1 $(addsuffix /packages/*[!6],$(addprefix build/,$(PACKAGE_PRESETS)))

$(addprefix package-,$(PACKAGE_PRESETS)): package-%:
	cmake --preset $* >/dev/null
	cmake --build --preset $* -j $(JOBS)
	rm -rf build/$*/packages
	cd build/$* && cpack >/dev/null

# Each package unpacked into an empty folder, the sample built and run from it.
check-package: package
	bash tests/sdk/package_test.sh build/native/packages build/win32/packages .

fuzz-check:
	@ENSCAN_WERROR=$(WERROR) bash scripts/fuzz-check

bench: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS) --target enscan_bench
	./build/native/bin/enscan_bench

bench-callgrind: deps
	bash scripts/bench-callgrind

clean:
	rm -rf build
