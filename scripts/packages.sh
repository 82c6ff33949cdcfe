#!/usr/bin/env bash
# Installs the Debian packages the build, the viewer and the tests need, and enables source
# entries for `apt-get source`, derived from the machine's own apt sources. Idempotent.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  cmake ninja-build nasm dpkg-dev patch xz-utils pkg-config
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev mingw-w64-tools mingw-w64-x86-64-dev
  googletest wine wine64 xvfb xauth x11-utils imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Source entries: one deb-src twin for every enabled binary entry of this release.
enable_deb_src() {
  local codename out tmp
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  out=/etc/apt/sources.list.d/pelmora-deb-src.sources
  tmp=$(mktemp)
  {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      [ "$f" = "$out" ] && continue
      # deb822 stanzas are separated by blank lines; keep those of type deb for this release.
      awk -v codename="$codename" '
        BEGIN { RS=""; ORS="\n\n" }
        $0 ~ /(^|\n)Types:[^\n]*deb/ && $0 ~ ("(^|\n)Suites:[^\n]*" codename) && $0 !~ /(^|\n)Enabled:[ ]*no/ {
          n = split($0, lines, "\n"); s = ""
          for (i = 1; i <= n; i++) {
            if (lines[i] ~ /^#/) continue
            if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
            s = s lines[i] "\n"
          }
          printf "%s\n", s
        }' "$f"
    done
    if [ -f /etc/apt/sources.list ]; then
      grep -E '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list | grep -w "$codename[^ ]*" |
        while read -r _ rest; do
          # Turn the one-line form into a stanza so a single file holds everything.
          set -- $rest
          local opts="" uri suite
          if [[ "$1" == \[* ]]; then
            while [[ "$1" != *\] ]]; do shift; done; shift
          fi
          uri=$1; suite=$2; shift 2
          printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n\n' "$uri" "$suite" "$*"
        done
    fi
  } > "$tmp"
  if [ ! -s "$tmp" ]; then
    echo "setup: found no apt source entry for '$codename' to derive source entries from" >&2
    rm -f "$tmp"; return 1
  fi
  if ! cmp -s "$tmp" "$out" 2>/dev/null; then
    $SUDO install -m 0644 "$tmp" "$out"
    NEED_UPDATE=1
  fi
  rm -f "$tmp"
}

NEED_UPDATE=0
enable_deb_src
if [ ${#missing[@]} -gt 0 ] || [ "$NEED_UPDATE" = 1 ] || [ ! -d /var/lib/apt/lists ] ||
   ! ls /var/lib/apt/lists/*Sources* >/dev/null 2>&1; then
  echo "setup: apt-get update" >&2
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
