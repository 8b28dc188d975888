# Pellam: `make run` sets everything up and opens the app on the local demo
# server; `make test` sets everything up and runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=
# `make package`: a release build of its own and the API origin of the client
# it packages (https://, or http:// on a loopback host).
RELEASE_DIR ?= build-release
PELLAM_API_BASE_URL ?= http://127.0.0.1:8787

.PHONY: all deps build run test test-unit test-ui test-e2e package format clean

all: build

deps:
	scripts/install-deps.sh

build: deps
	@# The generator is chosen after deps has run (ninja may only now exist) and kept for an existing build dir.
	if [ -f $(BUILD_DIR)/CMakeCache.txt ]; then cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS); \
	else cmake -S . -B $(BUILD_DIR) -G "$$(command -v ninja >/dev/null && echo Ninja || echo 'Unix Makefiles')" $(CMAKE_ARGS); fi
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	scripts/run-demo.sh $(BUILD_DIR)

test: build
	scripts/test-all.sh $(BUILD_DIR)

test-e2e: build
	scripts/test-all.d/40-e2e.sh $(BUILD_DIR)

# The Debian packages pellam and pellam-server, in $(RELEASE_DIR)/packages/.
package: deps
	release_args="-DCMAKE_BUILD_TYPE=Release -DPELLAM_API_BASE_URL=$(PELLAM_API_BASE_URL) $(CMAKE_ARGS)"; \
	if [ -f $(RELEASE_DIR)/CMakeCache.txt ]; then cmake -S . -B $(RELEASE_DIR) $$release_args; \
	else cmake -S . -B $(RELEASE_DIR) -G "$$(command -v ninja >/dev/null && echo Ninja || echo 'Unix Makefiles')" $$release_args; fi
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target pellam pellam-server
	cd $(RELEASE_DIR) && cpack
	@ls -1 $(RELEASE_DIR)/packages/*.deb

format:
	git ls-files '*.cpp' '*.h' '*.hpp' | xargs -r clang-format -i
	cd ui && npx prettier --write --log-level warn .

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR) build-asan build-tsan build-fuzz build-server-fuzz build-shell-tsan build-server-tsan
