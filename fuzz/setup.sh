#!/usr/bin/env bash
# Installs what the native fuzz build needs: Debian's clang and libFuzzer and the tools to build
# the format libraries from their Debian sources (fuzz/build.sh builds them all, with the
# sanitizers). Idempotent; not part of ./test.sh.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  clang libclang-rt-14-dev llvm cmake ninja-build make dpkg-dev patch python3
)
# deb-src entries for apt-get source come from the project's own package script.
"$(dirname "$0")/../scripts/packages.sh"
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
