#!/usr/bin/env bash
# Writes the fuzz targets' seed corpora from the program's own frame builders: captionctl runs a
# few commands on the in-process virtual line with --hex, and every frame it sent or read becomes
# a seed, as does each whole session. The Telnet and job body seeds are written out here.
#   fuzz/make-seeds.sh [BUILD_DIR]     (default: build; needs xxd)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build}" && pwd)/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CAPTIONDESK_COM1=sim: QT_QPA_PLATFORM=offscreen

frames="$here/corpus/framedecoder"
rm -rf "$frames" && mkdir -p "$frames"
printf 'P3\n8 4\n1\n' > "$work/p.ppm"
for i in $(seq 32); do printf '0 0 0 1 1 1 ' >> "$work/p.ppm"; done
run=0
for command in "status 0" "scroll 欢迎光临" "params" "picture --kind temp $work/p.ppm" \
               "static-text 你好" "logo --off" "boot-scroll 开机"; do
    run=$((run + 1))
    # shellcheck disable=SC2086
    "$bin/captionctl" --home "$work/home" --port sim: --hex --yes --to 0 $command 2> "$work/log" > /dev/null || true
    # "  15 ms  →    5 5A 5B 00 84 FE": the direction, the count, then the bytes.
    grep -E '^ +[0-9]+ ms  (→|←) ' "$work/log" | sed -E 's/^ +[0-9]+ ms  (→|←) +[0-9]+ //' > "$work/frames" || true
    n=0
    while read -r hex; do
        n=$((n + 1))
        echo "$hex" | xxd -r -p > "$frames/run$run-$n"
    done < "$work/frames"
    tr -d ' \n' < "$work/frames" | xxd -r -p > "$frames/run$run-session"
done

telnet="$here/corpus/telnetcodec"
rm -rf "$telnet" && mkdir -p "$telnet"
# The server's yes to binary and the COM-port option, its answers to our settings, a line-state
# report, and data with a doubled 0xFF between them.
printf '\x00\xff\xfb\x00\xff\xfd\x00\xff\xfb\x2c' > "$telnet/agree"
printf '\x00\xff\xfa\x2c\x65\x00\x01\xc2\x00\xff\xf0\xff\xfa\x2c\x66\x08\xff\xf0' > "$telnet/answers"
printf '\x00\x5a\x5b\xff\xff\x88\xff\xfa\x2c\x6a\x60\xff\xf0\x01\x02' > "$telnet/data-and-report"
printf '\x00\xff\xfc\x2c\xff\xfe\x00' > "$telnet/refusal"
printf '\x05\xff\xfa\x2c\x65\x00\x00\xff\xff\x25\x80\xff' > "$telnet/cut-in-subnegotiation"

jobs="$here/corpus/jobrequest"
rm -rf "$jobs" && mkdir -p "$jobs"
printf '%s' '{"command":"scroll","text":"欢迎光临","to":"0"}' > "$jobs/scroll"
printf '%s' '{"command":"status","options":{"address":5},"json":true}' > "$jobs/status"
printf '%s' '{"command":"factory-reset","options":{"delete-boot":true},"yes":true}' > "$jobs/engineer"
printf '%s' '{"command":"picture","options":{"kind":"temp"},"file":"UDMKOCA0CjEKMCAwIDAgMSAxIDEK"}' > "$jobs/file"
printf '%s' '{"command":"scroll","text":"x","priority":"alert","not_after":"2026-12-20T08:00:00Z"}' > "$jobs/alert"
printf '%s' '{"command":"params","options":{"speed":[1,{"a":null}]}}' > "$jobs/nested"
replies="$here/corpus/replies"
rm -rf "$replies" && mkdir -p "$replies"
# A status report as a box answers it (the first byte places the cut after the 3-byte head), and
# the read frames' answers from the sessions above.
printf '\x04\x00\x00\x00\x1a\x00\x55\x02\x03\x19\x0c\x03\x0b\x04\x70\x0f\x01\x00\x1e\x00\x00\x36\x07\x00\x00\x00\xff\xff\x00\x00\x00\x90\x00\x00\x00\x00\x00\x00\x90\x00\x00\x00\x01' > "$replies/status-report"
printf '\x01\xc4\xe3\xba\xc3\xff\xbb\xb6\xd3\xad' > "$replies/codes"
cp "$frames/run1-3" "$replies/status-body"

numbers="$here/corpus/numbertext"
rm -rf "$numbers" && mkdir -p "$numbers"
n=0
for text in "12" " -3 " "1.5" ".5" "2.5" "1e5" "999999999999999999999" "+0." "１２" "-"; do
    n=$((n + 1))
    printf '%s' "$text" > "$numbers/$n"
done

gdcs="$here/corpus/gdcs"
rm -rf "$gdcs" && mkdir -p "$gdcs"
# As the program writes it, split over lines, cut short, and with a pair beyond its list.
printf '%s' '0000550219030C0B01000007' > "$gdcs/written"
printf '00\r\n0055\r\n02\r\n19030C0B01000007\r\n' > "$gdcs/lines"
printf '%s' '00005502' > "$gdcs/short"
printf '%s' 'FF0055FF19030C0B0100ZZ07' > "$gdcs/bad-pairs"

find "$here/corpus" -type f -empty -delete
echo "seeds written under $here/corpus"
