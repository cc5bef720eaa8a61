#!/usr/bin/env bash
# Runs every fuzz target for a bounded time on a copy of its committed seed corpus, and fails on any
# crash, leak, time-out or broken invariant. It builds nothing: build first with
#   cmake --workflow --preset fuzz
# Usage: fuzz/run.sh [seconds per target]   (default: $FUZZ_SECONDS, else 30)
# The targets are looked for in $FUZZ_BUILD_DIR (default build/fuzz); the inputs that made a target fail
# are kept in <build dir>/fuzz/artifacts/<target>/, to be replayed with `<target> <file>`.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${FUZZ_BUILD_DIR:-$here/../build/fuzz}/fuzz"
seconds="${1:-${FUZZ_SECONDS:-30}}"
targets=(fuzz-quick-stream fuzz-line3d fuzz-material-instance fuzz-transparency-helper fuzz-compass fuzz-additions)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

failed=()
for target in "${targets[@]}"; do
    binary="$build/$target"
    if [ ! -x "$binary" ]; then
        echo "$target: not built ($binary); run: cmake --workflow --preset fuzz" >&2
        exit 2
    fi
    # The committed corpus stays as it is; new inputs go into the copy.
    mkdir -p "$work/$target"
    cp -R "$here/corpus/$target/." "$work/$target/" 2>/dev/null || true
    artifacts="$build/artifacts/$target"
    mkdir -p "$artifacts"
    log="$work/$target.log"
    if "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$work/$target" >"$log" 2>&1; then
        result=passed
    else
        result=FAILED
        failed+=("$target")
        echo "---- $target: end of its log" >&2
        tail -n 60 "$log" >&2
    fi
    executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    inputs="$(find "$work/$target" -type f | wc -l)"
    echo "$target: $result, ${executions:-?} executions in $seconds s, corpus of $inputs inputs"
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing failed: ${failed[*]} (inputs kept in $build/artifacts)" >&2
    exit 1
fi
