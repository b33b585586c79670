#!/usr/bin/env bash
# Builds the viewer and the model generator with the bench preset and runs the soak:
#   bench/soak/soak.sh [--minutes N] [--interval SECONDS] [--out FILE.json]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target md2view write_generated_model font_tga sample_assets >/dev/null
exec python3 -B bench/soak/soak.py --build build/bench "$@"
