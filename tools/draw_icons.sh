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
# Steam/local filter box: Steam mods (S), both kinds (SL, split), local mods (L.png).
badge() {
  local file=$1 text=$2 size=$3
  shift 3
  convert -size 64x64 xc:none "$@" -fill white -font DejaVu-Sans-Condensed-Bold \
    -pointsize "$size" -gravity center -annotate +0+2 "$text" -resize 16x16 "$out/$file"
}
badge S.png S 52 -fill '#2a5d8c' -draw "roundrectangle 0,0 63,63 14,14"
badge SL.png SL 40 -fill '#2a5d8c' -draw "polygon 0,0 63,0 0,63" -fill '#c77d2e' \
  -draw "polygon 63,0 63,63 0,63" \( -size 64x64 xc:black -fill white \
  -draw "roundrectangle 0,0 63,63 14,14" -alpha off \) -compose copy_opacity -composite \
  -compose over
# Filter kinds: author (a person), path (a folder), packageId, colour code (three
# dots), game version (a tag).
c -fill '#555555' -draw "circle 16,10 16,3" -draw "roundrectangle 5,19 27,31 7,7" \
  "$out/author.png"
c -fill '#d9a43a' -draw "roundrectangle 2,6 14,12 2,2" -draw "roundrectangle 2,9 30,28 3,3" \
  "$out/path.png"
c -fill '#555555' -font DejaVu-Sans-Bold -pointsize 19 -gravity center -annotate +0+1 "ID" \
  "$out/id.png"
c -fill '#d23c3c' -draw "circle 9,10 9,4" -fill '#2e9d3e' -draw "circle 23,10 23,4" \
  -fill '#3b6fc4' -draw "circle 16,23 16,17" "$out/color.png"
c -fill '#555555' -draw "polygon 2,9 10,3 30,3 30,29 10,29 2,23" -fill white \
  -draw "circle 9,16 9,13" "$out/version.png"
