#!/usr/bin/env bash
# Peak memory (maximum resident set size) of the window after start and of captionctl while it
# downloads an 881 × 301 picture to the virtual line. Builds nothing: it runs the programs of
# build/bin (or of the folder given as the first argument). Needs /usr/bin/time (package `time`)
# and xvfb-run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$(realpath "${1:-$root/build/bin}")"
for program in captiondesk captionctl; do
    [ -x "$bin/$program" ] || { echo "missing $bin/$program (build it first)" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (apt-get install time)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Little-endian fields of the BMP headers as printf escapes.
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }

# A 24-bit BMP, bottom-up: the lower half white, the upper half black.
write_bmp() {
    local path=$1 width=$2 height=$3
    local row=$(((width * 3 + 3) / 4 * 4))
    local data=$((row * height))
    local white=$((height / 2))
    {
        printf %b "BM$(le32 $((54 + data)))$(le32 0)$(le32 54)"
        printf %b "$(le32 40)$(le32 "$width")$(le32 "$height")$(le16 1)$(le16 24)"
        printf %b "$(le32 0)$(le32 "$data")"
        printf %b "$(le32 2835)$(le32 2835)$(le32 0)$(le32 0)"
        head -c $((row * white)) /dev/zero | tr '\0' '\377'
        head -c $((row * (height - white))) /dev/zero
    } >"$path"
}

report() {
    awk -v what="$1" '/Maximum resident set size/ {
        printf "%-40s %7d KiB (%.1f MiB)\n", what, $NF, $NF / 1024 }' "$2"
}

# The window, started with an empty program folder on a line without devices, pictured and closed.
mkdir "$work/home"
CAPTIONDESK_COM1=sim:devices=0 xvfb-run -a \
    /usr/bin/time -v -o "$work/window.time" \
    "$bin/captiondesk" --home "$work/home" --screenshot "$work/window.png" \
    >"$work/window.out" 2>&1 || {
    echo "captiondesk failed:" >&2
    cat "$work/window.out" >&2
    exit 1
}

# captionctl sending the largest static picture as the temporary picture.
write_bmp "$work/picture.bmp" 881 301
/usr/bin/time -v -o "$work/picture.time" \
    "$bin/captionctl" --port sim: picture --kind temp "$work/picture.bmp" \
    >"$work/picture.out" 2>&1 || {
    echo "captionctl failed:" >&2
    cat "$work/picture.out" >&2
    exit 1
}

report "captiondesk after start (--screenshot)" "$work/window.time"
report "captionctl picture --kind temp 881x301" "$work/picture.time"
