#!/bin/sh
# Builds the resampler natively (Release) and prints its speed next to the floor and OpenCV.
# Needs Debian's libopencv-dev. An argument runs only the cases of that name (A, D, M) or filter.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${RESAMPLE_BENCH_BUILD:-$here/../build-native-bench}
if ! pkg-config --exists opencv4 2>/dev/null; then
    apt-get install -y libopencv-dev >/dev/null
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target resample_bench -j"$(nproc)" >/dev/null
exec "$build/resample_bench" "$@"
