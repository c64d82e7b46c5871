# Entry points: `make run` and `make test`. Each installs missing Debian packages first
# (as root), then configures and builds with a CMake preset.

SHELL := /bin/bash
NPROC ?= $(shell nproc 2>/dev/null || echo 2)
# The test presets read this; CMake 3.25 presets cannot ask for the core count themselves.
export BZ_JOBS := $(NPROC)

DEB_PACKAGES := cmake ninja-build g++ pkg-config libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev \
  libpng-dev libjpeg-dev libzip-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core xvfb xauth python3 \
  help2man dpkg-dev file desktop-file-utils appstream

.PHONY: deps build build-asan run test test-asan test-tsan test-slow deb bench clean

deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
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
	cmake --preset default
	cmake --build --preset default -j $(NPROC)

build-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(NPROC)

# Without a display the program runs its capture mode and says where the screenshots and WAV went.
run: deps
	cmake --preset default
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
	ctest --preset slow

# A DEB in build/, its dependencies read off the linked libraries by dpkg-shlibdeps.
deb: build
	cd build && cpack -G DEB

# The benchmarks, then start-up and peak memory against a bare SDL program in the same run.
bench: deps
	cmake --preset default
	cmake --build --preset default -j $(NPROC) --target buzzbox_bench buzzbox
	./build/buzzbox_bench
	python3 bench/lean_start.py build

clean:
	rm -rf build build-asan build-tsan
