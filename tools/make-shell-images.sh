#!/usr/bin/env bash
# Draws the shell's own pictures into dist/res: the splash picture (664 x 265, 24-bit bitmap without
# colour table, as the splash window expects) and the window icon. Uses ImageMagick's convert from
# /usr/bin (a stand-in may shadow it on PATH) and the Noto CJK font.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/dist/res"
convert=/usr/bin/convert
mkdir -p "$out"

"$convert" -size 664x265 gradient:'#1d4f91-#0b2447' \
  -fill '#ffffff' -draw 'rectangle 0,0 663,5' -fill '#f2a900' -draw 'rectangle 0,259 663,264' \
  -font Noto-Sans-CJK-SC-Bold -pointsize 40 -fill white -annotate +48+110 'Tessora －Corvanta' \
  -font Noto-Sans-CJK-SC -pointsize 22 -fill '#d8e4f5' -annotate +50+160 '职业资格考试模拟系统' \
  -pointsize 16 -fill '#a9bfdf' -annotate +50+222 '正在启动本地服务，请稍候……' \
  -alpha off -type TrueColor -compress None BMP3:"$out/splash.bmp"

"$convert" -size 64x64 xc:none -fill '#1d4f91' -draw 'roundrectangle 2,2 61,61 12,12' \
  -font Noto-Sans-CJK-SC-Bold -pointsize 40 -fill white -gravity center -annotate +0+0 'T' \
  "$out/quizhost.png"
echo "wrote $out/splash.bmp and $out/quizhost.png"
