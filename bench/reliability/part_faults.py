#!/usr/bin/python3
"""Faults around a load: a second writer holding the target table, a full disk, a server stopped and
restarted, a frozen server.

- Lock: another session holds the target table (SQLite: an exclusive transaction; PostgreSQL: LOCK TABLE;
  MariaDB: LOCK TABLES ... WRITE). The run must end with an error within the runner's time-outs (connection
  15 s, command 10 s) plus a margin, and write nothing.
- Full disk: a small tmpfs (mounted here; needs root) holds in turn the SQLite target, the log folder and the
  configuration folder, filled up so that the run meets ENOSPC. The run must end in bounded time without a
  crash, the target must pass its integrity check, and no configuration file may be left half-written.
- Server stopped: PostgreSQL (pg_ctl stop -m immediate) and MariaDB (kill -9) stopped in the middle of a load,
  and near its end (at 95 % of an uninterrupted run: the commit), and started again. The run must end with exit 1 or 2 within the time-outs plus a margin; a rerun of the
  update then gives the uninterrupted result, nothing twice.
- Server frozen: every process of the server gets SIGSTOP in the middle of a load (the network goes silent).
  The run must end with a clear error within the command time-out plus a margin."""

import argparse
import os
import signal
import sqlite3
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import relcommon as rc  # noqa: E402
import part_kill as pk  # noqa: E402

CONNECT_TIMEOUT, COMMAND_TIMEOUT, MARGIN = 15, 10, 15
BOUND = CONNECT_TIMEOUT + COMMAND_TIMEOUT + MARGIN


def setup_load(target, workdir, name, rows):
    home = rc.fresh_dir(workdir, name)
    (home / "config").mkdir()
    src = pk.source_rows(rows)
    pk.write_source(home, src)
    for mode in ("add", "upsert"):
        rc.write_config(home / "config" / f"{mode}.cfg", target.connection_string(), "t",
                        rc.text_source(home, "src.csv"), pk.COLUMNS, mode, compare=(0,) if mode == "upsert" else ())
    return home, pk.normalized(src)


# ---------------------------------------------------------------------------------------------------------
# Lock held by a second writer


def hold_lock(target):
    """Starts a session that holds the table t; returns a function that releases it."""
    if target.name == "SQLite":
        con = sqlite3.connect(target.path, timeout=5, isolation_level=None)
        con.execute("BEGIN EXCLUSIVE")
        con.execute("INSERT INTO t VALUES ('LOCK', 'held', 0, 0)")
        return lambda: (con.execute("ROLLBACK"), con.close())
    if target.kind == "pg":
        cmd = ["psql", "-X", "-q", "-h", target.host, "-p", str(target.port), "-U", target.user, "-d", target.database]
        sql = "BEGIN; LOCK TABLE t IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(600);\n"
        env = dict(os.environ, PGPASSWORD=target.password, PGAPPNAME="tallyport-reliability-lock")
        end = ("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
               "WHERE application_name = 'tallyport-reliability-lock'")
    else:
        cmd = ["mariadb", "--no-defaults", "-h", target.host, "-P", str(target.port), "-u", target.user,
               f"-p{target.password}", "-D", target.database]
        sql = "LOCK TABLES t WRITE; SELECT SLEEP(600) AS tallyport_reliability_lock;\n"
        env = None
        end = None
    proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=env, start_new_session=True)
    proc.stdin.write(sql.encode())
    proc.stdin.flush()
    time.sleep(1.5)

    def release():
        # The server session outlives its client while it sleeps: it is ended on the server.
        if end:
            target.rows(end)
        else:
            for (session,) in target.rows("SELECT id FROM information_schema.processlist "
                                          "WHERE info LIKE '%tallyport_reliability_lock%' AND id <> CONNECTION_ID()"):
                target.execute(f"KILL {session};")
        proc.kill()
        proc.wait()
        time.sleep(0.5)
    return release


def lock_row(target, workdir):
    row = rc.Row("faults", f"{target.name}: target table locked by a second writer")
    home, _ = setup_load(target, workdir, f"lock-{target.name}", 100)
    pk.prepare_target(target, "add", 100)
    release = hold_lock(target)
    try:
        result = rc.run(home, home / "config" / "add.cfg", BOUND + 60)
    finally:
        release()
    row.runs = 1
    written = len(target.rows("SELECT code FROM t"))
    if result.code in (None, 0) or result.crashed:
        row.fail(f"exit {result.code} after {result.seconds:.0f} s while the table was locked")
    elif result.seconds > BOUND:
        row.fail(f"the error came after {result.seconds:.0f} s (bound {BOUND} s)")
    elif written:
        row.fail(f"{written} rows written although the run failed")
    row.notes.append(f"exit {result.code} after {result.seconds:.1f} s: {(result.error_lines() or [''])[-1][:140]}")
    return row


# ---------------------------------------------------------------------------------------------------------
# Full disk


def mount_small(path, kbytes):
    path.mkdir(parents=True, exist_ok=True)
    proc = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={kbytes}k", "tmpfs", str(path)],
                          capture_output=True)
    return proc.returncode == 0


def unmount(path):
    subprocess.run(["umount", str(path)], capture_output=True)


def fill(path, leave_bytes):
    """Fills the file system of path up to leave_bytes of free room."""
    st = os.statvfs(path)
    free = st.f_bavail * st.f_frsize
    with open(path / "filler", "wb") as f:
        try:
            f.write(b"\0" * max(0, free - leave_bytes))
        except OSError:
            pass


def config_complete(path, original_sections):
    try:
        text = path.read_text(encoding="utf-8")
    except (OSError, UnicodeDecodeError) as e:
        return f"configuration unreadable: {e}"
    sections = {line for line in text.splitlines() if line.startswith("[Main.")}
    missing = original_sections - sections
    return f"configuration lost {sorted(missing)[:3]}" if missing else None


def disk_rows(workdir, rows):
    out = []
    mount = workdir / "small-disk"
    where = {"SQLite target": "target", "log folder": "log", "configuration folder": "config"}
    for label, place in where.items():
        row = rc.Row("faults", f"full disk (tmpfs): {label}")
        if not mount_small(mount, 4096):
            row.notes.append("no tmpfs could be mounted here (needs root); not run")
            out.append(row)
            continue
        try:
            home = rc.fresh_dir(workdir, f"disk-{place}")
            (home / "config").mkdir()
            src = pk.source_rows(rows)
            pk.write_source(home, src)
            target = rc.SqliteTarget(mount if place == "target" else home)
            if place in ("log", "config"):
                os.rmdir(home / "config") if place == "config" else None
                (mount / place).mkdir()
                os.symlink(mount / place, home / place)
            cfg = home / "config" / "add.cfg"
            rc.write_config(cfg, target.connection_string(), "t", rc.text_source(home, "src.csv"), pk.COLUMNS, "add")
            sections = {line for line in cfg.read_text().splitlines() if line.startswith("[Main.")}
            pk.prepare_target(target, "add", rows)
            fill(mount, 64 * 1024 if place == "target" else 0)
            result = rc.run(home, cfg, 120)
            row.runs = 1
            if result.code is None or result.crashed:
                row.fail(f"exit {result.code} after {result.seconds:.0f} s")
            problem = target.integrity() if place == "target" else config_complete(cfg, sections)
            if place == "target" and not problem:
                (mount / "filler").unlink()
                found = pk.normalized(target.rows("SELECT code, name, qty, price FROM t"))
                expected = pk.normalized(src)
                if any(found[k] != expected.get(k) for k in found):
                    problem = "a row differs from its source row"
                elif result.code == 0 and len(found) != len(expected):
                    problem = f"exit 0 with {len(found)} of {len(expected)} rows"
            if place == "log":
                logs = [p for p in (mount / "log").iterdir() if "_UpdatedData_" not in p.name]
                said = any("log" in line.lower() for line in result.error_lines())
                if not logs and result.code == 0 and not said:
                    problem = "the run's log file was not written, and the run ended with exit 0 saying nothing"
                elif any(p.stat().st_size == 0 for p in logs):
                    problem = f"an empty log file was left: {logs[0].name}"
            if problem:
                row.fail(problem)
            row.notes.append(f"exit {result.code} after {result.seconds:.1f} s: "
                             f"{(result.error_lines() or ['(no error line)'])[-1][:140]}")
        finally:
            unmount(mount)
        out.append(row)
    return out


# ---------------------------------------------------------------------------------------------------------
# Server stopped or frozen


def server_pids(kind):
    base = Path(os.environ["TALLYPORT_TEST_SERVERS_DIR"])
    if kind == "pg":
        main = int((base / "pg" / "data" / "postmaster.pid").read_text().split()[0])
    else:
        main = int((base / "my" / "mysqld.pid").read_text().split()[0])
    pids = [main]
    for pid in pids:
        pids += [c for c in rc.children(pid) if c not in pids]
    return pids


def stop_and_restart(kind, hit_at):
    """Stops the server at once and starts it again; appends the moment it stopped to hit_at."""
    base = Path(os.environ["TALLYPORT_TEST_SERVERS_DIR"])
    if kind == "pg":
        pgbin = sorted(Path("/usr/lib/postgresql").glob("*/bin"))[-1]
        data = base / "pg" / "data"
        opts = (data / "postmaster.opts").read_text().split(f'"{data}"', 1)[1].strip()
        as_pg = lambda c: subprocess.run(["su", "postgres", "-s", "/bin/sh", "-c", c], capture_output=True)  # noqa: E731
        hit_at.append(time.monotonic())
        as_pg(f"'{pgbin}/pg_ctl' -D '{data}' -m immediate -w stop")
        time.sleep(2)
        as_pg(f"'{pgbin}/pg_ctl' -D '{data}' -l '{base}/pg/server.log' -w -t 60 -o '{opts}' start")
        return
    pid = server_pids("mysql")[0]
    cmdline = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[:-1]
    hit_at.append(time.monotonic())
    os.kill(pid, signal.SIGKILL)
    while rc.alive(pid):
        time.sleep(0.05)
    time.sleep(2)
    subprocess.Popen([c.decode() for c in cmdline], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                     start_new_session=True)
    sock = base / "my" / "mysqld.sock"
    for _ in range(120):
        if subprocess.run(["mariadb-admin", "--no-defaults", f"--socket={sock}", "-u", "root", "ping"],
                          capture_output=True).returncode == 0:
            return
        time.sleep(0.5)


def freeze(kind):
    """SIGSTOPs every process of the server; returns the function that thaws them."""
    pids = server_pids(kind)
    for pid in pids:
        os.kill(pid, signal.SIGSTOP)

    def thaw():
        for pid in pids:
            try:
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                pass
    return thaw


def server_rows(target, workdir, rows):
    out = []
    home, expected = setup_load(target, workdir, f"server-{target.name}", rows)
    pk.prepare_target(target, "add", rows)
    base = rc.run(home, home / "config" / "add.cfg", 600)
    if base.code != 0:
        row = rc.Row("faults", f"{target.name}: uninterrupted load")
        row.fail(f"exit {base.code}: {base.error_lines()[:2]}")
        return [row]
    faults = (("stopped and restarted", "in the middle of", 0.4), ("stopped and restarted", "near the end of", 0.95),
              ("frozen (SIGSTOP)", "in the middle of", 0.4))
    for fault, when, fraction in faults:
        row = rc.Row("faults", f"{target.name}: server {fault} {when} a load of {rows} rows")
        pk.prepare_target(target, "add", rows)
        started = time.monotonic()
        proc = rc.start_run(home, home / "config" / "add.cfg")
        time.sleep(base.seconds * fraction)
        thaw = None
        hit_at = []
        if fault.startswith("stopped"):
            stopper = threading.Thread(target=stop_and_restart, args=(target.kind, hit_at), daemon=True)
            stopper.start()
        else:
            thaw = freeze(target.kind)
            hit_at.append(time.monotonic())
        result = rc.finish_run(proc, started, BOUND + 90)
        ended = time.monotonic()
        if thaw:
            thaw()
        else:
            stopper.join(120)
        time.sleep(3)
        row.runs = 1
        for _ in range(60):
            try:
                target.rows("SELECT 1")
                break
            except RuntimeError:
                time.sleep(1)
        if not hit_at or hit_at[0] > ended:
            row.notes.append(f"the run ended (exit {result.code}, {result.seconds:.1f} s) before the server stopped")
        elif result.code == 0:
            found = pk.normalized(target.rows("SELECT code, name, qty, price FROM t"))
            if found != expected:
                row.fail(f"exit 0 after the server stopped, with {len(found)} of {len(expected)} rows in the table")
            else:
                row.notes.append("exit 0 with every row in the table (the fault came after its last write)")
        elif result.code is None:
            row.fail(f"the run did not end within {BOUND + 90} s (killed)")
        elif result.crashed:
            row.fail(f"exit {result.code} after {result.seconds:.0f} s")
        elif result.seconds > BOUND + base.seconds:
            row.fail(f"the error came after {result.seconds:.0f} s (bound {BOUND} s plus the load)")
        row.notes.append(f"exit {result.code} after {result.seconds:.1f} s: "
                         f"{(result.error_lines() or ['(no error line)'])[-1][:140]}")
        rerun = rc.run(home, home / "config" / "upsert.cfg", 600)
        found = pk.normalized(target.rows("SELECT code, name, qty, price FROM t"))
        if rerun.code != 0 or found != expected:
            row.fail(f"rerun exit {rerun.code}, {len(found)} of {len(expected)} rows equal: "
                     f"{sum(found.get(k) == v for k, v in expected.items())}")
        out.append(row)
    return out


def run_part(args, workdir):
    out = []
    for target in rc.targets(workdir, args.engines):
        out.append(lock_row(target, workdir))
        print(f"  {out[-1].tried}: {out[-1].failures} failures", file=sys.stderr)
    if "sqlite" in args.engines:
        out += disk_rows(workdir, args.fault_rows)
    for target in rc.targets(workdir, [e for e in args.engines if e != "sqlite"]):
        out += server_rows(target, workdir, args.fault_rows)
        print(f"  {target.name}: server faults done", file=sys.stderr)
    return out


def add_arguments(p):
    p.add_argument("--fault-rows", type=int, default=100000, help="rows of the loads the faults hit")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    rc.add_common_arguments(p)
    add_arguments(p)
    args = p.parse_args()
    rc.print_table(run_part(args, rc.workdir(args)))


if __name__ == "__main__":
    main()
