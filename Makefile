# Thin wrapper over CMake and CTest.
#   make run [FILE=LEVELS.85S]   build quietly, then start the editor (on the level file, if named)
#   make test                    build, then run every test
# The build says nothing unless it fails; V=1 shows what make and CMake do.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 4)
# In CI warnings are errors, and the tests run a second time under the sanitizers.
ifeq ($(CI),true)
WERROR := ON
else
WERROR ?= OFF
endif

# Configures and builds a tree: $(call cmake_build,DIR,OPTIONS[,CONFIGURE WRAPPER[,TARGETS]]), every target
# unless some are named. Quiet: a failing build prints its whole output, a passing one nothing.
ifeq ($(V),1)
define cmake_build
$(3) cmake -S . -B $(1) $(2)
$(if $(3),$(EMSCRIPTEN_ENV)) cmake --build $(1) -j $(JOBS) $(if $(4),--target $(4))
endef
else
define cmake_build
@$(3) cmake -S . -B $(1) $(2) > /dev/null
@MAKEFLAGS=--no-print-directory $(if $(3),$(EMSCRIPTEN_ENV)) cmake --build $(1) -j $(JOBS) $(if $(4),--target $(4)) > $(1)/build.log 2>&1 || { cat $(1)/build.log; exit 1; }
endef
endif

# A leading ~/ in FILE or PREFIX means the home directory also where the shell left it unexpanded.
home_path = $(patsubst ~/%,$(HOME)/%,$(1))

.PHONY: all build run test test-sanitized test-web test-release fuzz bench web install uninstall dist release clean

all: build

build:
	$(call cmake_build,$(BUILD_DIR),-DQX_WERROR=$(WERROR))

# The page: one self-contained file, build-web/qxedit.html, from Emscripten (Debian: emscripten,
# whose optimizer needs node-acorn on Node's module path).
WEB_DIR ?= build-web
EMSCRIPTEN_ENV = NODE_PATH=$(if $(NODE_PATH),$(NODE_PATH):)/usr/share/nodejs
web:
	@command -v emcmake > /dev/null || { echo "qxedit: the page needs Emscripten (Debian/Ubuntu: apt install emscripten node-acorn)" >&2; exit 1; }
	@mkdir -p $(WEB_DIR)
	$(call cmake_build,$(WEB_DIR),-DCMAKE_BUILD_TYPE=MinSizeRel -DQX_WERROR=$(WERROR),$(EMSCRIPTEN_ENV) emcmake)

# The editor's own exit statuses (2 after a save, 255 after the break key, ...) are its answer
# to a script, not a failed make: make run ends quietly whatever the editor ended with. It builds
# the editor alone, not the tests beside it.
run:
	$(call cmake_build,$(BUILD_DIR),-DQX_WERROR=$(WERROR),,qxedit)
	@"$(abspath $(BUILD_DIR))/qxedit" $(if $(FILE),"$(call home_path,$(FILE))") || true

NO_GTEST = echo "qxedit: the tests need GoogleTest (Debian/Ubuntu: apt install libgtest-dev; macOS: brew install googletest)" >&2; exit 1

# The end-to-end tests in a real xterm need xterm, Xvfb and xdotool; where one is missing they are
# skipped with this note, except in CI, where they fail.
XTERM_TOOLS = xterm Xvfb xdotool

test: build
	@test -x $(BUILD_DIR)/tests/qxedit_tests || { $(NO_GTEST); }
	@missing="$$(for tool in $(XTERM_TOOLS); do command -v $$tool > /dev/null || printf ' %s' $$tool; done)"; \
	[ -z "$$missing" ] || echo "qxedit: the xterm tests need$$missing (Debian/Ubuntu: apt install xterm xvfb xdotool); skipped" >&2
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --output-junit ctest.xml; \
	status=$$?; ! command -v python3 > /dev/null || python3 tests/skip_reasons.py $(BUILD_DIR)/ctest.xml; exit $$status
	@$(MAKE) --no-print-directory test-web
	@$(MAKE) --no-print-directory test-release
ifeq ($(CI),true)
	@$(MAKE) --no-print-directory test-sanitized
	@$(MAKE) --no-print-directory fuzz
endif

# The page in headless Chromium, held against the native editor. It needs Emscripten, Chromium,
# Node and npm, and puppeteer-core from the npm registry (80 packages, 53 MB in
# tests/web/node_modules); where one is missing or the registry cannot be reached, the browser
# cases are left out with a note, except in CI.
WEB_TOOLS = emcmake node npm
CHROMIUM ?= $(or $(shell command -v chromium 2>/dev/null),/usr/bin/chromium)
test-web: build
	@missing="$$(for tool in $(WEB_TOOLS); do command -v $$tool > /dev/null || printf ' %s' $$tool; done; \
	  test -x "$(CHROMIUM)" || printf ' chromium')"; \
	if [ -n "$$missing" ]; then \
	  echo "qxedit: the browser tests need$$missing (Debian/Ubuntu: apt install emscripten node-acorn chromium nodejs npm)" >&2; \
	  [ "$(CI)" != true ] || exit 1; \
	elif ! $(MAKE) --no-print-directory tests/web/node_modules/.package-lock.json 2> $(BUILD_DIR)/npm-ci.log; then \
	  echo "qxedit: the browser tests left out: npm ci could not fetch their packages (see $(BUILD_DIR)/npm-ci.log)" >&2; \
	  [ "$(CI)" != true ] || { cat $(BUILD_DIR)/npm-ci.log >&2; exit 1; }; \
	else \
	  $(MAKE) --no-print-directory web && \
	  QX_CHROMIUM="$(CHROMIUM)" QX_BUILD="$(BUILD_DIR)" QX_PAGE="$(WEB_DIR)/qxedit.html" \
	    node --test-reporter=spec tests/web/page_test.mjs; \
	fi

# puppeteer-core, exactly as the lock file has it; it drives the installed Chromium and fetches none.
tests/web/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json
	@cd tests/web && npm ci --no-audit --no-fund --ignore-scripts > /dev/null

test-sanitized:
	$(call cmake_build,build-sanitized,-DQX_SANITIZE=ON -DQX_WERROR=$(WERROR))
	@test -x build-sanitized/tests/qxedit_tests || { $(NO_GTEST); }
	@ctest --test-dir build-sanitized --output-on-failure -j $(JOBS) --output-junit ctest.xml; \
	status=$$?; ! command -v python3 > /dev/null || python3 tests/skip_reasons.py build-sanitized/ctest.xml; exit $$status

# Builds the libFuzzer targets with clang and gives each a short run. Each keeps a corpus of its
# own under build-fuzz/corpus, which starts from the test fixtures and expected sources and
# grows from run to run.
FUZZ_RUNS ?= 200000
FUZZ_SEEDS = tests/fixtures tests/expected
fuzz:
	$(call cmake_build,build-fuzz,-DCMAKE_CXX_COMPILER=clang++ -DQX_FUZZ=ON -DBUILD_TESTING=OFF)
	@for target in build-fuzz/fuzz/*_fuzz; do \
	  [ -x "$$target" ] || continue; \
	  echo "fuzzing $$target"; \
	  corpus="build-fuzz/corpus/$${target##*/}"; mkdir -p "$$corpus"; \
	  "$$target" -runs=$(FUZZ_RUNS) -max_total_time=60 "$$corpus" $(FUZZ_SEEDS) > "$$target.log" 2>&1 \
	    || { tail -n 40 "$$target.log"; exit 1; }; \
	  tail -n 1 "$$target.log"; \
	done

bench: build
	@test -x $(BUILD_DIR)/bench/qxedit_bench || \
	  { echo "qxedit: the benchmarks need Google Benchmark (Debian/Ubuntu: apt install libbenchmark-dev; macOS: brew install google-benchmark)" >&2; exit 1; }
	@./$(BUILD_DIR)/bench/qxedit_bench

# Stripped binaries and the manual pages under PREFIX (default /usr/local), below DESTDIR if set;
# it builds the programs alone (qxlink where it is built), not the tests.
# Each install keeps a manifest (file and checksum) in the tree it wrote, as
# PREFIX/share/qxedit/install-manifest below DESTDIR, and the uninstall with the same DESTDIR and
# PREFIX, from any clone, removes only the files still as it wrote them. .installed/ holds the
# manifests that earlier releases kept in the clone, which both still take.
INSTALL_RECORDS ?= .installed
install:
	$(call cmake_build,$(BUILD_DIR),-DQX_WERROR=$(WERROR),,qxprograms)
	@PREFIX="$(call home_path,$(PREFIX))" DESTDIR="$(call home_path,$(DESTDIR))" \
	  sh packaging/install.sh install cmake $(BUILD_DIR) $(INSTALL_RECORDS)

uninstall:
	@PREFIX="$(call home_path,$(PREFIX))" DESTDIR="$(call home_path,$(DESTDIR))" \
	  sh packaging/install.sh uninstall $(INSTALL_RECORDS)

# The source tarball qxedit-VERSION.tar.gz: the files git tracks, as committed, under qxedit-VERSION/,
# debian/ included, so that the Debian package builds from the unpacked tarball alone
# (packaging/build-package.sh).
VERSION = $(shell sed -n 's/^project(qxedit VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
dist:
	@git rev-parse --is-inside-work-tree > /dev/null 2>&1 || \
	  { echo "qxedit: make dist packs the files git tracks, so it needs the git checkout" >&2; exit 1; }
	@git diff --quiet HEAD -- || echo "qxedit: uncommitted changes are not in the tarball (it packs the last commit)" >&2
	@git archive --format=tar.gz --prefix=qxedit-$(VERSION)/ -o qxedit-$(VERSION).tar.gz HEAD
	@echo "qxedit-$(VERSION).tar.gz"

# A release from the last commit, in release/: the page qxedit-VERSION.html, built from the
# tarball qxedit-VERSION.tar.gz alone, the tarball, and SHA256SUMS.
RELEASE_DIR ?= release
release:
	@sh packaging/make-release.sh $(RELEASE_DIR)

# The release against make web's page, make dist's tarball and its own checksums, and its page
# opened in the browsers. It needs what the browser tests need, and a tree as committed: a
# release packs the last commit, so uncommitted changes would make its page differ from make
# web's (the test is then left out with a note).
test-release: build
	@QX_CHROMIUM="$(CHROMIUM)" QX_BUILD="$(BUILD_DIR)" QX_PAGE="$(WEB_DIR)/qxedit.html" \
	  WEB_DIR="$(WEB_DIR)" sh tests/release_files_test.sh $(BUILD_DIR)/release-test

clean:
	rm -rf $(BUILD_DIR) build-sanitized build-fuzz $(WEB_DIR)
