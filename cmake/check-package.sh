#!/usr/bin/env bash
# Checks the installable package for real: configures and builds the project, installs it into a scratch
# prefix, checks what landed there, then builds and runs tests/consumer against that prefix alone.
#
#   bash cmake/check-package.sh [work-dir]     (a temporary folder, removed afterwards, by default)
set -euo pipefail

src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ $# -ge 1 ]]; then
    work=$(mkdir -p "$1" && cd "$1" && pwd)
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
build=$work/build
prefix=$work/prefix
rm -rf "$build" "$prefix" "$work/consumer" "$work/consumer-major" "$work/first-scene"

fail() { echo "check-package: $*" >&2; exit 1; }

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DTARN_BUILD_TESTS=OFF -DTARN_BUILD_DEMO=OFF -DTARN_BUILD_BENCH=OFF -DTARN_WARNINGS_AS_ERRORS=ON
cmake --build "$build"
cmake --install "$build"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
major=${version%%.*}
[[ -n $version ]] || fail "no project version in $build/CMakeCache.txt"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")

# Headers of every library, the generated export headers among them.
for header in Tarn/Tarn.h Tarn/Root.h Tarn/EngineExport.h TarnExtension/Export.h textbillboard/Export.h \
              meshwriter/Export.h primitives/Export.h; do
    [[ -f $prefix/include/$header ]] || fail "missing header include/$header"
done
for cls in MaterialInstance SubEntityMaterialInstance EntityMaterialInstance MaterialTransparencyHelper \
           QuickStreamOperation Line3D ScreenCoordObject Compass ScreenAnchor AnchoredCompass \
           AnchoredScreenCoordObject CompassPicker CameraNavigator EntityFader; do
    if [[ -f $src/extension/include/TarnExtension/$cls.h && ! -f $prefix/include/TarnExtension/$cls.h ]]; then
        fail "missing header include/TarnExtension/$cls.h"
    fi
done

# Each library as a versioned file, its SONAME link and its development link; RUNPATH $ORIGIN only.
for lib in TarnEngine TarnExtension TarnTextBillboard TarnMeshWriter TarnPrimitives; do
    base=$prefix/$libdir/lib$lib.so
    [[ -f $base.$version && ! -L $base.$version ]] || fail "missing lib$lib.so.$version"
    [[ $(readlink "$base.$major") == "lib$lib.so.$version" ]] || fail "lib$lib.so.$major is not a link to it"
    [[ $(readlink "$base") == "lib$lib.so.$major" ]] || fail "lib$lib.so is not a link to lib$lib.so.$major"
    soname=$(readelf -d "$base.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [[ $soname == "lib$lib.so.$major" ]] || fail "lib$lib has SONAME '$soname'"
    runpath=$(readelf -d "$base.$version" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    [[ -z $runpath || $runpath == '$ORIGIN' ]] || fail "lib$lib has RUNPATH '$runpath'"
done

package=$prefix/$libdir/cmake/TarnExtension
for file in TarnExtensionConfig.cmake TarnExtensionConfigVersion.cmake TarnEngineTargets.cmake \
            TarnExtensionTargets.cmake; do
    [[ -f $package/$file ]] || fail "missing $libdir/cmake/TarnExtension/$file"
done
if grep -rlF -e "$src" -e "$build" "$package"; then
    fail "the package files above name the source or build tree"
fi

# README shows the first program as it stands in tests/consumer: the first cpp block after its file name.
program=tests/consumer/first_scene.cpp
awk -v name="$program" 'shown && /^```$/ { exit } shown { print } index($0, name) { named = 1 }
                        named && /^```cpp$/ { shown = 1; named = 0 }' "$src/README.md" > "$work/readme-program.cpp"
diff -u "$work/readme-program.cpp" "$src/$program" ||
    fail "README.md does not show $program as it stands (the differences above)"

# The consumer, built against the prefix alone, and run; then README's program, and a look at its picture.
ctest --build-and-test "$src/tests/consumer" "$work/consumer" \
    --build-generator Ninja \
    --build-options -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    --test-command "$work/consumer/tarn-consumer"
mkdir -p "$work/first-scene"
(cd "$work/first-scene" && "$work/consumer/tarn-first-scene") || fail "README's program failed"
"$work/consumer/tarn-picture-check" "$work/first-scene/first-scene.png" ||
    fail "README's program wrote no picture of its scene"
if grep -F -e "$src/engine" -e "$src/include" -e "$src/platform" -e "$build" \
        "$work/consumer/compile_commands.json"; then
    fail "the consumer was compiled against the source or build tree"
fi

# Another major version is not compatible with this one.
if cmake -S "$src/tests/consumer" -B "$work/consumer-major" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
        -DTARN_WANTED_VERSION=$((major + 1)).0 >"$work/consumer-major.log" 2>&1; then
    fail "find_package accepted version $((major + 1)).0 against $version"
fi
grep -q "compatible with requested version" "$work/consumer-major.log" ||
    fail "asking for version $((major + 1)).0 failed for another reason: see $work/consumer-major.log"

echo "check-package: TarnExtension $version installs and is found and run by tests/consumer, README's program too"
