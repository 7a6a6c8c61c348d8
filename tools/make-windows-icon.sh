#!/bin/sh
# Makes win32/vesparo.ico from qt/icons/vesparo.svg, so that both programs carry one picture: the
# sizes Windows asks for (16, 20, 24 and 32 px for lists, title bars and the taskbar at 100 to
# 200 %, 48 and 64 for Explorer's icon views, 256 for its large ones), each drawn from the SVG at
# its own size. The frames up to 64 px are uncompressed bitmaps, as every Windows reads them; the
# 256 px one is PNG, as Windows Vista and later read that size, a tenth of the bitmap's bytes.
# Needs rsvg-convert (librsvg2-bin), ImageMagick and Python 3. Run it after changing the SVG, and
# commit the icon it makes.
set -eu
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes="16 20 24 32 48 64 256"
for size in $sizes; do
    rsvg-convert -w "$size" -h "$size" qt/icons/vesparo.svg -o "$work/$size.png"
done
# ImageMagick's own convert by its full name: it writes each frame as a 32-bit bitmap with its mask.
/usr/bin/convert-im6.q16 $(for size in $sizes; do [ "$size" -eq 256 ] || printf '%s ' "$work/$size.png"; done) \
    "$work/bitmaps.ico"
python3 - "$work/bitmaps.ico" "$work/256.png" win32/vesparo.ico <<'PYTHON'
import struct, sys
bitmaps = open(sys.argv[1], "rb").read()
png = open(sys.argv[2], "rb").read()
count = struct.unpack_from("<HHH", bitmaps)[2]
frames = []
for i in range(count):
    width, height, colours, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", bitmaps, 6 + 16 * i)
    frames.append(((width, height, colours, planes, bits), bitmaps[offset:offset + size]))
frames.append(((0, 0, 0, 1, 32), png))   # 0 stands for 256 in the directory
out = bytearray(struct.pack("<HHH", 0, 1, len(frames)))
offset = 6 + 16 * len(frames)
for (width, height, colours, planes, bits), data in frames:
    out += struct.pack("<BBBBHHII", width, height, colours, 0, planes, bits, len(data), offset)
    offset += len(data)
for _, data in frames:
    out += data
open(sys.argv[3], "wb").write(out)
PYTHON
