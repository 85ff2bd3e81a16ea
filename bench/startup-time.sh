#!/bin/sh
# Time from process start until captiondesk's window is on screen and its event loop idle, in
# milliseconds, for RUNS runs under a virtual X server (xvfb-run), on a fresh settings folder and
# the virtual line. Prints each run and the median.
#   bench/startup-time.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-7}
desk="$build/bin/captiondesk"
[ -x "$desk" ] || { echo "no $desk: build the captiondesk target first" >&2; exit 1; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
times=""
i=0
while [ "$i" -lt "$runs" ]; do
    ms=$(CAPTIONDESK_COM1=sim: xvfb-run -a "$desk" --home "$home" --startup-time 2>/dev/null)
    echo "run $((i + 1)): $ms ms"
    times="$times $ms"
    i=$((i + 1))
done
echo "$times" | tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print "median: " v[int((NR + 1) / 2)] " ms" }'
