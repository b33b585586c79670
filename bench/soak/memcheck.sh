#!/usr/bin/env bash
# Builds the Linux viewer (linux preset, with debug information) and runs it under valgrind's
# memcheck for 100 and for 200 frames, comparing the two:
#   bench/soak/memcheck.sh [--frames N ...] [--out FOLDER]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset linux >/dev/null
cmake --build --preset linux --target md2view font_tga sample_assets >/dev/null
exec python3 -B bench/soak/memcheck.py --build build/linux "$@"
