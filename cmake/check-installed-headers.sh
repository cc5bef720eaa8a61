#!/usr/bin/env bash
# No installed header names a test hook: failure injection and switches for tests live in the libraries'
# private seams, which are not installed. Prints each offending file and line.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The folders the install rules copy headers from.
dirs=("$src/engine/include" "$src/engine/gl/include" "$src/extension/include" "$src"/platform/*/include)
# "for tests" alone is not a marker: a public class may say that tests use it too.
markers='_failOnCall|_setMakesMaterials|test hook|tests only|only for tests|for tests only|RecordingRenderSystem|gtest|FRIEND_TEST|testing::'
if found=$(grep -rniE --include='*.h' "$markers" "${dirs[@]}"); then
    echo "Installed headers name test hooks:" >&2
    echo "${found//$src\//}" >&2
    exit 1
fi
echo "No test hook in the $(find "${dirs[@]}" -name '*.h' | wc -l) installed headers"
