# Two commands matter: `make run` (play) and `make test` (every test, twice: plain and sanitized).
# Both install the Debian packages they need first.

DEBIAN_PACKAGES := g++ make cmake ninja-build pkg-config clang libclang-rt-14-dev \
	libsdl2-dev libgl-dev libgl1-mesa-dri libegl-mesa0 libbullet-dev libsqlite3-dev \
	libcurl4-openssl-dev nlohmann-json3-dev libcli11-dev libstb-dev libimgui-dev \
	libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev xdg-utils fonts-dejavu-core \
	gnuplot-nox slurm-wlm munge
# The browser build's toolchain, its source packages' tools and the browser its test runs.
DEBIAN_PACKAGES += emscripten dpkg-dev tcl chromium
# The package's own check.
DEBIAN_PACKAGES += lintian

BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja
FUZZ_SECONDS ?= 30
# The browser build: its folder, and the cache of its libraries built from
# Debian's source packages (outside every build folder; `make clean` keeps it).
WEB_BUILD  ?= build-web
WEB_CACHE  ?= $(HOME)/.cache/borer-web
WEB_PORT   ?= 8080
export NODE_PATH ?= /usr/share/nodejs

.PHONY: all deps build run install deb test-deb test test-plain test-asan test-web fuzz bench web serve-web clean

all: build

# Installs whatever is missing; as a normal user prints the exact apt-get line and stops.
deps:
	@echo "Checking that the Debian packages the build needs are installed..."
	@missing=""; for p in $(DEBIAN_PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = "0" ]; then \
	    echo "Installing:$$missing"; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    apt-get update -q && apt-get install -y -q --no-install-recommends $$missing || exit 1; \
	  else \
	    echo "Missing Debian packages. Run as root:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

build: deps
	@echo "Configuring the build in $(BUILD)/ (the first time takes a while)..."
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	@echo "Building borer in $(BUILD)/ with $(JOBS) jobs (a first build takes minutes)..."
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@sh app/cli/run.sh $(BUILD)

# `make install PREFIX=DIR`: borer in DIR/bin, its assets in DIR/share/borer.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, as Debian's games are packaged (cmake/package.cmake): made from the
# program's own build in $(BUILD)/ (RelWithDebInfo: -O2 -g, as Debian builds), stripped and
# laid out as Debian's games, as $(BUILD)/borer_<version>_amd64.deb. After `make test-plain`
# nothing is compiled again.
deb: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
	@echo "Building the program for the package in $(BUILD)/..."
	cmake --build $(BUILD) -j $(JOBS) --target borer borer_package_files
	rm -f $(BUILD)/borer_*.deb
	cd $(BUILD) && cpack -G DEB

# The package's fields and files, lintian's verdict, and the program run from an unpacked copy.
test-deb: deb
	sh packaging/test_deb.sh $(BUILD)

test: test-plain test-asan test-web fuzz test-deb

# The CI's build turns warnings into errors.
test-plain: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBORER_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DBORER_WERROR=ON -DBORER_SANITIZE=ON -DBORER_BENCH=OFF -DBORER_FRONTEND=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The benchmarks, built Release in a folder of their own; one thread, so the
# figures are one core's.
bench: deps
	cmake -S . -B $(BENCH_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DBORER_BENCH=ON -DBORER_FRONTEND=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target borer_bench
	$(BENCH_BUILD)/borer_bench --benchmark_counters_tabular=true

# The game in the browser: the page, its script, the wasm module and the assets in $(WEB_BUILD)/.
# The manifest's icons come from the icon tool, built for this machine first: the desktop
# build's when there is one (make test has just built it), else one of its own.
web: deps
	sh web/deps.sh $(WEB_CACHE) $(JOBS)
	@if [ -f $(BUILD)/CMakeCache.txt ] && cmake --build $(BUILD) -j $(JOBS) --target borer_icon >/dev/null 2>&1; then \
	  echo "web: the icon tool of $(BUILD)/"; icon=$(abspath $(BUILD))/borer_icon; \
	else \
	  cmake -S web/icon -B $(WEB_BUILD)/host $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release && \
	  cmake --build $(WEB_BUILD)/host -j $(JOBS) && icon=$(abspath $(WEB_BUILD))/host/borer_icon || exit 1; \
	fi; \
	set -x; emcmake cmake -S web -B $(WEB_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DBORER_WEB_DEPS=$(WEB_CACHE)/prefix \
	  -DBORER_ICON_TOOL=$$icon $(WEB_CMAKE_FLAGS)
	cmake --build $(WEB_BUILD) -j $(JOBS)

# `make serve-web HOST=0.0.0.0` listens on every interface, for a phone on the
# same network (the service worker needs HTTPS or localhost, see the README).
# (HOST counts only on make's command line: some shells export their own.)
WEB_HOST ?= 127.0.0.1
ifeq ($(origin HOST),command line)
WEB_HOST := $(HOST)
endif
serve-web: web
	node web/serve.mjs $(WEB_BUILD) $(WEB_PORT) $(WEB_HOST)

# The page in headless Chromium with a phone's screen and touch; the build it
# tests (the web target, made for it) treats warnings as errors.
test-web: WEB_CMAKE_FLAGS = -DBORER_WERROR=ON
test-web: web
	node --experimental-websocket web/test/browser_test.mjs $(WEB_BUILD)
	node --experimental-websocket web/test/quality_test.mjs $(WEB_BUILD)

# Bounded fuzzing (clang's libFuzzer) of what comes from outside: the consent file, the
# geolocation answer, a --config file and the stored preference values as the game loads
# them; FUZZ_SECONDS each, JOBS targets at a time (fuzz/run.sh: one core each).
# A target's name, then the longest input it is given.
FUZZ_TARGETS := consent_file:4096 geolocation_answer:4096 config:16384 stored_prefs:256

fuzz: deps
	cmake -S fuzz -B $(BUILD)-fuzz $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DBORER_WERROR=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	sh fuzz/run.sh $(BUILD)-fuzz $(FUZZ_SECONDS) $(JOBS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BUILD)-fuzz $(BENCH_BUILD) $(WEB_BUILD)
