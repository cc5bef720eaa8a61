#!/usr/bin/env bash
# ./workflow on machines of each kind, with apt-get, sudo, dpkg-query, id and cmake replaced by stubs that
# write down how they were called:
#
#   bash workflow-test.sh PATH-OF-workflow
set -euo pipefail
workflow=${1:?usage: workflow-test.sh PATH-OF-workflow}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin=$scratch/bin
mkdir "$bin"
for tool in bash env dirname grep sed; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
stub() {  # name, body
    printf '#!%s\n%s\n' "$(command -v bash)" "$2" > "$bin/$1"
    chmod +x "$bin/$1"
}
stub dpkg-query 'for p in $MISSING; do [[ ${!#} == "$p" ]] && exit 1; done; printf installed'
stub id 'echo "$FAKE_UID"'
stub apt-get 'echo "apt-get $* [${DEBIAN_FRONTEND:-}]" >> "$CALLS"'
stub cmake 'echo "cmake $*" >> "$CALLS"'
stub sudo 'echo "sudo" >> "$CALLS"; exec "$@"'

failures=0
# name | uid | sudo there | missing | arguments | status | calls, joined by ';' | a line it prints (none: stderr empty)
while IFS='|' read -r name uid with_sudo missing args status calls printed; do
    [[ -z $name || $name == \#* ]] && continue
    [[ $with_sudo == yes ]] || mv "$bin/sudo" "$bin/sudo.off"
    : > "$scratch/calls"
    got_status=0
    # shellcheck disable=SC2086
    env -i PATH="$bin" FAKE_UID="$uid" MISSING="$missing" CALLS="$scratch/calls" \
        bash "$workflow" $args > "$scratch/out" 2> "$scratch/err" || got_status=$?
    [[ $with_sudo == yes ]] || mv "$bin/sudo.off" "$bin/sudo"
    got_calls=$(paste -sd ';' "$scratch/calls")
    if [[ -z $printed ]]; then said=$([[ ! -s $scratch/err ]] && echo yes || echo no)
    else said=$(grep -qxF -- "$printed" "$scratch/out" "$scratch/err" && echo yes || echo no); fi
    if [[ $got_status != "$status" || $got_calls != "$calls" || $said != yes ]]; then
        echo "FAILED: $name: status $got_status (wanted $status), calls '$got_calls' (wanted '$calls')"
        cat "$scratch/err"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
done << 'CASES'
all there: nothing asked, the workflow runs|1000|no||demo|0|cmake --workflow --preset demo|
root: apt-get installs just what is missing|0|no|libpng-dev|demo|0|apt-get update -q [noninteractive];apt-get install -y -q --no-install-recommends libpng-dev [noninteractive];cmake --workflow --preset demo|
not root: sudo apt-get|1000|yes|xvfb xdotool|test|0|sudo;apt-get update -q [noninteractive];sudo;apt-get install -y -q --no-install-recommends xvfb xdotool [noninteractive];cmake --workflow --preset test|
neither: stops before building, with the command|1000|no|libgtest-dev xvfb|test|1||  apt-get update && apt-get install -y --no-install-recommends libgtest-dev xvfb
a package two workflows share is asked for once|0|no|libpng-dev|--install demo bench|0|apt-get update -q [noninteractive];apt-get install -y -q --no-install-recommends libpng-dev [noninteractive]|
an unknown workflow installs nothing|0|no|libpng-dev|demos|2||workflow: no workflow 'demos' in cmake/packages.txt
static has no preset of its own|0|no||static|2||./workflow --install NAME...    only install what the named workflows need (static and fresh-machine too)
--list prints the packages|1000|no|libpng-dev|--list demo|0||cmake ninja-build g++ libpng-dev
CASES
[[ $failures -eq 0 ]] || { echo "$failures case(s) failed"; exit 1; }
