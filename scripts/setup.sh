#!/usr/bin/env bash
# Sets up what the build needs on a Debian machine: packages, source entries and the cached
# dependency build. Prints the dependency prefix on its last line. Idempotent: a second run
# installs and builds nothing.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

# The cache key covers everything that decides what the dependency build produces.
recipe_hash=$(cd "$ROOT" && find deps cmake/mingw-w64-x86_64.cmake -type f -print0 | LC_ALL=C sort -z |
  xargs -0 sha256sum | sha256sum | cut -c1-16)
cache_root=${PELMORA_DEPS_CACHE:-$HOME/.cache/pelmora-deps}
prefix=$cache_root/$recipe_hash
mkdir -p "$cache_root"
# Several checkouts may set up at once: one builds, the others wait for it.
exec 9>"$cache_root/.lock"
flock 9
"$ROOT/scripts/packages.sh"
if [ ! -f "$prefix/.complete" ]; then
  echo "setup: building the dependencies into $prefix" >&2
  t0=$SECONDS
  "$ROOT/deps/build.sh" "$prefix"
  touch "$prefix/.complete"
  rm -rf "$prefix.work"
  echo "setup: dependencies built in $((SECONDS - t0)) s" >&2
fi
flock -u 9
echo "$prefix"
