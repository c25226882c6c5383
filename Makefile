# The two commands of the README: `make run` and `make test`.
# Each installs what is missing, configures, builds and runs.

# Parallel build jobs: `make run JOBS=4`, or JOBS from the environment; all cores otherwise.
JOBS ?= $(shell nproc)
GEN := -G Ninja
# Clean clones share the compiler cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

TEST_DIR := build/test
RUN_DIR := build/run
FUZZ_DIR := build/fuzz
BENCH_DIR := build/bench
TSAN_DIR := build/tsan

.PHONY: run test tsan soak deps fuzz bench clean

deps:
	@scripts/install-deps

# Runs the main program on the PC against the flash image in data/, with simulated hardware.
# The unit's flash lives in build/run/root, seeded from data/ on the first run, so stores,
# event log and LCD picture persist between runs while data/ stays as committed. Ctrl-C ends it.
# The allocator's huge-page setting (glibc.malloc.hugetlb=1 in GLIBC_TUNABLES, see the
# README) is added here, unless the user's GLIBC_TUNABLES names it already.
RUN_ROOT := $(RUN_DIR)/root
run: deps
	cmake -S . -B $(RUN_DIR) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DVANTLE_BENCH=OFF
	cmake --build $(RUN_DIR) -j $(JOBS)
	@if [ ! -d $(RUN_ROOT) ]; then mkdir -p $(RUN_ROOT) && cp -R data/. $(RUN_ROOT)/ && echo "Seeded $(RUN_ROOT) from data/"; fi
	t="$${GLIBC_TUNABLES-}"; case ":$$t:" in *:glibc.malloc.hugetlb=*) ;; *) t="$${t:+$$t:}glibc.malloc.hugetlb=1" ;; esac; GLIBC_TUNABLES="$$t" $(RUN_DIR)/bin/model -root $(RUN_ROOT) -eth lo

# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# Unoptimised, with line tables only: the sanitizers see every access and name file and line,
# and a cold build on two cores stays short and small on disk.
test: deps
	cmake -S . -B $(TEST_DIR) $(GEN) -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O0" "-DCMAKE_C_FLAGS_DEBUG=-g1 -O0" -DVANTLE_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)

# Builds the threaded tests (vantle_test ... THREADED, CTest label "threaded") with clang's
# ThreadSanitizer and runs them: any data race, lock-order inversion or misuse of a lock
# fails the run. Separate from `make test`, whose time it would double.
tsan: deps
	cmake -S . -B $(TSAN_DIR) $(GEN) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-g -O1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-g -O1" \
		-DVANTLE_SANITIZE=thread -DVANTLE_BENCH=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS) --target threaded_tests
	cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
		ctest --output-on-failure -L threaded -j $(JOBS)

# Runs the long load and fault scenarios (tests/soak) on a running `model` in a network
# namespace of its own, in the build of `make test`; minutes with SOAK_MINUTES (default
# 10). Not part of `make test` nor of CI.
SOAK_MINUTES ?= 10
soak: deps
	cmake -S . -B $(TEST_DIR) $(GEN) -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O0" "-DCMAKE_C_FLAGS_DEBUG=-g1 -O0" -DVANTLE_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS) --target model_soak
	tests/support/netns-run $(TEST_DIR)/bin/model_soak --minutes $(SOAK_MINUTES)

# Builds the fuzz targets with clang's libFuzzer: run build/fuzz/bin/<name>_fuzzer fuzz/<name>/corpus.
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) $(GEN) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTLE_SANITIZE=ON -DVANTLE_FUZZ=ON -DVANTLE_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)

# Builds the benchmarks optimised: run build/bench/bin/<name>.
bench: deps
	cmake -S . -B $(BENCH_DIR) $(GEN) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVANTLE_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)

clean:
	rm -rf build
