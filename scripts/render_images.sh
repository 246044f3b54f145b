#!/bin/sh
# Renders the program's images (app/shell/images/svg/*.svg, drawn for velmo)
# into the PNG and XPM files that app/shell/images.qrc compiles in.
# Needs rsvg-convert (Debian: librsvg2-bin) and ImageMagick (imagemagick);
# the build itself needs neither.  Run from the repository root after an
# SVG changed, and commit the results.
set -eu
SRC=app/shell/images/svg
OUT=app/shell/images
IM=$(command -v convert-im6.q16 || command -v convert)

png() {  # name width [file name]
  rsvg-convert -w "$2" "$SRC/$1.svg" -o "$OUT/${3:-$1.png}"
}
xpm() {  # name width
  tmp=$(mktemp --suffix=.png)
  rsvg-convert -w "$2" "$SRC/$1.svg" -o "$tmp"
  "$IM" "$tmp" "$OUT/$1.xpm"
  rm -f "$tmp"
}

png velmo 64
png about 660
png logo_KVT_compatto 179
png logo_Wq 208
for n in load_entry accept_entry delete_entry quit addpoint search_match filter search_match_options \
         change_color computermousecursor horizontal_zoom rectangle_zoom stop; do
  png "$n" 32
done
png pan 32 pan_121784.png
for n in deletepoint addpeak delpeak reset_zoom autoscale legendaon legendaoff; do
  xpm "$n" 32
done
