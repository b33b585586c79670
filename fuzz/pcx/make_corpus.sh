#!/usr/bin/env bash
# Writes the seed corpus of fuzz_pcx into fuzz/corpus/pcx: the PCX skin fixtures, and a few
# shapes of our own that the fixtures lack (1 x 1 of each kind, scan lines padded past the
# width, a run that crosses into the next line). The files are committed; run this again
# only to change them.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=fuzz/corpus/pcx
mkdir -p "$out"
cp tests/tga/skins/*.pcx "$out/"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]

def header(width, height, planes, encoding=1, line=None):
    h = bytearray(128)
    h[0:4] = bytes([0x0A, 5, encoding, 8])
    struct.pack_into("<4H", h, 4, 0, 0, width - 1, height - 1)
    h[65] = planes
    struct.pack_into("<H", h, 66, line or width)
    return bytes(h)

palette = b"\x0c" + bytes(v for i in range(256) for v in (i, 255 - i, i // 2))
files = {
    "one_mapped.pcx": header(1, 1, 1) + b"\xc1\xd0" + palette,
    "one_rgb.pcx": header(1, 1, 3) + b"\x10\x20\xc1\xf0",
    "padded_lines.pcx": header(3, 2, 1, line=4) + b"\x01\x02\x03\x00\x04\x05\x06\x00" + palette,
    "run_across_lines.pcx": header(2, 2, 3) + b"\xcc\x42",
}
for name, data in files.items():
    open(f"{out}/{name}", "wb").write(data)
PY
