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

# Writes each text after the folder into a file of its own there, named 1, 2, ...
one_file_each() {
    local folder=$1 n=0
    shift
    for text in "$@"; do
        n=$((n + 1))
        printf '%s' "$text" > "$folder/$n"
    done
}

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
one_file_each "$numbers" "12" " -3 " "1.5" ".5" "2.5" "1e5" "999999999999999999999" "+0." "１２" "-"

gdcs="$here/corpus/gdcs"
rm -rf "$gdcs" && mkdir -p "$gdcs"
# As the program writes it, split over lines, cut short, and with a pair beyond its list.
printf '%s' '0000550219030C0B01000007' > "$gdcs/written"
printf '00\r\n0055\r\n02\r\n19030C0B01000007\r\n' > "$gdcs/lines"
printf '%s' '00005502' > "$gdcs/short"
printf '%s' 'FF0055FF19030C0B0100ZZ07' > "$gdcs/bad-pairs"

# The boxes' side hears the sessions above as host writes of 64 bytes with no pause between them
# (the control byte 0x3F before each), and once with pauses long enough to drop a frame.
line="$here/corpus/deviceline"
rm -rf "$line" && mkdir -p "$line"
for session in "$frames"/run*-session; do
    /usr/bin/python3 - "$session" "$line/$(basename "$session")" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
out = bytearray()
for i in range(0, len(data), 64):
    out += bytes([0x3F if i % 256 else 0xFF]) + data[i:i + 64]
open(sys.argv[2], 'wb').write(out)
PY
done

# The expected display's state after the sessions' commands, as captionctl saved it.
state="$here/corpus/expectedstate"
rm -rf "$state" && mkdir -p "$state"
find "$work/home" -name ExpectedDisplay.dat -exec cp {} "$state/after-sessions" \;
"$bin/captionctl" --home "$work/home2" --port sim: --yes --to 5 scroll 大厅 > /dev/null 2>&1 || true
find "$work/home2" -name ExpectedDisplay.dat -exec cp {} "$state/one-scroll" \;

# An address book (code page 936) with its ticks, groups and the product model, split at NUL.
settings="$here/corpus/settingsfiles"
rm -rf "$settings" && mkdir -p "$settings"
printf '5\r\n\xb4\xf3\xcc\xfc\r\n254\r\n\xc8\xab\xb2\xbf\r\n7\r\n\x00101\x00lobby\t3,7,9\nbar\t0\n\x003' > "$settings/book"
printf '300\r\nbad\r\n-1\r\n\x001111\x00lobby\t3,x\n\x00abc' > "$settings/damaged"

pictures="$here/corpus/pictures"
rm -rf "$pictures" && mkdir -p "$pictures"
# Small pictures of every kind the panels take, each also cut short.
/usr/bin/python3 - "$pictures" <<'PY'
import struct, sys, zlib
folder = sys.argv[1]
def save(name, data):
    open(f'{folder}/{name}', 'wb').write(data)
    save_cut = data[: max(1, len(data) * 2 // 3)]
    open(f'{folder}/{name}-cut', 'wb').write(save_cut)
w, h = 24, 8
row = bytes([0xFF if (x // 4) % 2 else 0x00 for x in range(w) for _ in range(3)])
pad = (4 - len(row) % 4) % 4
pixels = b''.join(row + b'\0' * pad for _ in range(h))
header = b'BM' + struct.pack('<IHHI', 54 + len(pixels), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
save('stripes.bmp', header + info + pixels)
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
raw = b''.join(b'\0' + bytes([0 if (x + y) % 2 else 255 for x in range(w)]) for y in range(h))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
save('checks.png', png)
# A 1×1 GIF and a 1×1 JPEG, as small as each format allows.
save('dot.gif', bytes.fromhex('47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b'))
save('dot.jpg', bytes.fromhex(
    'ffd8ffe000104a46494600010100000100010000ffdb004300080606070605080707070909080a0c140d0c0b0b0c'
    '1912130f141d1a1f1e1d1a1c1c20242e2720222c231c1c2837292c30313434341f27393d38323c2e333432ffc0000b'
    '080001000101011100ffc4001f0000010501010101010100000000000000000102030405060708090a0bffc400b5'
    '100002010303020403050504040000017d01020300041105122131410613516107227114328191a1082342b1c115'
    '52d1f02433627282090a161718191a25262728292a3435363738393a434445464748494a535455565758595a6364'
    '65666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7'
    'b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faffda0008'
    '010100003f00fbd3ffd9'))
PY

names="$here/corpus/linelogname"
rm -rf "$names" && mkdir -p "$names"
one_file_each "$names" line-2026-12-17.log line-2026-02-30.log line-2026-1-1.log line-2026-12-17.log.gz other.txt

fleet="$here/corpus/fleetjob"
rm -rf "$fleet" && mkdir -p "$fleet"
printf '%s' '{"id":"5f0c","sender":"hq","line":"hall","command":"scroll","text":"欢迎","to":"all"}' > "$fleet/alert"
printf '%s' '{"id":"a/b","command":"status"}' > "$fleet/slash-id"
printf '%s' '{"id":"x","sender":"\u0001","command":"factory-reset","yes":true}' > "$fleet/engineer"
printf '%s' '{"command":"status"}' > "$fleet/no-id"

find "$here/corpus" -type f -empty -delete
echo "seeds written under $here/corpus"
