#!/usr/bin/python3
"""Times a static picture download through ser2net in RFC 2217 mode against the same download on
the pseudo-terminal directly, both on `captionsim --wire-time`, and reports the ratio.

The picture is 881 × 301 dots (widened to 896: 33 712 bytes of rows, most of them 0xFF, which the Telnet layer
doubles), sent as the temporary picture at 115200 baud: about three seconds of line time. ser2net
opens its line at 9600, so the download only works when the program sets the server's speed.
Two times per run:
  box  - from the start of captionctl until captionsim's state shows the whole picture;
  exit - until captionctl has ended (it waits for the bytes to leave and shows "操作完成").
The box time is the measure. The exit time also holds the 2 s that "操作完成" stays on show, and on
the pseudo-terminal captionsim takes the bytes off the terminal at once (their line time passes
inside it), so the program's drain ends there long before the box has the picture; through the
server the drain ends when only the last 4 KB are left on the server's line.
The two ways alternate, so that drift of the machine hits both alike.

    /usr/bin/python3 bench/rfc2217_bench.py --captionsim build/bin/captionsim \\
        --captionctl build/bin/captionctl [--rounds 5]
"""

import argparse
import json
import os
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 881, 301
PACKED_BYTES = 896 * HEIGHT // 8  # the rows are widened to 896 dots
SPEED = '115200'


def write_bmp(path, ink_column):
    """A 24-bit BMP: black (ink) where ink_column(x) holds, white elsewhere."""
    row_bytes = (WIDTH * 3 + 3) // 4 * 4
    row = b''.join(b'\0\0\0' if ink_column(x) else b'\xff\xff\xff' for x in range(WIDTH))
    row += b'\0' * (row_bytes - len(row))
    data = row * HEIGHT
    header = b'BM' + struct.pack('<IHHI', 54 + len(data), 0, 0, 54)
    header += struct.pack('<IiiHHIIiiII', 40, WIDTH, HEIGHT, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + data)


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_for_port(port, process, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise SystemExit('ser2net ended: ' + process.stdout.read().decode(errors='replace'))
        try:
            with socket.create_connection(('127.0.0.1', port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    raise SystemExit('ser2net did not listen on %d' % port)


def static_picture(state_path):
    try:
        with open(state_path, encoding='utf-8') as f:
            channel = json.load(f)['boxes'][0]['channels'][0]
        return channel['static'].get('picture', {})
    except (OSError, ValueError, KeyError, IndexError):
        return {}


def download(args, home, port, picture, state_path):
    before = static_picture(state_path).get('sha1')
    env = {k: v for k, v in os.environ.items() if not k.startswith('CAPTIONDESK_')}
    for n in range(1, 13):
        env['CAPTIONDESK_COM%d' % n] = 'sim:'
    start = time.monotonic()
    run = subprocess.Popen([args.captionctl, '--home', home, '--port', port, '--speed', SPEED,
                            'picture', '--kind', 'temp', picture],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    box = None
    while box is None or run.poll() is None:
        if box is None:
            shown = static_picture(state_path)
            if shown.get('sha1') not in (None, before) and shown.get('bytes', 0) >= PACKED_BYTES:
                box = time.monotonic() - start
        if run.poll() is not None and box is None and time.monotonic() - start > 30:
            raise SystemExit('the picture never arrived through ' + port)
        time.sleep(0.005)
    end = time.monotonic() - start
    out, err = run.communicate()
    if run.returncode != 0:
        raise SystemExit('captionctl failed on %s: %s' % (port, err.decode(errors='replace')))
    return box, end


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--captionsim', default='build/bin/captionsim')
    parser.add_argument('--captionctl', default='build/bin/captionctl')
    parser.add_argument('--ser2net', default='/usr/sbin/ser2net')
    parser.add_argument('--rounds', type=int, default=5)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        pictures = [os.path.join(work, name) for name in ('a.bmp', 'b.bmp')]
        # Mostly ink, with a white column every 16 dots; the second shifted so that each download
        # changes what the box holds.
        write_bmp(pictures[0], lambda x: x % 16 != 0)
        write_bmp(pictures[1], lambda x: x % 16 != 8)
        line = os.path.join(work, 'line')
        state = os.path.join(work, 'state.json')
        sim = subprocess.Popen([args.captionsim, '--pty', '--link', line, '--speed', SPEED, '--wire-time',
                                '--state', state], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        sim.stdout.readline()
        port = free_port()
        config = os.path.join(work, 'ser2net.yaml')
        with open(config, 'w') as f:
            f.write('connection: &line\n  accepter: telnet(rfc2217),tcp,127.0.0.1,%d\n'
                    '  connector: serialdev,%s,9600n81,local\n' % (port, line))
        server = subprocess.Popen([args.ser2net, '-n', '-u', '-c', config, '-P', os.path.join(work, 'pid')],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            wait_for_port(port, server)
            ways = {'pty': line, 'rfc2217': 'rfc2217://127.0.0.1:%d' % port}
            times = {way: {'box': [], 'exit': []} for way in ways}
            home = os.path.join(work, 'home')
            turn = 0
            for round_ in range(args.rounds):
                order = list(ways) if round_ % 2 == 0 else list(reversed(ways))
                for way in order:
                    box, end = download(args, home, ways[way], pictures[turn % 2], state)
                    turn += 1
                    times[way]['box'].append(box)
                    times[way]['exit'].append(end)
                    print('round %d %-8s box %.3f s  exit %.3f s' % (round_ + 1, way, box, end), flush=True)
            print()
            for what in ('box', 'exit'):
                pty = statistics.median(times['pty'][what])
                rfc = statistics.median(times['rfc2217'][what])
                spread = max(statistics.pstdev(times[w][what]) for w in ways)
                print('%-4s median: pty %.3f s, rfc2217 %.3f s, ratio %.3f (largest spread %.3f s)'
                      % (what, pty, rfc, rfc / pty, spread))
        finally:
            server.terminate()
            sim.terminate()
            server.wait(10)
            sim.wait(10)


if __name__ == '__main__':
    sys.exit(main())
