#!/usr/bin/env python3
"""The real bridge against a plain script doing the same job, on the same orders, schema and settings.

    bench/vs_peer.py PEER_SCRIPT [--orders N] [--runs R] [--backend sqlite|postgresql]
                     [--program build/src/app/DravelRVX] [--generator GEN] [--no-backups]

PEER_SCRIPT processes the inbox of the program folder it is given once, with the settings file there
("PEER_SCRIPT PROGRAM_FOLDER"); GEN writes orders ("GEN INBOX N [files]", default: gen_orders.py beside
PEER_SCRIPT). For every run and both layouts (all orders in one file, a file per order) the bridge runs
headless from a copy of its executable in a scratch program folder until every order is answered, and the
script runs on a copy of the same inbox. Printed per case: orders per second, processor time per order
(user + system of the process, the embedded database included) and the bridge's share of the script's
rate; then the minimum, median and maximum of the runs.

With --backend postgresql the bridge books into a scratch database on the server that RVX_PG_ODBC,
RVX_PG_USER and RVX_PG_PASSWORD name (scripts/postgres.sh writes them); the script only knows SQLite, so
only the bridge's own figures are printed.
"""
import argparse, os, re, shutil, signal, sqlite3, statistics, subprocess, sys, tempfile, time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CARRIERS = ('TAXI-A', 'TAXI-B')  # the receivers the generator writes
TICKS = os.sysconf('SC_CLK_TCK')


def settings_file(folder, server, database='', user='', password='', backups=True):
    entries = [
        ('FormVersion', '0'), ('Flags', '0'), ('PixelsPerInch', '96'),
        ('MinMaxPos', '-1,-1,-1,-1'), ('NormPos', '0,0,0,0'),
        ('xLoginDatabase_Text', database), ('xLoginServer_Text', server),
        ('xLoginSQL_Text', user), ('xPaswoordSQL_Text', password),
        ('RVX_BDR_Text', '1'), ('RVX_DEB_Text', '1'), ('RVX_FILTER_Text', 'P'),
        ('xRVXInkomend_Text', os.path.join(folder, 'inbox')),
        ('xRVXUitgaand_Text', os.path.join(folder, 'outbox')),
        ('RVX_Controle_Checked', 'TRUE'),
        ('RVX_Vervoerder_Text', CARRIERS[0]), ('RVX_Vervoerder2_Text', CARRIERS[1]),
        ('Kentekens_Checked', 'FALSE'), ('RVXLogboek_Checked', 'TRUE'),
        ('RVXBackup_Checked', 'TRUE' if backups else 'FALSE'), ('DecimaalTeken_Text', '.'),
        ('RVX_RittenOpRekening_Checked', 'FALSE'), ('RVX_Taxi_Text', 'T'), ('RVX_Bus_Text', 'B'),
        ('RVX_Rolstoelbus_Text', 'R'), ('RVX_Tarief_Text', '1'),
        ('StandaardCombinatie_Checked', 'TRUE'), ('RVXGebruiker_Text', '0'), ('SoortVervoer_Text', 'P'),
    ]
    escape = lambda v: v.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
    lines = ['<?xml version="1.0" encoding="iso-8859-1"?>', '<Configuration>', '  <Hoofdscherm>']
    lines += [f'    <{n}>{escape(v)}</{n}>' if v else f'    <{n}/>' for n, v in entries]
    lines += ['  </Hoofdscherm>', '</Configuration>', '']
    with open(os.path.join(folder, 'DravelRVX.xml'), 'wb') as out:
        out.write('\r\n'.join(lines).encode('cp1252'))


def program_folder(root, name, inbox_template, server, login, backups):
    folder = os.path.join(root, name)
    shutil.copytree(inbox_template, os.path.join(folder, 'inbox'))
    os.makedirs(os.path.join(folder, 'outbox'))
    settings_file(folder, server, *login, backups=backups)
    return folder


def sqlite_database(path):
    with open(os.path.join(REPO, 'schema', 'sqlite.sql'), encoding='utf-8') as schema:
        db = sqlite3.connect(path)
        db.executescript(schema.read())
        db.close()


class Postgres:
    """A scratch database on the test server, made with psql and dropped afterwards."""

    def __init__(self):
        odbc = os.environ.get('RVX_PG_ODBC', '')
        if not odbc:
            sys.exit('vs_peer: RVX_PG_ODBC is not set (start a server with scripts/postgres.sh)')
        self.odbc = odbc
        self.user, self.password = os.environ['RVX_PG_USER'], os.environ['RVX_PG_PASSWORD']
        self.port = re.search(r'Port=(\d+)', odbc).group(1)
        self.names = []

    def psql(self, database, *arguments):
        env = dict(os.environ, PGPASSWORD=self.password)
        subprocess.run(['psql', '-q', '-v', 'ON_ERROR_STOP=1', '-h', '127.0.0.1', '-p', self.port,
                        '-U', self.user, '-d', database, *arguments], env=env, check=True,
                       stdout=subprocess.DEVNULL)

    def create(self):
        name = f'rvx_vs_peer_{os.getpid()}_{len(self.names)}'
        self.psql('postgres', '-c', f'CREATE DATABASE {name}')
        self.names.append(name)
        self.psql(name, '-f', os.path.join(REPO, 'schema', 'postgresql.sql'))
        return 'odbc:' + self.odbc, (name, self.user, self.password)

    def drop_all(self):
        for name in self.names:
            self.psql('postgres', '-c', f'DROP DATABASE IF EXISTS {name} WITH (FORCE)')


def answers(folder):
    try:
        return sum(1 for n in os.listdir(os.path.join(folder, 'outbox')) if n.lower().endswith('.xml'))
    except FileNotFoundError:
        return 0


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as stat:
        fields = stat.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def run_bridge(program, folder, orders, timeout):
    """Seconds from start to the last answer, and the processor seconds used until then."""
    copy = os.path.join(folder, 'DravelRVX')
    shutil.copy2(program, copy)
    env = dict(os.environ, QT_QPA_PLATFORM='offscreen', RVX_TEST_SCAN_INTERVAL_MS='20')
    env.pop('RVX_TEST_CRASH_AT', None)
    started = time.perf_counter()
    bridge = subprocess.Popen([copy, '--headless'], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        while answers(folder) < orders:
            if bridge.poll() is not None:
                sys.exit(f'vs_peer: the bridge stopped early (exit {bridge.returncode}) in {folder}')
            if time.perf_counter() - started > timeout:
                sys.exit(f'vs_peer: the bridge answered {answers(folder)} of {orders} orders in {timeout} s')
            time.sleep(0.02)
        elapsed = time.perf_counter() - started
        cpu = cpu_seconds(bridge.pid)
    finally:
        bridge.send_signal(signal.SIGTERM)
        bridge.wait()
    return elapsed, cpu


def run_peer(peer, folder):
    started = time.perf_counter()
    child = subprocess.Popen([sys.executable, peer, folder], cwd=folder, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - started
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f'vs_peer: the script failed (exit {child.returncode}) in {folder}')
    return elapsed, usage.ru_utime + usage.ru_stime


def spread(values, digits):
    low, mid, high = min(values), statistics.median(values), max(values)
    return ' / '.join(f'{v:.{digits}f}' for v in (low, mid, high))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('peer')
    parser.add_argument('--orders', type=int, default=2000)
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--backend', choices=('sqlite', 'postgresql'), default='sqlite')
    parser.add_argument('--program', default=os.path.join(REPO, 'build', 'src', 'app', 'DravelRVX'))
    parser.add_argument('--generator')
    parser.add_argument('--no-backups', action='store_true')
    parser.add_argument('--timeout', type=float, default=600)
    args = parser.parse_args()
    peer = os.path.abspath(args.peer)
    generator = args.generator or os.path.join(os.path.dirname(peer), 'gen_orders.py')
    program = os.path.abspath(args.program)
    backups = not args.no_backups
    postgres = Postgres() if args.backend == 'postgresql' else None
    print(f'{args.orders} orders, {args.runs} runs, backups {"on" if backups else "off"}, '
          f'bridge on {args.backend}, script on sqlite')
    print('figures per run: orders/s and processor ms per order; "ratio" is bridge / script orders/s')

    summary = {}
    try:
        for run in range(1, args.runs + 1):
            for layout, extra in (('one file', []), ('a file per order', ['files'])):
                with tempfile.TemporaryDirectory(prefix='rvx-vs-peer-') as root:
                    template = os.path.join(root, 'orders')
                    subprocess.run([sys.executable, generator, template, str(args.orders), *extra],
                                   check=True, stdout=subprocess.DEVNULL)
                    if postgres:
                        server, login = postgres.create()
                    else:
                        server, login = 'sqlite:rides.db', ('', '', '')
                    bridge_folder = program_folder(root, 'bridge', template, server, login, backups)
                    if not postgres:
                        sqlite_database(os.path.join(bridge_folder, 'rides.db'))
                    elapsed, cpu = run_bridge(program, bridge_folder, args.orders, args.timeout)
                    row = {'bridge/s': args.orders / elapsed, 'bridge ms': cpu * 1000 / args.orders}
                    line = f'run {run}, {layout}: bridge {row["bridge/s"]:.0f}/s {row["bridge ms"]:.3f} ms'
                    if not postgres:
                        peer_folder = program_folder(root, 'peer', template, 'sqlite:rides.db',
                                                     ('', '', ''), backups)
                        sqlite_database(os.path.join(peer_folder, 'rides.db'))
                        elapsed, cpu = run_peer(peer, peer_folder)
                        row['script/s'] = args.orders / elapsed
                        row['script ms'] = cpu * 1000 / args.orders
                        row['ratio'] = row['bridge/s'] / row['script/s']
                        row['cpu share'] = row['bridge ms'] / row['script ms'] if row['script ms'] else 0
                        line += (f'; script {row["script/s"]:.0f}/s {row["script ms"]:.3f} ms; ratio '
                                 f'{row["ratio"]:.2f}, processor bridge/script {row["cpu share"]:.2f}')
                    print(line, flush=True)
                    for key, value in row.items():
                        summary.setdefault(layout, {}).setdefault(key, []).append(value)
    finally:
        if postgres:
            postgres.drop_all()

    print('\nmin / median / max')
    for layout, figures in summary.items():
        print(f'{layout}:')
        for key, values in figures.items():
            print(f'  {key:10} {spread(values, 0 if key.endswith("/s") else 3)}')


if __name__ == '__main__':
    main()
