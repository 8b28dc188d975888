# Pellam: `make run` sets everything up and opens the app on the local demo
# server; `make test` sets everything up and runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps build run test test-unit test-ui test-e2e format clean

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

format:
	git ls-files '*.cpp' '*.h' '*.hpp' | xargs -r clang-format -i
	cd ui && npx prettier --write --log-level warn .

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz
