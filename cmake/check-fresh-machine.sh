#!/usr/bin/env bash
# README's two commands on a fresh machine: makes a minimal Debian root that has only cmake, ninja-build, g++
# and git (mmdebstrap, from this machine's own apt sources), clones the committed tree into it and runs the
# commands of README's first sh block there as root. Fails if a command fails, if the demo wrote no frame or
# if a test was skipped. The root is unmounted and removed whatever happens. Needs root and mmdebstrap.
#
#   bash cmake/check-fresh-machine.sh
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

fail() { echo "check-fresh-machine: $*" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || fail "needs root, for mmdebstrap, chroot and mount"
command -v mmdebstrap > /dev/null || fail "needs mmdebstrap (apt-get install mmdebstrap)"

# The commands exactly as README gives them.
mapfile -t commands < <(awk '/^```sh$/ {on = 1; next} on && /^```$/ {exit} on && NF {print}' "$src/README.md")
[[ ${#commands[@]} -eq 2 ]] || fail "README's first sh block does not hold two commands"

root=$(mktemp -d "${TMPDIR:-/tmp}/tarn-fresh.XXXXXX")
mounts=(proc sys dev dev/pts)
cleanup() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        mountpoint -q "$root/${mounts[i]}" && { umount "$root/${mounts[i]}" || umount -l "$root/${mounts[i]}"; }
    done
    # Never into a file system that is still mounted there.
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# The machine's own mirrors: every enabled sources file.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -s $f ]] && sources+=("$f")
done
[[ ${#sources[@]} -gt 0 ]] || fail "no apt sources on this machine"
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

echo "check-fresh-machine: a minimal $suite root in $root"
mmdebstrap --quiet --variant=apt --include=ca-certificates,cmake,ninja-build,g++,git "$suite" "$root" "${sources[@]}"
git clone --quiet --no-hardlinks "$src" "$root/work/TarnExtension"
for m in "${mounts[@]}"; do
    mount --bind "/$m" "$root/$m"
done

run() {  # command, log file: runs the command in the clone, inside the root, with a clean environment
    local start=$SECONDS status=0
    echo "check-fresh-machine: \$ $1"
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c "cd /work/TarnExtension && $1" 2>&1 | tee "$2" || status=$?
    echo "check-fresh-machine: '$1' took $((SECONDS - start)) s and ended with status $status"
    [[ $status -eq 0 ]] || fail "'$1' failed on the fresh machine"
}

run "${commands[0]}" "$root/demo.log"
folder=$(sed -n 's/^tarn-demo: [0-9]* frames of [0-9]*x[0-9]* into //p' "$root/demo.log")
announced=$(sed -n 's/^tarn-demo: \([0-9]*\) frames of .*/\1/p' "$root/demo.log")
[[ -n $folder ]] || fail "the demo did not say where it writes its frames"
written=$(find "$root$folder" -maxdepth 1 -name '*.png' | wc -l)
[[ $written -gt 0 && $written -eq $announced ]] || fail "the demo announced $announced frames and wrote $written"
echo "check-fresh-machine: the demo wrote $written frames into $folder"

run "${commands[1]}" "$root/test.log"
grep -q '^100% tests passed' "$root/test.log" || fail "the tests did not all pass"
if grep -q 'tests did not run' "$root/test.log"; then
    sed -n '/tests did not run/,$p' "$root/test.log" >&2
    fail "tests were skipped on the fresh machine"
fi
echo "check-fresh-machine: passed"
