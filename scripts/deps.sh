#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need (only what is missing).
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev lld ccache pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-tools-dev qt6-svg-dev
    qt6-webengine-dev qt6-webchannel-dev
    zlib1g-dev libssl-dev openssl libsqlite3-dev sqlite3 libpq-dev postgresql
    libcurl4-openssl-dev lua5.4 liblua5.4-dev
    libxlsxwriter-dev libzip-dev libfreexl-dev qtkeychain-qt6-dev libsystemd-dev
    xauth xvfb trayer
    poppler-utils fonts-dejavu-core qt6-image-formats-plugins qt6-translations-l10n
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
