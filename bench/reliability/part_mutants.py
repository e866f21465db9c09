#!/usr/bin/python3
"""Truncated and mutated copies of the real fixture files, each imported by tallyport-run.

For each format (xls, xlsx, csv, dbf, mdb/accdb) mutants are made from the fixtures that import cleanly:
cut at a random point, random bytes changed, a block overwritten with zeros (every second mutant of a dBase
table with a memo file changes the memo file), and for xlsx a part of the package cut inside an intact zip. Each is loaded with "Add all records" into an SQLite table. Counted as
failures: a crash of the runner (a signal or an exit code other than 0, 1, 2), a run over 30 s, rows
committed from a file whose run ended with an error, and a silent result: a cut file (other than csv, which
declares no length) read as fewer records with exit 0."""

import argparse
import io
import random
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import relcommon as rc  # noqa: E402

FORMATS = {"xls": (".xls",), "xlsx": (".xlsx",), "csv": (".csv", ".txt"), "dbf": (".dbf",),
           "mdb": (".mdb", ".accdb")}
SIDECARS = (".dbt", ".fpt")
HANG_SECONDS = 30


def fixtures(fmt):
    folder = rc.FIXTURES / ("mdb" if fmt == "mdb" else fmt)
    if not folder.is_dir():
        return []
    return sorted(p for p in folder.iterdir() if p.suffix.lower() in FORMATS[fmt])


def sidecars(path):
    return [p for p in path.parent.iterdir()
            if p.stem.lower() == path.stem.lower() and p.suffix.lower() in SIDECARS]


def listed(*arguments):
    proc = subprocess.run([rc.program("reliability_tables"), *arguments], capture_output=True, timeout=60)
    names = proc.stdout.decode("utf-8", "replace").splitlines()
    return names if proc.returncode == 0 else []


def first_table(path):
    """The first table of a file and its first column, or None."""
    cs = rc.file_source(path, "")[0]
    # A dBase or text source is the folder; the file is its table.
    tables = [path.name] if path.suffix.lower() in (".dbf", ".csv", ".txt") else listed(cs)
    columns = [c for c in listed(cs, tables[0]) if c.strip()] if tables else []
    return (tables[0], columns[0]) if columns else None


def mutate(data, kind, rnd, name):
    if kind == "truncated":
        return data[:rnd.randrange(1, len(data))]
    if kind == "bytes":
        out = bytearray(data)
        for _ in range(rnd.randint(1, 8)):
            out[rnd.randrange(len(out))] = rnd.randrange(256)
        return bytes(out)
    if kind == "zeroed":
        out = bytearray(data)
        size = min(len(out), rnd.randint(16, 4096))
        start = rnd.randrange(len(out) - size + 1)
        out[start:start + size] = bytes(size)
        return bytes(out)
    # truncated-part: an xlsx whose largest part is cut, inside an intact zip
    src = zipfile.ZipFile(io.BytesIO(data))
    largest = max(src.infolist(), key=lambda i: i.file_size).filename
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            part = src.read(info.filename)
            if info.filename == largest:
                part = part[:rnd.randrange(1, max(2, len(part)))]
            dst.writestr(info.filename, part)
    return buf.getvalue()


class Case:
    """One fixture file ready to be mutated: its table and the number of records it imports."""

    def __init__(self, path, table, records):
        self.path, self.table, self.records = path, table, records


def import_file(home, target, path, table_column, limit):
    table, column = table_column
    target.reset()
    target.execute("CREATE TABLE m (v TEXT, n VARCHAR(5));")
    cfg = home / "config" / "m.cfg"
    rc.write_config(cfg, target.connection_string(), "m", rc.file_source(path, table), [column, ""], "add",
                    fixed=["n=x"])
    result = rc.run(home, cfg, limit)
    try:
        rows = target.rows("SELECT count(*) FROM m")[0][0]
        rows = int(rows)
    except Exception as e:  # noqa: BLE001 - a damaged target is reported, not raised
        rows = f"unreadable target: {e}"
    return result, rows


CUTS = (0.25, 0.5, 0.75, 0.99)


def cut_sweep(home, target, fmt, cases, keep):
    """Every fixture cut at fixed fractions of its length: an error naming the file, never fewer records
    with exit 0."""
    row = rc.Row("mutants", f"{fmt}: each fixture cut at {'/'.join(f'{int(c * 100)}' for c in CUTS)}% of its length")
    for case in cases:
        data = case.path.read_bytes()
        for cut in CUTS:
            folder = rc.fresh_dir(home, "mutant")
            mutant = folder / case.path.name
            mutant.write_bytes(data[:int(len(data) * cut)])
            for extra in sidecars(case.path):
                shutil.copy(extra, folder / extra.name)
            result, rows = import_file(home, target, mutant, case.table, HANG_SECONDS)
            row.runs += 1
            what = f"{case.path.name} cut at {int(cut * 100)}%"
            if "the reader stopped unexpectedly" in result.output:
                row.notes.append(f"reader process crashed (an error to the user): {what}")
            if result.code is None or result.crashed:
                row.fail(f"exit {result.code} after {result.seconds:.0f} s: {what}")
            elif not isinstance(rows, int) or (result.code != 0 and rows > 0):
                row.fail(f"{rows} rows committed from a file that errored: {what}")
            elif result.code == 0 and rows < case.records:
                row.fail(f"read as {rows} of {case.records} records with exit 0: {what}")
            elif result.code != 0 and case.path.name not in result.output:
                row.fail(f"the error does not name the file: {what}: {result.error_lines()[-1:]}")
            else:
                continue
            kept = Path(keep) / fmt
            kept.mkdir(parents=True, exist_ok=True)
            shutil.copy(mutant, kept / f"cut{int(cut * 100)}-{case.path.name}")
    print(f"  {row.tried}: {row.runs} runs, {row.failures} failures", file=sys.stderr)
    return row


def run_part(args, workdir):
    rnd = random.Random(args.seed)
    home = rc.fresh_dir(workdir, "mutants")
    (home / "config").mkdir()
    target = rc.SqliteTarget(home)
    out = []
    for fmt in args.formats:
        row = rc.Row("mutants", f"{fmt}: mutants of the real fixtures (cut, bytes, zeroed)")
        cases = []
        for path in fixtures(fmt):
            table = first_table(path)
            if table is None:
                row.notes.append(f"{path.name}: no table listed; left out")
                continue
            folder = rc.fresh_dir(home, "orig")
            copy = folder / path.name
            shutil.copy(path, copy)
            for extra in sidecars(path):
                shutil.copy(extra, folder / extra.name)
            result, rows = import_file(home, target, copy, table, 120)
            if result.code != 0 or not isinstance(rows, int):
                row.notes.append(f"{path.name}: the unchanged file does not import (exit {result.code}: "
                                 f"{result.error_lines()[-2:]}); left out")
                continue
            cases.append(Case(path, table, rows))
        if not cases:
            row.notes.append("no fixtures found")
            out.append(row)
            continue
        if fmt != "csv":
            out.append(cut_sweep(home, target, fmt, cases, args.keep))
        kinds = ["truncated", "bytes", "zeroed"] + (["truncated-part"] if fmt == "xlsx" else [])
        counts = {"crash": 0, "hang": 0, "rows after error": 0, "silent": 0, "error": 0, "clean": 0,
                  "reader process crashed (an error to the user)": 0}
        for i in range(args.mutants):
            case = cases[i % len(cases)]
            kind = kinds[(i // len(cases)) % len(kinds)]
            folder = rc.fresh_dir(home, "mutant")
            mutant = folder / case.path.name
            memos = sidecars(case.path)
            # Every second mutant of a table with a memo file changes the memo file instead.
            if memos and kind != "truncated-part" and (i // len(cases)) % 2:
                shutil.copy(case.path, mutant)
                for extra in memos[1:]:
                    shutil.copy(extra, folder / extra.name)
                (folder / memos[0].name).write_bytes(mutate(memos[0].read_bytes(), kind, rnd, memos[0].name))
                mutant_label = f"{memos[0].name} of "
            else:
                mutant.write_bytes(mutate(case.path.read_bytes(), kind, rnd, case.path.name))
                for extra in memos:
                    shutil.copy(extra, folder / extra.name)
                mutant_label = ""
            result, rows = import_file(home, target, mutant, case.table, HANG_SECONDS)
            row.runs += 1
            what = f"{mutant_label}{case.path.name} {kind} (kept in {args.keep}/{fmt}-{i}/)"
            failed = None
            if result.code is None:
                counts["hang"] += 1
                failed = f"over {HANG_SECONDS} s: {what}"
            elif result.crashed:
                counts["crash"] += 1
                failed = f"runner crashed (exit {result.code}): {what}"
            elif not isinstance(rows, int):
                failed = f"{rows}: {what}"
            elif result.code != 0 and rows > 0:
                counts["rows after error"] += 1
                failed = f"{rows} rows committed from a file that errored ({result.error_lines()[-1:]}): {what}"
            elif (result.code == 0 and kind.startswith("truncated") and fmt != "csv"
                  and rows < case.records):
                counts["silent"] += 1
                failed = f"cut file read as {rows} of {case.records} records with exit 0: {what}"
            else:
                counts["error" if result.code else "clean"] += 1
            crashed_reader = "the reader stopped unexpectedly" in result.output
            if crashed_reader:
                counts["reader process crashed (an error to the user)"] += 1
            if failed:
                row.fail(failed)
            if failed or crashed_reader:
                keep = Path(args.keep) / f"{fmt}-{i}"
                if keep.exists():
                    shutil.rmtree(keep)
                shutil.copytree(folder, keep)
        row.notes.append(", ".join(f"{k}: {v}" for k, v in counts.items()))
        out.append(row)
        print(f"  {row.tried}: {row.runs} runs, {row.failures} failures", file=sys.stderr)
    return out


def add_arguments(p):
    p.add_argument("--mutants", type=int, default=60,
                   help="mutants per format (full run: 500)")
    p.add_argument("--formats", default=",".join(FORMATS), type=lambda s: s.split(","))
    p.add_argument("--keep", default="/tmp/tallyport-reliability-failed",
                   help="folder where the mutants that failed are kept")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    rc.add_common_arguments(p)
    add_arguments(p)
    args = p.parse_args()
    rc.print_table(run_part(args, rc.workdir(args)))


if __name__ == "__main__":
    main()
