#!/usr/bin/env python3
"""Peak memory of the real program booking one large order, as a multiple of the order file's size.

    bench/large_order.py [--megabytes MB] [--line-bytes L] [--program build/src/app/DravelRVX]

Writes one order (tests/fixtures/orders/full_order.xml) whose first comment holds MB megabytes of text in
lines of L bytes (0: one line) into the inbox of a scratch program folder, runs the program headless there
on an SQLite database until the order is answered, checks that its ride holds the whole comment, and prints
the process's peak resident memory (ru_maxrss) against the file. The same run on the order as it is gives
the program's own footprint, printed beside it, so that the share of the order itself shows too.
"""
import argparse, os, re, shutil, signal, sqlite3, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vs_peer  # noqa: E402  (the program folder and settings the comparison uses)

FIXTURE = os.path.join(vs_peer.REPO, 'tests', 'fixtures', 'orders', 'full_order.xml')


def order_file(path, megabytes, line_bytes):
    with open(FIXTURE, 'rb') as fixture:
        order = fixture.read()
    order = re.sub(rb'<receiver>[^<]*</receiver>', b'<receiver>' + vs_peer.CARRIERS[0].encode() + b'</receiver>',
                   order, count=1)
    start = order.index(b'<comment>') + len(b'<comment>')
    end = order.index(b'</comment>', start)
    with open(path, 'wb') as out:
        out.write(order[:start])
        words = b'Rolstoel meenemen, bellen bij aankomst. '
        line = (words * (line_bytes // len(words) + 1))[:line_bytes] + b'\r\n' if line_bytes > 0 else words * 2048
        written, total = 0, megabytes * 1000000
        while written < total:
            out.write(line)
            written += len(line)
        out.write(order[end:])
    return os.path.getsize(path)


def book(program, megabytes, line_bytes, timeout):
    """The file's size, the peak resident bytes of the program and the stored comment's length."""
    with tempfile.TemporaryDirectory(prefix='rvx-large-order-') as root:
        folder = os.path.join(root, 'bridge')
        os.makedirs(os.path.join(folder, 'inbox'))
        os.makedirs(os.path.join(folder, 'outbox'))
        size = order_file(os.path.join(folder, 'inbox', 'large.xml'), megabytes, line_bytes)
        vs_peer.settings_file(folder, 'sqlite:rides.db')
        settings = os.path.join(folder, 'DravelRVX.xml')
        with open(settings, 'rb') as f:
            text = f.read()
        limit = max(64, size // 1000000 + 16)
        text = text.replace(b'  </Hoofdscherm>', b'    <RVXMaxBestandMB_Text>%d</RVXMaxBestandMB_Text>\r\n'
                            b'  </Hoofdscherm>' % limit)
        with open(settings, 'wb') as f:
            f.write(text)
        database = os.path.join(folder, 'rides.db')
        vs_peer.sqlite_database(database)
        copy = os.path.join(folder, 'DravelRVX')
        shutil.copy2(program, copy)
        env = dict(os.environ, QT_QPA_PLATFORM='offscreen', RVX_TEST_SCAN_INTERVAL_MS='20')
        env.pop('RVX_TEST_CRASH_AT', None)
        bridge = subprocess.Popen([copy, '--headless'], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        started = time.perf_counter()
        try:
            while vs_peer.answers(folder) < 1:
                if bridge.poll() is not None:
                    sys.exit(f'large_order: the program stopped early (exit {bridge.returncode})')
                if time.perf_counter() - started > timeout:
                    sys.exit(f'large_order: no answer within {timeout} s')
                time.sleep(0.05)
        finally:
            bridge.send_signal(signal.SIGTERM)
            _, _, usage = os.wait4(bridge.pid, 0)
            bridge.returncode = 0
        with sqlite3.connect(database) as db:
            rows = db.execute('SELECT length(pla_tekst) FROM planning').fetchall()
        if len(rows) != 1:
            sys.exit(f'large_order: {len(rows)} rides stored, not one')
        return size, usage.ru_maxrss * 1024, rows[0][0] or 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--megabytes', type=int, default=200)
    parser.add_argument('--line-bytes', type=int, default=80)
    parser.add_argument('--program', default=os.path.join(vs_peer.REPO, 'build', 'src', 'app', 'DravelRVX'))
    parser.add_argument('--timeout', type=float, default=600)
    args = parser.parse_args()
    program = os.path.abspath(args.program)

    _, footprint, _ = book(program, 0, args.line_bytes, args.timeout)
    size, peak, stored = book(program, args.megabytes, args.line_bytes, args.timeout)
    if stored < size * 0.99:
        sys.exit(f'large_order: the ride holds {stored} characters of remarks for a file of {size} bytes')
    print(f'one order of {size / 1e6:.1f} MB through the program: peak memory {peak / 1e6:.1f} MB '
          f'({peak / size:.2f} x the file); the program alone {footprint / 1e6:.1f} MB, the order '
          f'{(peak - footprint) / size:.2f} x the file')


if __name__ == '__main__':
    main()
