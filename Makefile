# make        builds build/ludomar
# make run    installs what is missing, builds, and runs the program
# make test   installs what is missing, builds, and runs every test (fuzz targets briefly)
# make fuzz   longer fuzzing campaigns (FUZZ_SECONDS each)
# make bench  runs the benchmarks

BUILD      ?= build
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

.PHONY: all deps configure run test fuzz-build fuzz bench clean

all: configure
	cmake --build $(BUILD) --target ludomar -j $(JOBS)

deps:
	@scripts/install-deps

configure:
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) \
		-DLUDOMAR_FUZZ_BIN_DIR=$(CURDIR)/$(FUZZ_BUILD)

run: deps all
	$(BUILD)/ludomar $(ARGS)

fuzz-build: deps
	@test -f $(FUZZ_BUILD)/build.ninja || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) \
		-G Ninja -DLUDOMAR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)

test: deps configure fuzz-build
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

fuzz: fuzz-build
	@for corpus in tests/fuzz/corpus/*/; do \
		name=$$(basename $$corpus); \
		mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
		echo "== fuzz_$$name for $(FUZZ_SECONDS) s"; \
		$(FUZZ_BUILD)/fuzz_$$name -max_total_time=$(FUZZ_SECONDS) \
			$(FUZZ_BUILD)/corpus/$$name $$corpus || exit 1; \
	done

bench: deps configure
	cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
