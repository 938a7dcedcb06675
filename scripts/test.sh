#!/usr/bin/env bash
# Installs what is missing, checks the format of every C++ file, then builds and runs every test
# once: those of the untrusted-input code under AddressSanitizer and UndefinedBehaviorSanitizer
# (the sanitize preset; its folders are listed in cmake/OrvaneBuild.cmake), all others in the
# optimised build (warnings as errors in both).
#
# The optimised build compiles in the background, at a lower priority, while the sanitizer build
# and its tests run: those tests are the longest part of the run and leave a core idle while the
# detection tests run one at a time (and the build at every link), and the background build
# fills those gaps.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
start=$SECONDS

say() { echo "== $* ($((SECONDS - start)) s)"; }

# Format first: it takes seconds, and a badly formatted file fails the run before any build.
say "format"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run -Werror
else
    find . -path ./build -prune -o -path ./build-sanitize -prune -o \
        \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 -r clang-format --dry-run -Werror
fi

mkdir -p build
default_log=build/test-build.log
# A session of its own, so that a failed or interrupted run stops the whole background build.
setsid bash -c "cmake --preset default -DORVANE_SKIP_SANITIZED_TESTS=ON >/dev/null &&
                nice -n 10 cmake --build --preset default -j $jobs" >"$default_log" 2>&1 &
default_build=$!
trap 'kill -- "-$default_build" 2>/dev/null || true' EXIT

say "sanitize build"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
say "sanitize tests"
ctest --preset sanitize -j "$jobs"

say "default build (waiting for the background build)"
if ! wait "$default_build"; then
    cat "$default_log"
    echo "default build failed"
    exit 1
fi
trap - EXIT
cat "$default_log"
say "default tests"
ctest --preset default -j "$jobs"
say "done"
