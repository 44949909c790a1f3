# The two commands of the README: `make run` and `make test`. Both set the machine up first.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
BUILD ?= build
CMAKE_FLAGS ?=
# CI builds a fresh clone once and debugs nothing in it: line tables only (-g1) instead of full
# debug information, which keeps file and line in every backtrace and compiles a quarter faster.
# Same optimisation and the same warnings as a developer's build.
ifeq ($(CI),true)
CMAKE_FLAGS += "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
endif

.PHONY: run test setup build format guide-media package

setup:
	@scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -DVELMO_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The guide's videos and pictures are made from the app, not kept in the repository: `make run`
# makes the missing ones first (scripts/run.sh), `make guide-media` makes them all again.
run: build
	@scripts/run.sh $(BUILD)

guide-media: build
	@scripts/guide-media/build.sh $(BUILD)

# The Debian package, with the guide's videos and pictures (made first when missing).
package: build
	@scripts/guide-media/build.sh --missing $(BUILD)
	@cd $(BUILD) && cpack -G DEB

test: build
	@scripts/test.sh $(BUILD)

format: setup
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i
	@cd web && npm run --silent format >/dev/null
