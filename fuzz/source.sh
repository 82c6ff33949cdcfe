# Sourced by fuzz/build.sh and fuzz/seeds.sh.
# debian_source PACKAGE BASE: Debian's source of PACKAGE, its patches applied, in
# BASE/PACKAGE-pristine (made once; prints the folder). Like deps/build.sh, the newest version
# whose files the archive still has; a source whose Debian files are gone is used from its orig
# tarball.
debian_source() {
  local pkg=$1 dir=$2/$1-pristine dl=$2/dl/$1 v
  if [ ! -f "$dir/.extracted" ]; then
    rm -rf "$dir" "$dl"; mkdir -p "$dl"
    for v in $(apt-cache showsrc "$pkg" | awk '/^Version:/ {print $2}' | sort -ruV) ""; do
      (cd "$dl" && apt-get source --download-only -qq "$pkg${v:+=$v}" >/dev/null 2>&1) && break
    done
    if ! dpkg-source --no-check -x "$(ls "$dl"/*.dsc 2>/dev/null | head -n 1)" "$dir" \
         >/dev/null 2>&1; then
      rm -rf "$dir"; mkdir -p "$dir"
      tar -xf "$(ls "$dl"/*.orig.tar.* | grep -v '\.asc$' | head -n 1)" -C "$dir" \
        --strip-components=1
    fi
    touch "$dir/.extracted"
  fi
  echo "$dir"
}
