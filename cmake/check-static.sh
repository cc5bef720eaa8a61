#!/usr/bin/env bash
# Static checks of the project's sources: the tree follows .clang-format, and clang-tidy (.clang-tidy)
# reports nothing. Needs configured build folders for their compile commands:
#
#   bash cmake/check-static.sh BUILD [FUZZ_BUILD] [BENCH_BUILD]
#
# BUILD covers the engine, the platform libraries, the extension, the programs and the tests; the
# fuzz and bench folders add only their own sources.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$src"

echo "check-static: clang-format"
git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format --dry-run --Werror

tidy() {  # build folder, regex of the files to check
    [[ -f $1/compile_commands.json ]] || { echo "check-static: no compile_commands.json in $1" >&2; exit 1; }
    echo "check-static: clang-tidy on $2 from $1"
    run-clang-tidy-14 -quiet -p "$1" -j "$(nproc)" "$2" > "$1/clang-tidy.log" 2>&1 ||
        { grep -E "(warning|error):" "$1/clang-tidy.log" | sort -u >&2; echo "check-static: clang-tidy reports" >&2; exit 1; }
}
tidy "${1:?usage: check-static.sh BUILD [FUZZ_BUILD] [BENCH_BUILD]}" "^$src/(engine|platform|extension|apps|tests)/"
[[ $# -ge 2 ]] && tidy "$2" "^$src/fuzz/"
[[ $# -ge 3 ]] && tidy "$3" "^$src/bench/"
echo "check-static: clean"
