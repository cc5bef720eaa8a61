#!/usr/bin/env bash
# README's table of each workflow's Debian packages shows cmake/packages.txt line for line.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
listed=$(sed -nE 's/^([a-z-]+): *(.*)$/| `\1` | \2 |/p' "$src/cmake/packages.txt")
shown=$(awk '/^\| workflow \| Debian packages \|$/ {on = 1; next} on && !/^\|/ {exit} on && !/^\|---/ {print}' "$src/README.md")
if [[ $listed != "$shown" ]]; then
    echo "README's package table differs from cmake/packages.txt:" >&2
    diff <(echo "$shown") <(echo "$listed") >&2 || true
    exit 1
fi
echo "README shows the packages of $(echo "$listed" | wc -l) workflows as cmake/packages.txt lists them"
