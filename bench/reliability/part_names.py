#!/usr/bin/python3
"""Hostile names of tables and columns, in the csv header and in the target, on every engine.

Each name is tried as a column (the same name in the csv header and in the target table) and as the name
of the target table. A run passes when the exact name is used (the rows arrive in that column or table,
value for value) or when it refuses with an error and writes nothing. It fails when it exits 0 with wrong
or missing rows, when it crashes, when an engine's parser complains (the name broke the statement it was
put into), or when anything else happened to the database: the table "t" that a
name tries to drop must still hold its row, and no other table may appear."""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import relcommon as rc  # noqa: E402

NAMES = {
    "double quote": 'a"b',
    "closing bracket": "a]b",
    "backtick": "a`b",
    "single quote": "a'b",
    "semicolon": "a;b",
    "blanks": " a  b ",
    "100 characters": "c" * 100,
    "non-Latin letters": "\u0446\u0435\u043d\u0430_\u4fa1\u683c_\u03c4\u03b9\u03bc\u03ae",
    "non-Latin letters only": "\u0446\u0435\u043d\u0430",
    "injection": 'x"; DROP TABLE t; --',
    "injection (backtick)": "x`; DROP TABLE t; --",
    "injection (bracket)": "x]; DROP TABLE t; --",
}
# What an engine's parser says when a name reached the statement unquoted or badly quoted, and what the
# dataset says when it did not recognise the table of its statement.
PARSER_ERRORS = ("syntax error", "unrecognized token", "error in your SQL syntax", "unterminated quoted",
                 "read-only dataset")
VALUES = [("K1", "v'1;\""), ("K2", "v2")]


def csv_field(text):
    return '"' + text.replace('"', '""') + '"'


def engine_name(target, name):
    """The name as the engine keeps it: PostgreSQL cuts names to 63 bytes, MariaDB refuses over 64."""
    if target.name == "PostgreSQL":
        encoded = name.encode()[:63]
        return encoded.decode("utf-8", "ignore")
    return name


def prepare(target, table, column):
    q = lambda n: rc.quote_ident(n, target.style)  # noqa: E731
    target.reset()
    target.execute(f"DROP TABLE IF EXISTS t;\nCREATE TABLE t (x INTEGER);\nINSERT INTO t VALUES (1);\n")
    target.execute(f"DROP TABLE IF EXISTS {q(table)};\n"
                   f"CREATE TABLE {q(table)} (k VARCHAR(10) PRIMARY KEY, {q(column)} VARCHAR(40));\n")


def one_case(target, home, table, column):
    """None when the run used the exact name or refused cleanly, else what went wrong."""
    q = lambda n: rc.quote_ident(n, target.style)  # noqa: E731
    try:
        prepare(target, table, column)
    except RuntimeError as e:
        return None, f"the engine itself refuses the name ({str(e).splitlines()[-1][:80]})"
    tables_before = target.tables()
    with open(home / "src.csv", "w", encoding="utf-8") as f:
        f.write(f"k;{csv_field(column)}\n")
        for k, v in VALUES:
            f.write(f"{k};{csv_field(v)}\n")
    cfg = home / "config" / "names.cfg"
    rc.write_config(cfg, target.connection_string(), table, rc.text_source(home, "src.csv"), ["k", column], "add")
    result = rc.run(home, cfg, 120)
    problems = []
    if result.code is None or result.crashed:
        problems.append(f"runner crashed or hung (exit {result.code})")
    if target.rows("SELECT x FROM t") != [("1",)]:
        problems.append("table t lost its row or was dropped")
    if target.tables() != tables_before:
        problems.append(f"tables changed: {sorted(target.tables() ^ tables_before)}")
    rows = sorted(target.rows(f"SELECT k, {q(column)} FROM {q(table)}"))
    if result.code == 0 and rows != VALUES:
        problems.append(f"exit 0 but the table holds {rows}")
    if result.code not in (0, None) and rows:
        problems.append(f"refused with exit {result.code} but wrote {rows}")
    parser = [line for line in result.output.splitlines() if any(p in line for p in PARSER_ERRORS)]
    if parser:
        problems.append(f"the name broke the statement: {parser[0].strip()[:120]}")
    refusal = None
    if result.code not in (0, None) and not problems:
        refusal = f"refused: {(result.error_lines() or ['(no error line)'])[-1][:160]}"
    return ("; ".join(problems) or None), refusal


def run_part(args, workdir):
    out = []
    for target in rc.targets(workdir, args.engines):
        home = rc.fresh_dir(workdir, f"names-{target.name}")
        (home / "config").mkdir()
        for place in ("column", "table"):
            row = rc.Row("hostile names", f"{target.name}: names as the {place} of csv and target")
            for label, name in NAMES.items():
                name = engine_name(target, name) if place == "table" else name
                table, column = (name, "v") if place == "table" else ("h", name)
                problem, refusal = one_case(target, home, table, column)
                row.runs += 1
                if problem:
                    row.fail(f"{label}: {problem}")
                elif refusal:
                    row.notes.append(f"{label}: {refusal}")
            out.append(row)
            print(f"  {row.tried}: {row.runs} runs, {row.failures} failures", file=sys.stderr)
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    rc.add_common_arguments(p)
    args = p.parse_args()
    rc.print_table(run_part(args, rc.workdir(args)))


if __name__ == "__main__":
    main()
