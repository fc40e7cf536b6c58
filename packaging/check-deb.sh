#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks what it holds and depends on.
set -euo pipefail
build=$1 out=$2 metainfo=$3
rm -rf "$out" && mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/zantry_*.deb)
contents=$(dpkg-deb -c "$deb")
fail=0
for path in ./usr/bin/zantry ./usr/share/applications/zantry.desktop \
            ./usr/share/icons/hicolor/scalable/apps/zantry.svg "./usr/share/metainfo/$metainfo"; do
    grep -q " $path\$" <<<"$contents" || { echo "missing from the package: $path"; fail=1; }
done
# The publishing module, where the editor looks for it.
grep -qE " \./usr/lib/([^/]+/)?zantry/zantry-publish\.so\$" <<<"$contents" || { echo "missing from the package: zantry-publish.so"; fail=1; }
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for package in libcurl4 libqt6keychain1 libqscintilla2-qt6 libqt6widgets6 libqt6svg6 qt6-qpa-plugins fonts-arphic-uming fonts-arphic-ukai fonts-wqy-microhei; do
    grep -q "$package" <<<"$depends" || { echo "not a dependency: $package"; fail=1; }
done
info=$(dpkg-deb --info "$deb")
grep -q '^ Depends: .*libqscintilla2-qt6' <<<"$info" || { echo "dpkg-deb --info shows no Depends"; fail=1; }
exit $fail
