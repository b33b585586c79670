#!/usr/bin/env bash
# Writes the skin fixtures of tests/tga/skins with ImageMagick: the picture of the TGA fixtures
# (../fixtures/make_fixtures.sh holds its table, COLOUR) as PNG, and from that PNG the PCX files
# ImageMagick writes (256 colours and 24-bit, each run-length encoded and plain), BMP files and
# a JPEG. The files are committed, as the TGA fixtures are, so that the decoders' tests do not
# change with ImageMagick's writers; run this again only to change them. They also seed the
# fuzz targets of skin decoding and PCX.
#   colour.png            COLOUR with its alpha (8 bits a channel)
#   colour16.png          COLOUR with its alpha at 16 bits a channel (stb_image gives 8)
#   opaque.png            COLOUR without its alpha: the source of every file below
#   map8_rle.pcx map8.pcx         256 colours, the palette at the end
#   rgb24_rle.pcx rgb24.pcx       24-bit colour in three planes
#   rgb24.bmp map8.bmp rgba32.bmp BMP of 24 bits, 8 bits with a palette, 32 bits with alpha
#   map8_rle.bmp          a run-length BMP, which ImageMagick writes for 8 bits unless told
#                         otherwise: stb_image does not read it, and it is refused
#   opaque.jpg            JPEG at quality 100 without chroma subsampling (close, not exact)
#   plasma.png            a 48 x 32 plasma of 256 colours, so that the palette indices reach
#                         0xC0 and up, which run-length PCX must store as runs of one
#   plasma8_rle.pcx plasma24_rle.pcx   from plasma.png, 256 colours and 24-bit
set -euo pipefail
cd "$(dirname "$0")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
COLOUR = [
    "FF0000FF 00FF00F0 0000FFC8 123456A0 FEDCBA78 808080FF 0A141E50",
    "3C78B4FF 3C78B4FF 3C78B4FF 3C78B4FF 3C78B4FF 3C78B4FF 3C78B4FF",
    "C86432FF C86432FF C86432FF 000000FF FFFFFF10 6A0DAD04 33CC6690",
    "102030FF 405060E0 708090D0 A0B0C0B0 D0E0F090 F0E0D070 203040FF",
]
rows = [[bytes.fromhex(p) for p in row.split()] for row in COLOUR]
w, h = len(rows[0]), len(rows)
out = sys.argv[1]
pam = b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h)
open(out + "/colour.pam", "wb").write(pam + b"".join(p for row in rows for p in row))
open(out + "/colour.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) +
                                      b"".join(p[:3] for row in rows for p in row))
PY

convert "$work/colour.pam" -depth 8 png32:colour.png
convert "$work/colour.pam" -depth 16 png64:colour16.png
convert "$work/colour.ppm" -depth 8 png24:opaque.png

convert opaque.png -type palette pcx:map8_rle.pcx
convert opaque.png -type palette -compress None pcx:map8.pcx
convert opaque.png -type truecolor pcx:rgb24_rle.pcx
convert opaque.png -type truecolor -compress None pcx:rgb24.pcx

convert opaque.png -type truecolor bmp3:rgb24.bmp
convert opaque.png -type palette -compress None bmp3:map8.bmp
convert opaque.png -type palette bmp3:map8_rle.bmp
convert colour.png -type truecoloralpha bmp:rgba32.bmp

convert -seed 7 -size 48x32 plasma:fractal -colors 256 -depth 8 png24:plasma.png
convert plasma.png -type palette pcx:plasma8_rle.pcx
convert plasma.png -type truecolor pcx:plasma24_rle.pcx

convert opaque.png -quality 100 -sampling-factor 1x1 jpg:opaque.jpg
