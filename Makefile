# Entry points: `make run` and `make test`. Each installs missing Debian packages first
# (as root), then configures and builds with a CMake preset.

SHELL := /bin/bash
NPROC ?= $(shell nproc 2>/dev/null || echo 2)
# The test presets read this; CMake 3.25 presets cannot ask for the core count themselves.
export BZ_JOBS := $(NPROC)

# What building and running the app needs (`make run`; libstb-dev for the text rasteriser); the
# tests, the benchmarks and the DEB add the second list (`make test`, `make deb`).
RUN_DEB_PACKAGES := cmake ninja-build g++ pkg-config libsdl2-dev libsdl2-image-dev libstb-dev \
  libpng-dev libjpeg-dev libzip-dev libsystemd-dev fonts-dejavu-core
TEST_DEB_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth python3 \
  dpkg-dev file desktop-file-utils appstream lintian dbus-daemon python3-dbusmock libxdamage1
DEB_PACKAGES := $(RUN_DEB_PACKAGES) $(TEST_DEB_PACKAGES)

.PHONY: demo-digest deps run-deps build build-asan run test test-asan test-tsan test-slow deb bench bench-table clean fuzz-deps build-fuzz fuzz fuzz-ci \
  web serve-web test-web bench-web

deps:
	@missing=""; \
	for p in $(or $(DEPS_PACKAGES),$(DEB_PACKAGES)) $(EXTRA_DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' "$$p" 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing || exit 1; \
	  else \
	    echo "Missing packages. Install them with:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

build: deps
	cmake --preset default -DBZ_BUILD_TESTS=ON -DBZ_BUILD_BENCH=ON
	cmake --build --preset default -j $(NPROC)

# Only what building and running need: no test, benchmark or packaging tools.
run-deps:
	@$(MAKE) --no-print-directory deps DEPS_PACKAGES="$(RUN_DEB_PACKAGES)"

build-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(NPROC)

# Without a display the program runs its capture mode and says where the screenshots and WAV went.
run: run-deps
	cmake --preset default -DBZ_BUILD_TESTS=OFF -DBZ_BUILD_BENCH=OFF
	cmake --build --preset default -j $(NPROC) --target buzzbox
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display: running the capture mode"; \
	  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./build/buzzbox --demo; \
	else \
	  ./build/buzzbox; \
	fi

test: build
	ctest --preset default

test-asan: build-asan
	ctest --preset asan

# The mixer, its queue and the audio device's thread under ThreadSanitizer (build-tsan/).
test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(NPROC)
	ctest --preset tsan

# The tests labelled slow, left out of `make test`: a fresh Debian 12 root made with debootstrap.
test-slow: build
	@$(MAKE) --no-print-directory deps EXTRA_DEB_PACKAGES="debootstrap"
	ctest --preset slow

# A DEB in build/, its dependencies read off the linked libraries by dpkg-shlibdeps.
deb: build
	cd build && cpack -G DEB

# The benchmarks, then the table of window runs against a bare SDL floor (bench/table.py: CPU,
# memory, start-up, latency; some 8 minutes), then the browser's figures. RUNS=N rounds of the long
# rows; QUICK=1 one round of short runs. `make bench-table` prints the table alone.
RUNS ?= 3
bench: deps
	cmake --preset default -DBZ_BUILD_TESTS=ON -DBZ_BUILD_BENCH=ON
	cmake --build --preset default -j $(NPROC) --target buzzbox_bench buzzbox bz_floor bz_key_floor
	./build/buzzbox_bench
	python3 bench/table.py --build build --runs $(RUNS) $(if $(QUICK),--quick)
	@$(MAKE) --no-print-directory bench-web

bench-table: deps
	cmake --preset default -DBZ_BUILD_TESTS=ON -DBZ_BUILD_BENCH=ON
	cmake --build --preset default -j $(NPROC) --target buzzbox bz_floor bz_key_floor
	python3 bench/table.py --build build --runs $(RUNS) $(if $(QUICK),--quick)

# The demo tour's stored digest (tests/demo_digest.txt), written anew after a change of the tour
# made on purpose.
demo-digest: build
	bash tests/demo_digest.sh build --update

clean:
	rm -rf build build-asan build-tsan build-fuzz build-web

# The browser build: Debian's Emscripten, the same sources, engine/web/ as backend. The package
# (sounds, art, pages) comes from the native build. Debian's emcc runs node tools that need
# Debian's own module folder. Python is Debian's, which has Selenium.
WEB_DEB_PACKAGES := emscripten libstb-dev chromium chromium-driver python3-selenium
WEB_ENV := NODE_PATH=/usr/share/nodejs
WEB_PORT ?= 8080

web: build
	@$(MAKE) --no-print-directory deps EXTRA_DEB_PACKAGES="$(WEB_DEB_PACKAGES)"
	$(WEB_ENV) emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release
	$(WEB_ENV) cmake --build build-web -j $(NPROC)
	/usr/bin/python3 engine/web/make_site.py build-web build .

# Serves build-web/site/ on 127.0.0.1 (a secure context, so the service worker registers).
serve-web: web
	/usr/bin/python3 engine/web/serve.py build-web/site $(WEB_PORT)

# The browser tests: headless Chromium with phone emulation, driven through Selenium.
test-web: web
	/usr/bin/python3 tests/web/web_test.py build-web/site build

# Transfer sizes, load and frame times in the browser beside the native figures.
bench-web: web
	/usr/bin/python3 bench/web_bench.py build-web/site build

# libFuzzer harnesses in fuzz/, built with clang in build-fuzz/. Each runs on a working corpus in
# build-fuzz/corpus/NAME (where new inputs go) over the committed seeds in fuzz/corpus/NAME, and
# a finding is written to build-fuzz/findings/. `make fuzz` runs each for FUZZ_SECONDS on
# FUZZ_JOBS processes; `make fuzz-ci` for FUZZ_CI_SECONDS on one, failing on the first finding.
FUZZ_DEB_PACKAGES := clang libclang-rt-14-dev
FUZZ_TARGETS := $(notdir $(basename $(wildcard fuzz/*.cpp)))
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 4
FUZZ_CI_SECONDS ?= 30
# A bomb is a finding: no input may make the process hold 2 GB, nor ask for 256 MB at once (the
# biggest buffer a reader makes, the pixels of a 4096 x 4096 picture, is 64 MB).
FUZZ_FLAGS := -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 -print_final_stats=1

fuzz-deps:
	@$(MAKE) --no-print-directory deps EXTRA_DEB_PACKAGES="$(FUZZ_DEB_PACKAGES)"

build-fuzz: fuzz-deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(NPROC)

# Runs each harness in turn with the flags given; stops at the first that fails.
FUZZ_EACH = for t in $(FUZZ_TARGETS); do \
	  echo "== fuzz $$t"; \
	  mkdir -p build-fuzz/corpus/$$t build-fuzz/findings; \
	  ./build-fuzz/fuzz/fuzz_$$t $(FUZZ_FLAGS) -artifact_prefix=build-fuzz/findings/$$t- $(1) \
	    build-fuzz/corpus/$$t fuzz/corpus/$$t || exit 1; \
	done

fuzz: build-fuzz
	@$(call FUZZ_EACH,-max_total_time=$(FUZZ_SECONDS) -fork=$(FUZZ_JOBS) -ignore_ooms=0 -ignore_timeouts=0)

fuzz-ci: build-fuzz
	@$(call FUZZ_EACH,-max_total_time=$(FUZZ_CI_SECONDS))
