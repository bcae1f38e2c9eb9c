#!/usr/bin/env bash
# Draws the window's small button icons into images/ (ImageMagick). Run from the
# repository root; the PNG files are committed, so the build does not need this.
set -euo pipefail
out=images
c() { convert -size 32x32 xc:none "$@"; }

# Refresh: a circular arrow.
c -stroke '#2e7d32' -strokewidth 3.5 -fill none -draw "arc 5,5 27,27 330,240" \
  -stroke none -fill '#2e7d32' -draw "polygon 22,1 30,10 19,12" "$out/update.png"
# Browser back and forward: a filled arrow.
c -fill '#3b5b8c' -draw "polygon 3,16 15,4 15,11 29,11 29,21 15,21 15,28" "$out/Back.png"
c -fill '#3b5b8c' -draw "polygon 29,16 17,4 17,11 3,11 3,21 17,21 17,28" "$out/Forward.png"
# Home: a house.
c -fill '#3b5b8c' -draw "polygon 16,3 30,16 26,16 26,29 6,29 6,16 2,16" \
  -fill white -draw "rectangle 13,19 19,29" "$out/Home.png"
# Address line: a globe.
c -stroke '#3b5b8c' -strokewidth 2.5 -fill none -draw "circle 16,16 16,3" \
  -draw "ellipse 16,16 6,13 0,360" -draw "line 3,16 29,16" -draw "line 5,9 27,9" \
  -draw "line 5,23 27,23" "$out/URL.png"
# Add to the download list: list lines and a plus.
c -stroke '#3b5b8c' -strokewidth 3 -draw "line 2,6 18,6" -draw "line 2,13 18,13" \
  -draw "line 2,20 12,20" -stroke '#2e7d32' -strokewidth 4 -draw "line 23,15 23,31" \
  -draw "line 15,23 31,23" "$out/AddToList.png"
# Search-field actions: an eye (show) and a struck-out eye (hide), dark strokes
# for the light theme and light strokes (_w) for the dark one.
eye() {
  local colour=$1 file=$2 strike=$3
  local args=(-stroke "$colour" -strokewidth 2.5 -fill none
    -draw "bezier 2,16 10,5 22,5 30,16" -draw "bezier 2,16 10,27 22,27 30,16"
    -fill "$colour" -draw "circle 16,16 16,11")
  if [[ $strike == yes ]]; then args+=(-strokewidth 3 -draw "line 5,28 27,4"); fi
  c "${args[@]}" "$out/$file"
}
eye '#303030' Show.png no
eye '#303030' Hide.png yes
eye '#f0f0f0' Show_w.png no
eye '#f0f0f0' Hide_w.png yes
# Steam/local filter: a blue circle with "S" (Steam mods), beside the orange
# "L" (local mods); both halves together for "all mods". Drawn at 64 pixels, so
# that they stay sharp where a large font shows them larger than 16.
badge() {
  convert -size 64x64 xc:none -fill "$1" -draw "circle 31.5,31.5 31.5,2" -fill white \
    -font DejaVu-Sans-Bold -pointsize 44 -gravity center -annotate +0+0 "$2" "$out/$3"
}
badge '#2a6db5' S S.png
convert -size 64x64 xc:none -fill '#2a6db5' -draw "circle 31.5,31.5 31.5,2" \
  \( -size 64x64 xc:none -fill '#e8922c' -draw "circle 31.5,31.5 31.5,2" -crop 32x64+32+0 +repage \) \
  -geometry +32+0 -composite "$out/SL.png"
# A local mod's row: a white "L" on an orange rounded square.
convert -size 64x64 xc:none -fill '#c77d2e' -draw "roundrectangle 2,2 61,61 14,14" -fill white \
  -font DejaVu-Sans-Bold -pointsize 44 -gravity center -annotate +1+0 L "$out/L.png"
# Filter kinds: author (a person), path (a folder), id (a tag), colour (a palette
# of three dots), game version (a "v").
k() { convert -size 32x32 xc:none "$@"; }
k -fill '#3b5b8c' -draw "circle 16,10 16,3" -draw "ellipse 16,30 12,11 180,360" "$out/author.png"
k -fill '#d9a33a' -draw "polygon 2,8 12,8 15,11 30,11 30,28 2,28" "$out/path.png"
k -fill '#3b5b8c' -draw "polygon 2,16 12,5 30,5 30,27 12,27" -fill white \
  -draw "circle 11,16 11,13" "$out/id.png"
k -fill '#d83a3a' -draw "circle 9,10 9,4" -fill '#3aa63a' -draw "circle 23,10 23,4" \
  -fill '#3a6ad8' -draw "circle 16,23 16,17" "$out/color.png"
k -stroke '#3b5b8c' -strokewidth 5 -draw "line 5,5 16,28" -draw "line 27,5 16,28" "$out/version.png"
# Errors counter: a white cross on a red disc.
convert -size 64x64 xc:none -fill '#d32f2f' -draw "circle 32,32 32,3" \
  -stroke white -strokewidth 8 -draw "line 20,20 44,44" -draw "line 44,20 20,44" \
  "$out/error.png"
