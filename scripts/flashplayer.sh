#!/usr/bin/env bash
# Installs the movie player of the Flash viewer into a build: a pinned release of an open-source
# player from the npm registry, accepted only when the package's checksum is the one pinned here.
#   bash scripts/flashplayer.sh <build folder>     installs into <build folder>/share/flashplayer
# Without npm, or when the download fails, it says so and the viewer shows its placeholder.
set -euo pipefail

version=0.6.0
integrity=sha512-P2X1zDENBoiLt2ZjPcsUzaDxoR7fVF2e1U/bi7hbIAQEjkykxljSoG8AgbywHvlVVzL9Y5tIZMRqDwIm31jgPA==

build=${1:?"Использование: flashplayer.sh <папка сборки>"}
dest=$build/share/flashplayer
if [ -f "$dest/ruffle.js" ] && [ "$(cat "$dest/VERSION" 2>/dev/null)" = "$version" ]; then
    exit 0
fi
if ! command -v npm >/dev/null; then
    echo "Проигрыватель роликов не установлен: нет npm. Ролики Flash будут недоступны." >&2
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && npm pack --silent "@ruffle-rs/ruffle@$version" >/dev/null); then
    echo "Проигрыватель роликов не загружен. Ролики Flash будут недоступны." >&2
    exit 0
fi
tarball=$work/ruffle-rs-ruffle-$version.tgz
actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
if [ "$actual" != "$integrity" ]; then
    echo "Проигрыватель роликов отвергнут: контрольная сумма пакета не совпадает." >&2
    exit 1
fi
mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
rm -rf "$dest"
mkdir -p "$dest"
cp "$work"/unpacked/package/ruffle.js "$work"/unpacked/package/core.ruffle.*.js \
    "$work"/unpacked/package/*.wasm "$work"/unpacked/package/LICENSE_* "$dest"/
echo "$version" >"$dest/VERSION"
echo "Проигрыватель роликов $version установлен: $dest"
