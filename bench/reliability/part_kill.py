#!/usr/bin/python3
"""kill -9 of tallyport-run, and separately of its tallyport-reader, at random moments of a large load.

For each engine, type of import ("Add all records", "Update found records and add others") and victim, a
run is killed at a random moment of the load. Afterwards: the target passes the engine's integrity check,
every row equals its source row (or, for the update, the row that was there before), and a rerun of the
update converges to the uninterrupted result. A killed reader must make the runner end with an error, never
with exit 0 and missing rows; a killed runner must not leave its reader running."""

import argparse
import random
import signal
import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import relcommon as rc  # noqa: E402

COLUMNS = ["code", "name", "qty", "price"]
MODES = {"add": "Add all records", "upsert": "Update found records and add others"}


def source_rows(n):
    return [(f"C{i:07d}", f"Name {i} \u00e9\u017e'", str(i % 1000), f"{i % 997}.{i % 100:02d}") for i in range(n)]


def old_rows(n):
    """What the update finds in the target before it runs: every second record, with other values."""
    return [(f"C{i:07d}", f"Old {i}", "-1", "0.50") for i in range(0, n, 2)]


def write_source(folder, rows):
    with open(folder / "src.csv", "w", encoding="utf-8") as f:
        f.write(";".join(COLUMNS) + "\n")
        for r in rows:
            f.write(";".join(r) + "\n")


def prepare_target(target, mode, n):
    target.reset()
    target.execute("DROP TABLE IF EXISTS t;\n"
                   "CREATE TABLE t (code VARCHAR(20) PRIMARY KEY, name VARCHAR(60), qty INTEGER, "
                   "price NUMERIC(12,2));\n")
    if mode == "upsert":
        rows = old_rows(n)
        for start in range(0, len(rows), 5000):
            values = ",".join(f"({rc.quote_text(a)},{rc.quote_text(b)},{c},{d})" for a, b, c, d in rows[start:start + 5000])
            target.execute(f"INSERT INTO t VALUES {values};\n")


def normalized(rows):
    return {r[0]: tuple(rc.norm(v) for v in r) for r in rows}


def check_after_kill(target, mode, expected, before):
    """None when the interrupted table is sound, else what is wrong."""
    problem = target.integrity()
    if problem:
        return problem
    found = target.rows("SELECT code, name, qty, price FROM t")
    codes = [r[0] for r in found]
    if len(codes) != len(set(codes)):
        return "a record is in the table twice"
    for r in found:
        if r != expected.get(r[0]) and r != before.get(r[0]):
            return f"row {r} equals neither its source row nor the row before"
    return None


def one_run(target, home, mode, victim, n, expected, before, duration, rnd):
    prepare_target(target, mode, n)
    started = time.monotonic()
    proc = rc.start_run(home, home / "config" / f"{mode}.cfg")
    moment = started + rnd.uniform(0.05, 0.95) * duration
    reader = None
    while time.monotonic() < moment and proc.poll() is None:
        if reader is None:
            kids = rc.children(proc.pid)
            reader = kids[0] if kids else None
        time.sleep(0.005)
    hit = proc.poll() is None
    pid = proc.pid if victim == "runner" else reader
    if hit and pid:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:  # the reader had just ended
            hit = False
    result = rc.finish_run(proc, started, duration * 3 + 60)
    problems = []
    if victim == "runner" and hit and reader:
        deadline = time.monotonic() + 5
        while rc.alive(reader) and time.monotonic() < deadline:
            time.sleep(0.05)
        if rc.alive(reader):
            problems.append("the reader outlived its killed runner by 5 s")
            rc.kill_tree(reader)
    if victim == "reader" and hit and pid:
        if result.code is None:
            problems.append("the runner did not end after its reader was killed")
        elif result.code == 0 and len(target.rows("SELECT code FROM t")) != len(expected):
            problems.append("reader killed: exit 0 with missing rows")
        elif result.crashed:
            problems.append(f"runner crashed (exit {result.code}) when its reader was killed")
    problem = check_after_kill(target, mode, expected, before)
    if problem:
        problems.append(problem)
    rerun = rc.run(home, home / "config" / "upsert.cfg", duration * 4 + 60)
    if rerun.code != 0:
        problems.append(f"rerun exit {rerun.code}: {rerun.error_lines()[:2]}")
    else:
        found = normalized(target.rows("SELECT code, name, qty, price FROM t"))
        if found != expected:
            wrong = [k for k in expected if found.get(k) != expected[k]][:3]
            problems.append(f"rerun did not converge ({len(found)} rows; first differences {wrong})")
    return hit, problems


def run_part(args, workdir):
    rnd = random.Random(args.seed)
    rows_out = []
    src = source_rows(args.rows)
    expected = normalized(src)
    for target in rc.targets(workdir, args.engines):
        home = rc.fresh_dir(workdir, f"kill-{target.name}")
        (home / "config").mkdir()
        write_source(home, src)
        source = rc.text_source(home, "src.csv")
        for mode in ("add", "upsert"):
            rc.write_config(home / "config" / f"{mode}.cfg", target.connection_string(), "t", source, COLUMNS,
                            mode, compare=(0,) if mode == "upsert" else ())
        for mode in args.modes:
            before = normalized(old_rows(args.rows)) if mode == "upsert" else {}
            prepare_target(target, mode, args.rows)
            base = rc.run(home, home / "config" / f"{mode}.cfg", 600)
            if base.code != 0:
                row = rc.Row("kill -9", f"{target.name}, {MODES[mode]}: uninterrupted load")
                row.runs = 1
                row.fail(f"uninterrupted load failed (exit {base.code}): {base.error_lines()[:3]}")
                rows_out.append(row)
                continue
            for victim in ("runner", "reader"):
                row = rc.Row("kill -9", f"{target.name}, {MODES[mode]}, {args.rows} rows, tallyport-{victim}")
                missed = 0
                for _ in range(args.runs):
                    hit, problems = one_run(target, home, mode, victim, args.rows, expected, before,
                                            base.seconds, rnd)
                    row.runs += 1
                    missed += 0 if hit else 1
                    if problems:
                        row.fail("; ".join(problems))
                if missed:
                    row.notes.append(f"{missed} run(s) ended before the kill moment")
                rows_out.append(row)
                print(f"  {row.tried}: {row.runs} runs, {row.failures} failures", file=sys.stderr)
    return rows_out


def add_arguments(p):
    p.add_argument("--kill-rows", dest="rows", type=int, default=100000,
                   help="rows of the load (full run: 1000000)")
    p.add_argument("--kill-runs", dest="runs", type=int, default=3,
                   help="kills per engine, type of import and victim (full run: 50)")
    p.add_argument("--kill-modes", dest="modes", default="add,upsert", type=lambda s: s.split(","))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    rc.add_common_arguments(p)
    add_arguments(p)
    args = p.parse_args()
    rc.print_table(run_part(args, rc.workdir(args)))


if __name__ == "__main__":
    main()
