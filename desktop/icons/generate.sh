#!/usr/bin/env bash
# Draws the Pellam icon (a folder tab over a rounded square, with a "P" made of
# a stem and a bowl) and writes every size the shell and its packaging use.
# Needs ImageMagick and python3. The outputs are committed; run again only
# when the artwork changes.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 1024 x 1024 master, drawn with shapes only (no font needed).
convert -size 1024x1024 xc:none \
  -fill '#1d4f5c' -draw 'roundrectangle 64,112 960,960 170,170' \
  -fill '#2f7f8f' -draw 'roundrectangle 64,64 520,260 90,90' \
  -fill '#1d4f5c' -draw 'rectangle 64,180 960,300' \
  -fill '#f4efe4' -draw 'roundrectangle 330,330 760,680 170,170' \
  -fill '#f4efe4' -draw 'roundrectangle 330,330 460,860 36,36' \
  -fill '#f4efe4' -draw 'rectangle 330,330 560,680' \
  -fill '#1d4f5c' -draw 'roundrectangle 460,440 640,570 64,64' \
  -fill '#e0a43a' -draw 'circle 735,800 735,735' \
  "$tmp/master.png"

for size in 32 128 512; do
  convert "$tmp/master.png" -filter Lanczos -resize ${size}x${size} "PNG32:$tmp/$size.png"
done
cp "$tmp/32.png" 32x32.png
cp "$tmp/128.png" 128x128.png
cp "$tmp/512.png" icon.png
convert "$tmp/master.png" -define icon:auto-resize=256,128,64,48,32,16 icon.ico
# Raw 32 x 32 RGBA (4096 bytes) compiled into the executable as the window icon.
convert 32x32.png -depth 8 RGBA:32x32.rgba

# icns: a header and one PNG entry per size (ic07 128, ic08 256, ic09 512).
convert "$tmp/master.png" -filter Lanczos -resize 256x256 "PNG32:$tmp/256.png"
python3 - "$tmp" <<'PY'
import struct, sys
tmp = sys.argv[1]
entries = b""
for kind, size in ((b"ic07", 128), (b"ic08", 256), (b"ic09", 512)):
    data = open(f"{tmp}/{size}.png", "rb").read()
    entries += kind + struct.pack(">I", len(data) + 8) + data
open("icon.icns", "wb").write(b"icns" + struct.pack(">I", len(entries) + 8) + entries)
PY
echo "icons written"
