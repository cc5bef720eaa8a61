#!/usr/bin/env bash
# The instruction budget: runs tarn-budget under callgrind and turns its sections into instructions per
# call, which do not drift with the machine's load; the fader's step is held against the setTransparency
# calls it stands for. Fails when a figure passes its goal.
#
#   bash bench/callgrind-budget.sh path/to/tarn-budget [out-dir]   (a temporary folder by default)
#
# Each section holds 1000 steady calls (one call before them is left out); a figure counts what runs inside
# the calls to its function, callees included. The stream's figure counts everything, its copy of one
# position included. Bulk copies are left out of the line's figure: callgrind counts a rep movsb copy
# byte by byte, so only its fixed costs and loops are budgeted (every copy of those sections happens inside
# the function measured).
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

# Instructions spent inside calls to one function in a section (its callees included): "all" of them, or
# those "outside" memcpy and memmove.
count() {
    local file
    file=$(grep -l -x -F "desc: Trigger: Client Request: $1" "$out"/callgrind.out.*) ||
        { echo "callgrind-budget: no section '$1'" >&2; exit 1; }
    awk -v callee="$2" -v which="$3" '
        /^fn=/ { copy = ($0 ~ /mem(cpy|move)/); next }
        /^cfn=/ { target = (index($0, "cfn=" callee "(") == 1); next }
        /^calls=/ { inclusive = 1; next }
        /^[0-9]+ [0-9]+$/ {
            if (inclusive) { inclusive = 0; if (target) sum += $2; next }
            if (copy && which == "outside") copies += $2
        }
        END { if (sum == 0) exit 1; printf "%d\n", sum - copies }' "$file" ||
        { echo "callgrind-budget: no call to $2 in section '$1'" >&2; exit 1; }
}

calls=1000
points=1000   # updateLine/1100 less updateLine/100

frame=$(count "Compass::frameStarted" "Tarn::Compass::frameStarted" all)
notify=$(count "ScreenCoordObject::_notifyCurrentCamera" "Tarn::ScreenCoordObject::_notifyCurrentCamera" all)
anchoredFrame=$(count "AnchoredCompass::frameStarted" "Tarn::AnchoredCompass::frameStarted" all)
sizedFrame=$(count "AnchoredCompass::frameStarted/sized" "Tarn::AnchoredCompass::frameStarted" all)
anchoredNotify=$(count "AnchoredScreenCoordObject::_notifyCurrentCamera" \
    "Tarn::AnchoredScreenCoordObject::_notifyCurrentCamera" all)
navigate=$(count "CameraNavigator::update" "Tarn::CameraNavigator::update" all)
stream=$(count "AddNewStream" "Tarn::QuickStreamOperation::AddNewStream" all)
long=$(count "updateLine/1100" "Tarn::Line3D::updateLine" outside)
short=$(count "updateLine/100" "Tarn::Line3D::updateLine" outside)
line=$((long - short))
fader=$(count "EntityFader::update" "Tarn::EntityFader::update" all)
direct=$(count "EntityMaterialInstance::setTransparency" "Tarn::EntityMaterialInstance::setTransparency" all)
faded=100    # entities in both sections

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
report "AnchoredCompass::frameStarted" "$anchoredFrame" "$calls" 550
report "AnchoredCompass::frameStarted, sized" "$sizedFrame" "$calls" 940
report "AnchoredScreenCoordObject::_notifyCurrentCamera" "$anchoredNotify" "$calls" 500
report "CameraNavigator::update, a frame of a snap" "$navigate" "$calls" 600
report "QuickStreamOperation::AddNewStream, its copy included" "$stream" "$calls" 110
report "Line3D::updateLine, per point, beyond copies" "$line" "$((calls * points))" 8
# Per entity: the fader's step, and the setTransparency it stands for; the goal is their ratio.
awk -v f="$fader" -v d="$direct" -v n="$((calls * faded))" 'BEGIN {
    r = f / d
    printf "%-52s %10.3f  goal %5.1f  %s\n", "EntityFader::update / its setTransparency calls", r, 1.2, (r <= 1.2 ? "met" : "OVER BUDGET")
    printf "  %.1f and %.1f instructions per entity\n", f / n, d / n
    exit (r <= 1.2 ? 0 : 1) }' || failed=1
exit $failed
