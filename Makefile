# make run   configure, build, and run the program on the bundled examples
# make test  configure, build, and pass every test
# make pictures  redraw the README's pictures in doc/
# make fuzz      build the fuzz targets with clang and run each FUZZ_SECONDS (60)
# make sanitize  build with clang, ASan and UBSan in build-asan and pass the tests
# make valgrind  the program and the tests under valgrind's memcheck
#
# Each target first checks for its build tools and libraries; a missing one is
# installed with apt-get when run as root, otherwise the apt-get line is printed.

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

# Debian package : a file whose presence shows it is installed
NEEDS := cmake:/usr/bin/cmake g++:/usr/bin/g++ make:/usr/bin/make \
         libgtest-dev:/usr/include/gtest/gtest.h \
         libncurses-dev:/usr/include/ncursesw/curses.h \
         tmux:/usr/bin/tmux locales:/usr/share/i18n/locales/de_DE \
         libcairo2-dev:/usr/include/cairo/cairo.h libcsv-dev:/usr/include/csv.h \
         nlohmann-json3-dev:/usr/include/nlohmann/json.hpp python3:/usr/bin/python3 \
         fonts-dejavu-core:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

.PHONY: run test build deps clean bench pictures

# $(call install_missing,PACKAGE:FILE ...): installs the packages whose file is
# absent (FILE may be a pattern), or prints the apt-get line when not root.
define install_missing
missing=""; \
for pair in $(1); do \
  pkg=$${pair%%:*}; file=$${pair#*:}; \
  set -- $$file; [ -e "$$1" ] || missing="$$missing $$pkg"; \
done; \
if [ -n "$$missing" ]; then \
  if [ "$$(id -u)" = 0 ]; then \
    echo "Installing:$$missing"; \
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
  else \
    echo "Missing tools. Install them with:"; \
    echo "  sudo apt-get install -y$$missing"; \
    exit 1; \
  fi; \
fi
endef

deps:
	@$(call install_missing,$(NEEDS))

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# On a terminal: the interactive program with drive C on the examples and the
# printer to a file. Without one: the examples' reports on standard output.
run: build
	@if [ -t 0 ] && [ -t 1 ]; then \
	  echo "Drive C is examples/drive_c; reports go to $(BUILD)/lpt1.txt"; \
	  sleep 1; \
	  $(BUILD)/vescontour --drive C=examples/drive_c --printer $(BUILD)/lpt1.txt; \
	else \
	  $(BUILD)/vescontour report examples/drive_c/*/*.LYR; \
	fi

# The README's pictures: one example sounding, and the section of the example line.
pictures: build
	$(BUILD)/vescontour_pictures plot examples/drive_c/LINE4/L4S05.LYR doc/plot-l4s05.svg
	$(BUILD)/vescontour_pictures section examples/line4.csv doc/section-line4.svg

# Speed of the batch road for a short, a long and a very long sounding, and
# the peak memory of report on endless and very large inputs.
bench: deps
	@$(call install_missing,libbenchmark-dev:/usr/include/benchmark/benchmark.h time:/usr/bin/time)
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVESCONTOUR_BENCH=ON -DVESCONTOUR_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target bench_report vescontour
	build-bench/bench/bench_report
	bench/peak_memory.sh build-bench/vescontour

clean:
	rm -rf $(BUILD) build-bench

# ---- Hardening: fuzzing, sanitizers, valgrind ----

FUZZ_SECONDS ?= 60
BUILD_FUZZ ?= build-fuzz
BUILD_ASAN ?= build-asan


.PHONY: fuzz sanitize valgrind clang-deps valgrind-deps

# clang, its sanitizer and libFuzzer runtimes (a package named after clang's
# major version), and the symbolizer for readable stacks.
clang-deps:
	@$(call install_missing,clang:/usr/bin/clang++ llvm:/usr/bin/llvm-symbolizer)
	@v=$$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1); \
	$(call install_missing,libclang-rt-$$v-dev:/usr/lib/llvm-$$v/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a)

valgrind-deps:
	@$(call install_missing,valgrind:/usr/bin/valgrind)

fuzz: deps clang-deps
	BUILD_FUZZ=$(BUILD_FUZZ) JOBS=$(JOBS) fuzz/run.sh $(FUZZ_SECONDS)

sanitize: deps clang-deps
	BUILD_ASAN=$(BUILD_ASAN) JOBS=$(JOBS) .ci/sanitize

valgrind: deps valgrind-deps
	BUILD=$(BUILD) JOBS=$(JOBS) .ci/valgrind
