#!/usr/bin/env bash
# The instruction budget: runs tarn-budget under callgrind and turns its sections into instructions per
# call, which do not drift with the machine's load. Fails when a figure passes its goal.
#
#   bash bench/callgrind-budget.sh path/to/tarn-budget [out-dir]   (a temporary folder by default)
#
# Each section holds 1000 steady calls (one call before them is left out). Bulk copies are left out of the
# two data paths: callgrind counts a rep movsb copy byte by byte, so only their fixed costs and loops are
# budgeted.
set -euo pipefail

driver=${1:?usage: callgrind-budget.sh path/to/tarn-budget [out-dir]}
if [[ $# -ge 2 ]]; then
    out=$(mkdir -p "$2" && cd "$2" && pwd)
else
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
fi
rm -f "$out"/callgrind.out*

if ! valgrind --tool=callgrind --collect-atstart=no --compress-strings=no --compress-pos=no \
        --callgrind-out-file="$out/callgrind.out" "$driver" >"$out/valgrind.log" 2>&1; then
    cat "$out/valgrind.log" >&2
    echo "callgrind-budget: the driver failed under callgrind" >&2
    exit 1
fi

# Instructions of a section: "all" of them, or those "outside" memcpy and memmove.
count() {
    local file
    file=$(grep -l -x -F "desc: Trigger: Client Request: $1" "$out"/callgrind.out.*) ||
        { echo "callgrind-budget: no section '$1'" >&2; exit 1; }
    awk -v which="$2" '
        /^fn=/ { copy = ($0 ~ /mem(cpy|move)/); next }
        /^calls=/ { inclusive = 1; next }
        /^[0-9]+ [0-9]+$/ {
            if (inclusive) { inclusive = 0; next }   # a callee'\''s cost, counted under the callee
            if (which == "all" || !copy) sum += $2
        }
        END { printf "%d\n", sum }' "$file"
}

calls=1000
points=1000   # updateLine/1100 less updateLine/100

frame=$(count "Compass::frameStarted" all)
notify=$(count "ScreenCoordObject::_notifyCurrentCamera" all)
stream=$(( $(count "StartStream+AddNewStream" outside) - $(count "StartStream" outside) ))
line=$(( $(count "updateLine/1100" outside) - $(count "updateLine/100" outside) ))

failed=0
report() {   # name, instructions, divisor, goal
    awk -v name="$1" -v n="$2" -v d="$3" -v goal="$4" 'BEGIN {
        v = n / d
        printf "%-52s %10.1f  goal %5d  %s\n", name, v, goal, (v <= goal ? "met" : "OVER BUDGET")
        exit (v <= goal ? 0 : 1) }' || failed=1
}
echo "instructions per call, steady state (callgrind, $calls calls):"
report "Compass::frameStarted" "$frame" "$calls" 450
report "ScreenCoordObject::_notifyCurrentCamera" "$notify" "$calls" 400
report "QuickStreamOperation::AddNewStream, beyond its copy" "$stream" "$calls" 100
report "Line3D::updateLine, per point, beyond copies" "$line" "$((calls * points))" 8
exit $failed
