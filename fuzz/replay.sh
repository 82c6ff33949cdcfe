#!/usr/bin/env bash
# Replays every seed and every hostile file alone under the sanitizers, one process per file,
# several at once, and prints each report: the file, the sanitizer's summary line and the top
# frames of its stack. A file still running after 5 s is reported as a hang.
#   fuzz/replay.sh [FILE-OR-FOLDER...]    default: build-fuzz/seeds and tests/data/hostile
# Exits non-zero when any file gave a report; the full output of each is kept in
# build-fuzz/replay/. JOBS (default 4) files run at once.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
W=${FUZZ_WORK:-$ROOT/build-fuzz}
FUZZER=$W/build/load_fuzzer
[ -x "$FUZZER" ] || { echo "run fuzz/build.sh first" >&2; exit 1; }
[ $# -gt 0 ] || set -- "$W/seeds" "$ROOT/tests/data/hostile"
LOGS=$W/replay
rm -rf "$LOGS"; mkdir -p "$LOGS"

# One file: the extension the viewer would see comes from its seed folder (as fuzz/run.sh
# names it), else from its own name. Its log is named after a hash of its path.
replay_one() {
  local file=$1 dir ext log
  dir=$(basename "$(dirname "$file")")
  case $dir in
    pnm) ext=pbm ;; jpeg) ext=jpg ;; tiff) ext=tif ;; pict) ext=pct ;; raw) ext=dng ;;
    *) if [ "$(dirname "$(dirname "$file")")" = "$W/seeds" ]; then ext=$dir; else ext=${file##*.}; fi ;;
  esac
  log=$LOGS/$(echo "$file" | sha1sum | cut -c1-16).log
  echo "$file" > "$log"
  # libFuzzer stops a run after 5 s; the outer limit catches a process that does not stop.
  PELMORA_FUZZ_EXT=$ext ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1 timeout -s KILL 60 "$FUZZER" -timeout=5 \
    -rss_limit_mb=3072 -malloc_limit_mb=2048 "$file" >>"$log" 2>&1 ||
    echo "exit status $?" >>"$log"
}
export -f replay_one
export W LOGS FUZZER

find "$@" -type f ! -name '*.md' ! -name '*.tsv' -print0 | sort -z |
  xargs -0 -r -n 1 -P "${JOBS:-4}" bash -c 'replay_one "$1"' _

# A report: the summary line (a hang killed from outside has none) and the first frames.
reports=0 files=0
for log in "$LOGS"/*.log; do
  files=$((files + 1))
  grep -q '^exit status' "$log" || continue
  reports=$((reports + 1))
  echo "== $(head -n 1 "$log")"
  grep -m 1 '^SUMMARY: ' "$log" || echo "no sanitizer summary: $(tail -n 1 "$log")"
  grep -E '^ +#[0-9]+ ' "$log" | grep -v -E 'in (__sanitizer|__asan|__ubsan|__interceptor|fuzzer::|LLVMFuzzerTestOneInput|main|__libc)' |
    head -n 6
done
echo "replay: $reports report(s) from $files file(s)"
[ "$reports" -eq 0 ]
