#!/usr/bin/env bash
# Installs what is missing, checks the format of every C++ file, then builds and runs every test
# once: those of the untrusted-input code under AddressSanitizer and UndefinedBehaviorSanitizer
# (the sanitize preset; its folders are listed in cmake/OrvaneBuild.cmake), all others in the
# optimised build (warnings as errors in both).
#
# The sanitizer build compiles in the background, at a lower priority, while the optimised build
# and its tests run: the optimised build alone leaves a core idle at every link and during its
# tests, and the background build fills those gaps.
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

mkdir -p build-sanitize
sanitize_log=build-sanitize/test-build.log
# A session of its own, so that a failed or interrupted run stops the whole background build.
setsid bash -c "cmake --preset sanitize >/dev/null && nice -n 10 cmake --build --preset sanitize -j $jobs" \
    >"$sanitize_log" 2>&1 &
sanitize_build=$!
trap 'kill -- "-$sanitize_build" 2>/dev/null || true' EXIT

say "default build"
cmake --preset default -DORVANE_SKIP_SANITIZED_TESTS=ON >/dev/null
cmake --build --preset default -j "$jobs"
say "default tests"
ctest --preset default -j "$jobs"

say "sanitize build (waiting for the background build)"
if ! wait "$sanitize_build"; then
    cat "$sanitize_log"
    echo "sanitize build failed"
    exit 1
fi
trap - EXIT
cat "$sanitize_log"
say "sanitize tests"
ctest --preset sanitize -j "$jobs"
say "done"
