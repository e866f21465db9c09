"""Shared pieces of the reliability harness: where the programs are, configurations written as a user
writes them, the target engines (SQLite through the sqlite3 module, PostgreSQL and MariaDB through their
command-line clients) and running tallyport-run under a time limit."""

import os
import shutil
import signal
import sqlite3
import subprocess
import time
from dataclasses import dataclass, field
from decimal import Decimal, InvalidOperation
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BIN = Path(os.environ.get("TALLYPORT_BIN", ROOT / "build" / "release" / "bin"))
# The real-data fixtures beside the project, as the tests find them.
FIXTURES = Path(os.environ.get("TALLYPORT_REAL_FIXTURES", ROOT.parent / "shared" / "fixtures" / "real"))


@dataclass
class Row:
    """One line of the harness's table."""

    part: str
    tried: str
    runs: int = 0
    failures: int = 0
    notes: list = field(default_factory=list)

    def fail(self, note):
        self.failures += 1
        if len(self.notes) < 12:
            self.notes.append(note)


def program(name):
    path = BIN / name
    if not path.exists():
        raise SystemExit(f"{path} is missing: build first (sh scripts/build.sh)")
    return str(path)


# ---------------------------------------------------------------------------------------------------------
# Configurations


def text_source(folder, file_name):
    """The source part of a configuration reading a ';'-delimited text file with a title line."""
    return (
        f'Provider=Microsoft.Jet.OLEDB.4.0;Data Source={folder};Extended Properties="text;HDR=YES;FMT=Delimited(;)"',
        file_name,
        f"SELECT * FROM {file_name} WHERE 1=1",
    )


def file_source(path, table):
    """The source part of a configuration reading a workbook, dBase or Access file as a user picks it."""
    path = Path(path)
    ext = path.suffix.lower()
    if ext == ".xls":
        cs = f'Provider=Microsoft.Jet.OLEDB.4.0;Data Source={path};Extended Properties="Excel 8.0;HDR=YES"'
    elif ext == ".xlsx":
        cs = f'Provider=Microsoft.ACE.OLEDB.12.0;Data Source={path};Extended Properties="Excel 12.0 Xml;HDR=YES"'
    elif ext == ".dbf":
        cs = f'Provider=Microsoft.Jet.OLEDB.4.0;Data Source={path.parent};Extended Properties="dBASE IV"'
    elif ext in (".csv", ".txt"):
        return text_source(path.parent, path.name)
    else:
        cs = f"Provider=Microsoft.ACE.OLEDB.12.0;Data Source={path}"
    return cs, table, f"SELECT * FROM [{table}] WHERE 1=1"


def window_select(table):
    """The target statement the window stores for a table: the name bare when it has only letters, digits
    and . $ # @, otherwise in brackets with a closing bracket doubled."""
    if table and all(c.isalnum() or c in ".$#@" for c in table):
        return f"SELECT * FROM {table}"
    return "SELECT * FROM [" + table.replace("]", "]]") + "]"


IMPORT_TYPES = {"add": 0, "update": 1, "upsert": 2, "addnew": 3}


def write_config(path, target_cs, target_table, source, columns, import_type="add", compare=(), fixed=()):
    """Writes a configuration file as the window stores it.

    columns: for each column of the target table in its order, the source field mapped to it ('' for none);
    compare: the target columns (by index) compared to find the record to update;
    fixed: 'Field=Value' lines of fixed values."""
    source_cs, source_table, source_select = source
    setting = ["[xLoadwellForm.rgTyp]", f"ItemIndex={IMPORT_TYPES[import_type]}", ""]
    setting += ["[xLoadwellForm.mVal]", f"ItemsCount={len(fixed)}"]
    setting += [f"Item{i}={line}" for i, line in enumerate(fixed)] + [""]
    setting += ["[xLoadwellForm.chUseValAddOnly]", "State=0", ""]
    setting += ["[xLoadwellForm.mCalc]", "ItemsCount=0", ""]
    for i, name in enumerate(columns):
        setting += [f"[xLoadwellForm.sb1cb{i}_nostore]", f"Text={name}", ""]
        setting += [f"[xLoadwellForm.sb2cb{i}_nostore]", f"Text={name if i in compare else ''}", ""]
    setting += ["[xLoadwellForm]", "Filter=", "Filtered=0", ""]
    setting += ["[SourceData]", f"ConnectionString={source_cs}", f"TableName={source_table}",
                f"SelectCmd={source_select}", ""]
    # The target's "Type of import" box: 0 opens the table empty (adding only), 1 loads it for updates.
    lines = ["[Main.mTarget]", "ItemsCount=4", f"Item0=ConnectionString={target_cs}",
             f"Item1=TableName={target_table}", f"Item2=SelectCmd={window_select(target_table)}",
             f"Item3=ImportTyp={0 if import_type == 'add' else 1}", "", "[Main.mSetting]",
             f"ItemsCount={len(setting)}"]
    lines += [f"Item{i}={line}" for i, line in enumerate(setting)]
    lines += ["", "[Main.chLogInfo]", "State=1", "", "[Main.chLogResult]", "State=1", "",
              "[Main.chLogWarning]", "State=1", "", "[Main.chLogError]", "State=1", "",
              "[Main.rbSendNever]", "Checked=1", ""]
    Path(path).write_text("\n".join(lines), encoding="utf-8")


# ---------------------------------------------------------------------------------------------------------
# Running the runner


@dataclass
class RunResult:
    code: int  # exit code; negative: the signal that ended it; None: still running when it was killed
    seconds: float
    output: str

    @property
    def crashed(self):
        return self.code is not None and (self.code < 0 or self.code > 2)

    def error_lines(self):
        return [line for line in self.output.splitlines() if "rror" in line or "failed" in line.lower()]


def start_run(home, config):
    return subprocess.Popen([program("tallyport-run"), "--home", str(home), str(config)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)


def finish_run(proc, started, limit):
    try:
        out, _ = proc.communicate(timeout=max(0.1, limit - (time.monotonic() - started)))
        return RunResult(proc.returncode, time.monotonic() - started, out.decode("utf-8", "replace"))
    except subprocess.TimeoutExpired:
        kill_tree(proc.pid)
        out, _ = proc.communicate()
        return RunResult(None, time.monotonic() - started, out.decode("utf-8", "replace"))


def run(home, config, limit=120):
    started = time.monotonic()
    return finish_run(start_run(home, config), started, limit)


def children(pid):
    """The pids of the direct children of a process."""
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += [int(p) for p in f.read().split()]
    except OSError:
        pass
    return found


def kill_tree(pid):
    for child in children(pid):
        kill_tree(child)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


# ---------------------------------------------------------------------------------------------------------
# Target engines


def norm(value):
    """A value as text comparable across engines: numbers without trailing zeros, None as None."""
    if value is None:
        return None
    if isinstance(value, (int, float)):
        value = repr(value) if isinstance(value, float) else str(value)
    try:
        d = Decimal(value)
        if d.is_finite() and any(c.isdigit() for c in value) and value.strip() == value:
            return format(d.normalize(), "f")
    except (InvalidOperation, ValueError):
        pass
    return value


def quote_ident(name, style):
    if style == "mysql":
        return "`" + name.replace("`", "``") + "`"
    return '"' + name.replace('"', '""') + '"'


def quote_text(value):
    return "'" + value.replace("'", "''") + "'"


class SqliteTarget:
    name = "SQLite"
    style = "ansi"

    def __init__(self, workdir):
        self.path = Path(workdir) / "target.db"

    def connection_string(self):
        return f"Provider=SQLite;Data Source={self.path}"

    def reset(self):
        for suffix in ("", "-journal", "-wal", "-shm"):
            p = Path(str(self.path) + suffix)
            if p.exists():
                p.unlink()

    def execute(self, sql):
        con = sqlite3.connect(self.path, timeout=30)
        try:
            con.executescript(sql)
            con.commit()
        finally:
            con.close()

    def rows(self, sql):
        con = sqlite3.connect(self.path, timeout=30)
        try:
            return [tuple(norm(v) for v in r) for r in con.execute(sql)]
        finally:
            con.close()

    def integrity(self):
        result = self.rows("PRAGMA integrity_check")
        return None if result == [("ok",)] else f"integrity_check: {result[:3]}"

    def tables(self):
        return {r[0] for r in self.rows("SELECT name FROM sqlite_master WHERE type='table'")}


class ServerTarget:
    """PostgreSQL or MariaDB of scripts/test-servers.sh, reached with the command-line client."""

    def __init__(self, kind):
        self.kind = kind
        self.name = "PostgreSQL" if kind == "pg" else "MariaDB"
        self.style = "ansi" if kind == "pg" else "mysql"
        pre = "TALLYPORT_TEST_PG_" if kind == "pg" else "TALLYPORT_TEST_MYSQL_"
        self.host, self.port, self.user, self.password, self.database = (
            os.environ[pre + k] for k in ("HOST", "PORT", "USER", "PASSWORD", "DATABASE"))

    @staticmethod
    def available(kind):
        return ("TALLYPORT_TEST_PG_PORT" if kind == "pg" else "TALLYPORT_TEST_MYSQL_PORT") in os.environ

    def connection_string(self):
        provider = "PostgreSQL" if self.kind == "pg" else "MariaDB"
        return (f"Provider={provider};Server={self.host};Port={self.port};Database={self.database};"
                f"User ID={self.user};Password={self.password}")

    def _client(self, sql, timeout=120):
        if self.kind == "pg":
            cmd = ["psql", "-X", "-q", "-h", self.host, "-p", str(self.port), "-U", self.user, "-d",
                   self.database, "-At", "-F", "\t", "-v", "ON_ERROR_STOP=1"]
            env = dict(os.environ, PGPASSWORD=self.password, PGOPTIONS="-c client_min_messages=warning")
        else:
            cmd = ["mariadb", "--no-defaults", "-h", self.host, "-P", str(self.port), "-u", self.user,
                   f"-p{self.password}", "-D", self.database, "-N", "-B", "--raw"]
            env = None
        proc = subprocess.run(cmd, input=sql.encode(), capture_output=True, timeout=timeout, env=env)
        if proc.returncode != 0:
            raise RuntimeError(f"{self.name}: {proc.stderr.decode(errors='replace').strip()}")
        return proc.stdout.decode("utf-8", "replace")

    def reset(self):
        pass

    def execute(self, sql):
        self._client(sql)

    def rows(self, sql):
        out = self._client(sql + ";")
        result = []
        for line in out.splitlines():
            values = line.split("\t")
            if self.kind == "mysql":
                values = [None if v == "NULL" else v for v in values]
            else:
                values = [None if v == "" else v for v in values]
            result.append(tuple(norm(v) for v in values))
        return result

    def integrity(self, table="t"):
        if self.kind == "mysql":
            result = self.rows(f"CHECK TABLE {table}")
            bad = [r for r in result if r[-1] != "OK"]
            return f"CHECK TABLE: {bad}" if bad else None
        self.rows(f"SELECT count(*) FROM {table}")  # a damaged heap or index fails the read
        return None

    def tables(self):
        if self.kind == "pg":
            return {r[0] for r in self.rows("SELECT tablename FROM pg_tables WHERE schemaname='public'")}
        return {r[0] for r in self.rows("SHOW TABLES")}


def targets(workdir, engines):
    """The targets among engines ('sqlite', 'pg', 'mysql') that can run here."""
    found = []
    for kind in engines:
        if kind == "sqlite":
            found.append(SqliteTarget(workdir))
        elif ServerTarget.available(kind):
            found.append(ServerTarget(kind))
    return found


def fresh_dir(base, name):
    path = Path(base) / name
    if path.exists():
        shutil.rmtree(path)
    path.mkdir(parents=True)
    return path


# ---------------------------------------------------------------------------------------------------------
# Command line and the table


def add_common_arguments(p):
    p.add_argument("--workdir", default=os.environ.get("TMPDIR", "/tmp") + "/tallyport-reliability",
                   help="scratch folder (emptied first)")
    p.add_argument("--engines", default="sqlite,pg,mysql", type=lambda s: s.split(","),
                   help="target engines; pg and mysql need the variables of scripts/test-servers.sh")
    p.add_argument("--seed", type=int, default=17)


def workdir(args):
    path = Path(args.workdir)
    if path.exists():
        shutil.rmtree(path)
    path.mkdir(parents=True)
    return path


def print_table(rows, out=None):
    import sys
    out = out or sys.stdout
    width = max([len(r.tried) for r in rows] + [5])
    part_width = max([len(r.part) for r in rows] + [4])
    print(f"{'part':<{part_width}}  {'tried':<{width}}  {'runs':>6}  {'failures':>8}", file=out)
    for r in rows:
        print(f"{r.part:<{part_width}}  {r.tried:<{width}}  {r.runs:>6}  {r.failures:>8}", file=out)
    noted = [r for r in rows if r.notes]
    if noted:
        print("\nnotes:", file=out)
        for r in noted:
            for n in r.notes:
                print(f"  [{r.part}] {r.tried}: {n}", file=out)
