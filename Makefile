# Thin wrapper over CMake and CTest.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# In CI warnings are errors, and the tests run a second time under the sanitizers.
ifeq ($(CI),true)
WERROR := ON
else
WERROR ?= OFF
endif

.PHONY: all build run test test-sanitized fuzz bench install clean

all: build

build:
	@cmake -S . -B $(BUILD_DIR) -DQX_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/qxedit $(ARGS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
ifeq ($(CI),true)
	$(MAKE) test-sanitized
	$(MAKE) fuzz
endif

test-sanitized:
	@cmake -S . -B build-sanitized -DQX_SANITIZE=ON -DQX_WERROR=$(WERROR) >/dev/null
	@cmake --build build-sanitized -j $(JOBS)
	ctest --test-dir build-sanitized --output-on-failure -j $(JOBS)

# Builds the libFuzzer targets with clang and gives each a short run.
FUZZ_RUNS ?= 200000
fuzz:
	@cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DQX_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@for target in build-fuzz/fuzz/*_fuzz; do \
	  [ -x "$$target" ] || continue; \
	  echo "fuzzing $$target"; \
	  "$$target" -runs=$(FUZZ_RUNS) -max_total_time=60 > "$$target.log" 2>&1 \
	    || { tail -n 40 "$$target.log"; exit 1; }; \
	  tail -n 1 "$$target.log"; \
	done

bench: build
	./$(BUILD_DIR)/bench/qxedit_bench

install: build
	cmake --install $(BUILD_DIR) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf $(BUILD_DIR) build-sanitized build-fuzz
