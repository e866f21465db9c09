#!/usr/bin/python3
"""Tallyport's reliability harness: runs its parts and prints a table (part, tried, runs, failures).

Parts (each also runs on its own as part_<name>.py with the same options):
  kill     kill -9 of tallyport-run and of tallyport-reader at random moments of a large load (part_kill.py)
  mutants  truncated and mutated copies of the real fixture files (part_mutants.py)
  names    hostile table and column names (part_names.py)
  faults   lock time-outs, full disk (tmpfs), server stopped or frozen during a load (part_faults.py)

The defaults are smaller than the full figures so that one run finishes in about 12 minutes on two cores:
  --kill-rows 100000 --kill-runs 3 --mutants 60 --fault-rows 100000
The full figures: --kill-rows 1000000 --kill-runs 50 --mutants 500 (hours on two cores).
--smoke runs every part once, quickly.

PostgreSQL and MariaDB take part when the variables of scripts/test-servers.sh are set:
  sh scripts/test-servers.sh start /tmp/rel.env && . /tmp/rel.env
  /usr/bin/python3 bench/reliability/reliability.py
  sh scripts/test-servers.sh stop /tmp/rel.env
The full-disk rows mount a small tmpfs and so need root; the server faults stop, freeze and restart the test
servers (never run them against a server you care about). Programs are taken from build/release/bin
(TALLYPORT_BIN), fixtures from ../shared/fixtures/real beside the project (TALLYPORT_REAL_FIXTURES). Exit code: 0 when every
row has 0 failures, 1 otherwise."""

import argparse
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import part_faults  # noqa: E402
import part_kill  # noqa: E402
import part_mutants  # noqa: E402
import part_names  # noqa: E402
import relcommon as rc  # noqa: E402

PARTS = {"kill": part_kill, "mutants": part_mutants, "names": part_names, "faults": part_faults}


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    rc.add_common_arguments(p)
    p.add_argument("--parts", default=",".join(PARTS), type=lambda s: s.split(","),
                   help="parts to run (default: all)")
    p.add_argument("--smoke", action="store_true", help="every part once, quickly")
    for module in PARTS.values():
        if hasattr(module, "add_arguments"):
            module.add_arguments(p)
    args = p.parse_args()
    if args.smoke:
        args.rows, args.runs, args.mutants, args.fault_rows = 20000, 1, 4, 20000
    workdir = rc.workdir(args)
    rows = []
    started = time.monotonic()
    for name in args.parts:
        print(f"{name} ...", file=sys.stderr)
        rows += PARTS[name].run_part(args, workdir)
    print(f"\n{' '.join(sys.argv)}  ({time.monotonic() - started:.0f} s)\n")
    rc.print_table(rows)
    sys.exit(1 if any(r.failures for r in rows) else 0)


if __name__ == "__main__":
    main()
