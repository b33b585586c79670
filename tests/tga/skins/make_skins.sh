#!/usr/bin/env bash
# Writes the skin fixtures of tests/tga/skins with ImageMagick: the picture of the TGA fixtures
# (COLOUR of ../colour_picture.py) as PNG, and from that PNG the PCX files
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
#   progressive.jpg       the same, progressive: Huffman tables between its many scans
#   plasma.png            a 48 x 32 plasma of 256 colours, so that the palette indices reach
#                         0xC0 and up, which run-length PCX must store as runs of one
#   plasma8_rle.pcx plasma24_rle.pcx   from plasma.png, 256 colours and 24-bit
#   plasma420.jpg         from plasma.png, chroma at half resolution each way (close, not exact)
set -euo pipefail
cd "$(dirname "$0")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 ../colour_picture.py "$work"

# PNG files without the time they were written, so that running this again changes nothing.
png="-define png:exclude-chunks=date,time"
convert "$work/colour.pam" -depth 8 $png png32:colour.png
convert "$work/colour.pam" -depth 16 $png png64:colour16.png
convert "$work/colour.ppm" -depth 8 $png png24:opaque.png

convert opaque.png -type palette pcx:map8_rle.pcx
convert opaque.png -type palette -compress None pcx:map8.pcx
convert opaque.png -type truecolor pcx:rgb24_rle.pcx
convert opaque.png -type truecolor -compress None pcx:rgb24.pcx

convert opaque.png -type truecolor bmp3:rgb24.bmp
convert opaque.png -type palette -compress None bmp3:map8.bmp
convert opaque.png -type palette bmp3:map8_rle.bmp
convert colour.png -type truecoloralpha bmp:rgba32.bmp

convert -seed 7 -size 48x32 plasma:fractal -colors 256 -depth 8 $png png24:plasma.png
convert plasma.png -type palette pcx:plasma8_rle.pcx
convert plasma.png -type truecolor pcx:plasma24_rle.pcx

convert opaque.png -quality 100 -sampling-factor 1x1 jpg:opaque.jpg
convert opaque.png -quality 100 -sampling-factor 1x1 -interlace Plane jpg:progressive.jpg
convert plasma.png -quality 95 -sampling-factor 2x2,1x1,1x1 jpg:plasma420.jpg
