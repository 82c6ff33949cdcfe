#!/usr/bin/env bash
# Fuzzes the loader of one format for a given time, from its seeds and what earlier runs kept.
#   fuzz/run.sh FORMAT SECONDS      FORMAT: a folder of build-fuzz/seeds (psd, tiff, pnm, ...)
# Crashes, hangs (over 5 s) and out-of-memory inputs land in build-fuzz/findings/FORMAT, the
# growing corpus in build-fuzz/corpus/FORMAT, the log in build-fuzz/logs/FORMAT-TIME.log; the run
# keeps going after a finding. Inputs stay below 200 KB. fuzz/dict/FORMAT.dict, if there is one,
# is the run's dictionary. One process per run: start at most as many runs at once as the machine
# has cores to spare.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
W=${FUZZ_WORK:-$(cd "$HERE/.." && pwd)/build-fuzz}
FORMAT=$1 SECONDS_TO_RUN=$2
FUZZER=$W/build/load_fuzzer
[ -x "$FUZZER" ] || { echo "run fuzz/build.sh first" >&2; exit 1; }
[ -d "$W/seeds/$FORMAT" ] || { echo "no seeds for $FORMAT: run fuzz/seeds.sh" >&2; exit 1; }

# Formats found by name only need the extension the viewer would see.
case $FORMAT in
  pnm) ext=pbm ;; jpeg) ext=jpg ;; tiff) ext=tif ;; pict) ext=pct ;; raw) ext=dng ;;
  *) ext=$FORMAT ;;
esac
corpus=$W/corpus/$FORMAT findings=$W/findings/$FORMAT
mkdir -p "$corpus" "$findings" "$W/logs"
log=$W/logs/$FORMAT-$(date +%Y%m%d-%H%M%S).log
# The format's markers, tags and magic numbers, when it has a dictionary.
dict=()
if [ -f "$HERE/dict/$FORMAT.dict" ]; then dict=(-dict="$HERE/dict/$FORMAT.dict"); fi
echo "fuzz: $FORMAT for $SECONDS_TO_RUN s, log $log" >&2
# A copy, so a rebuild during the run does not swap the program under its child processes.
mkdir -p "$W/bin"; bin=$W/bin/load_fuzzer-$FORMAT; cp "$FUZZER" "$bin"
cd "$findings"
PELMORA_FUZZ_EXT=$ext ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  "$bin" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -max_total_time="$SECONDS_TO_RUN" -timeout=5 -rss_limit_mb=3072 -malloc_limit_mb=2048 \
  -max_len=200000 -artifact_prefix="$findings/" -print_final_stats=1 "${dict[@]}" \
  "$corpus" "$W/seeds/$FORMAT" >"$log" 2>&1 || true
# The last status line carries the executions and their rate.
grep -E '^#[0-9]+' "$log" | tail -n 1 || true
echo "findings: $(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)"
