# `make run` and `make test` do what ./run and ./test do, for machines that have make; each
# installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLINTARA_TESTS=ON

PREFIX ?= /usr/local

# cmake --build runs make again beneath this one: its directory lines say nothing to a user.
MAKEFLAGS += --no-print-directory

.PHONY: deps build run test check install deb bench test-asan format check-format clean web

deps:
	@./scripts/install-deps.sh --test

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Only the program is built, and its own status is its own: make's error line is not added.
run:
	@./run

test: build web
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The edit-build-test loop: the floors' own unit tests, in about a minute: without glintara-render on
# files, the plugins in their hosts, the outputs, the windows, the web page, the package or the
# copies without AVX2.
FAST_LABELS = ^(render|core|support|media|app|render-tool|web-renderer)$$
check: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L '$(FAST_LABELS)' -E '^WithoutAvx2[.]'

# The web page, build-web/: index.html, its script, glintara.js and glintara.wasm, the renderer
# built with emscripten against OpenCV's core and imgproc and aubio's analysis for WebAssembly,
# which scripts/build-web-libraries builds once from Debian's own sources and keeps in
# ~/.cache/glintara.
# Debian 12's emcc needs Debian's Node modules on the path under NodeSource's Node.
web:
	@./scripts/install-deps.sh --web
	libraries=$$(./scripts/build-web-libraries) && opencv=$$(echo "$$libraries" | sed -n 1p) && \
	    aubio=$$(echo "$$libraries" | sed -n 2p) && NODE_PATH=/usr/share/nodejs emcmake cmake -S . \
	    -B build-wasm -DCMAKE_BUILD_TYPE=Release -DGLINTARA_TESTS=OFF \
	    -DOpenCV_DIR=$$opencv/lib/cmake/opencv4 -DGLINTARA_AUBIO_DIR=$$aubio \
	    -DGLINTARA_WEB_DIR=$(CURDIR)/build-web > /dev/null
	NODE_PATH=/usr/share/nodejs cmake --build build-wasm -j $(JOBS) --target glintara_web

# glintara and glintara-render into $(PREFIX)/bin, the codec module glintara-render loads for
# still images into $(PREFIX)/lib/glintara, the GStreamer plugin into
# $(PREFIX)/lib/gstreamer-1.0, the frei0r filter into $(PREFIX)/lib/frei0r-1, the manual
# pages and the Kdenlive effect into $(PREFIX)/share.
# OBS Studio looks for a user's own plugins in its configuration folder: the filter goes there
# too.
OBS_PLUGINS ?= $(or $(XDG_CONFIG_HOME),$(HOME)/.config)/obs-studio/plugins
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)
	@if [ -f $(BUILD)/obs-plugins/glintara.so ]; then \
	    mkdir -p "$(OBS_PLUGINS)/glintara/bin/64bit" "$(OBS_PLUGINS)/glintara/data" && \
	    cp $(BUILD)/obs-plugins/glintara.so "$(OBS_PLUGINS)/glintara/bin/64bit/" && \
	    cp -r obs/data/. "$(OBS_PLUGINS)/glintara/data/" && \
	    echo "The OBS filter: $(OBS_PLUGINS)/glintara"; fi

# The Debian package, build-deb/glintara_VERSION_ARCH.deb: a Release build of its own with /usr
# as its prefix, so that every piece lands where Debian's programs look.
deb:
	@./scripts/install-deps.sh --package
	cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DGLINTARA_TESTS=OFF
	cmake --build build-deb -j $(JOBS)
	cd build-deb && cpack -G DEB

bench: deps
	@./scripts/install-deps.sh --bench || echo "GStreamer is not installed; its line is skipped" >&2
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DGLINTARA_TESTS=OFF
	cmake --build build-release -j $(JOBS) --target glintara_bench glintara_live_bench \
	    glintara_osc_bench glintara_react_bench glintara-render gstglintara
	build-release/bin/glintara_bench
	build-release/bin/glintara_osc_bench
	@./scripts/install-deps.sh --test
	./scripts/private-session build-release/bin/glintara_live_bench
	./scripts/private-session build-release/bin/glintara_react_bench
	@# The web page's work on a frame: the native portable path, then WebAssembly under Node;
	@# then the page itself in headless Chromium.
	cmake -S . -B build-release-portable -DCMAKE_BUILD_TYPE=Release -DGLINTARA_TESTS=OFF \
	    -DGLINTARA_AVX2_KERNELS=OFF > /dev/null
	cmake --build build-release-portable -j $(JOBS) --target glintara_frame_speed
	build-release-portable/bin/glintara_frame_speed
	$(MAKE) web
	NODE_PATH=/usr/share/nodejs cmake --build build-wasm -j $(JOBS) --target glintara_frame_speed
	node build-wasm/bin/glintara_frame_speed.js
	node tests/web/page_test.mjs rate build-web

# Every test but the package's and the web page's, which `make test` has run: under the
# sanitizers they would only build the same package again and load the same page.
test-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DGLINTARA_SANITIZE=ON -DGLINTARA_TESTS=ON
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j $(JOBS) -LE 'package|web'

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

# Whether every source file is as clang-format lays it out.
check-format:
	@./scripts/install-deps.sh --format
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.hpp')

clean:
	rm -rf $(BUILD) build-release build-release-portable build-asan build-deb build-portable \
	    build-wasm build-web
