#!/usr/bin/env bash
# Renders one compiled-in image from its source icon (see images.txt beside this script).
#   render-image.sh RSVG CONVERT SOURCE SIZE OUTPUT [COLOUR]
# SOURCE is an .svg, a .png or "pattern:NAME"; SIZE is WxH, N, or a comma list for an .ico.
set -euo pipefail
rsvg=$1 convert=$2 source=$3 size=$4 output=$5 colour=${6:-}

fail() {
    echo "render-image: $*" >&2
    exit 1
}

# Written without time stamps, so that a rebuild gives the same bytes.
pngout=(-define png:exclude-chunks=date,time)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

case $source in
pattern:*) ;;
*) [ -f "$source" ] || fail "source icon $source is missing (tools/deps.sh installs the icon sets)" ;;
esac
mkdir -p "$(dirname "$output")"

# One size, WxH, from an SVG: a picture of another shape keeps it, centred on the canvas.
svg_to_png() {
    local w=$1 h=$2 out=$3 args=()
    if [ -n "$colour" ]; then
        # One-colour icons of both themes paint with the text colour of their own style.
        printf '.ColorScheme-Text { color: %s !important; }\n' "$colour" >"$tmp/colour.css"
        args+=(-s "$tmp/colour.css")
    fi
    "$rsvg" -a -w "$w" -h "$h" "${args[@]}" -o "$tmp/fitted.png" "$source"
    "$convert" "$tmp/fitted.png" -background none -gravity center -extent "${w}x${h}" \
        "${pngout[@]}" "PNG32:$out"
}

dimensions() {
    case $1 in
    *x*) echo "${1%x*} ${1#*x}" ;;
    *) echo "$1 $1" ;;
    esac
}

if [[ $size == *,* ]]; then
    [[ $source == *.svg ]] || fail "an .ico is made from an SVG, not $source"
    frames=()
    IFS=, read -ra sizes <<<"$size"
    for s in "${sizes[@]}"; do
        svg_to_png "$s" "$s" "$tmp/frame$s.png"
        frames+=("$tmp/frame$s.png")
    done
    "$convert" "${frames[@]}" "$tmp/out.ico"
    mv "$tmp/out.ico" "$output"
    exit 0
fi

read -r w h < <(dimensions "$size")
case $source in
pattern:*)
    [[ $colour == *,* ]] || fail "a pattern needs two colours, got '$colour'"
    "$convert" -size "${w}x${h}" "$source" +level-colors "$colour" "${pngout[@]}" "PNG32:$tmp/out.png"
    ;;
*.svg)
    svg_to_png "$w" "$h" "$tmp/out.png"
    ;;
*.png)
    # Pixel art (the flags) is enlarged by whole pixels and centred, never blurred.
    "$convert" "$source" -filter point -resize "${w}x${h}" -background none -gravity center \
        -extent "${w}x${h}" "${pngout[@]}" "PNG32:$tmp/out.png"
    ;;
*)
    fail "cannot render $source"
    ;;
esac
mv "$tmp/out.png" "$output"
