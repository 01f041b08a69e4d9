"""Runs benchmark programs and prints their figures beside their targets; fails when one is missed."""

import json
import operator
import os
import subprocess
import sys
import tempfile

RELATIONS = {"<=": operator.le, ">=": operator.ge}
BOOKKEEPING = {"family_index", "per_family_instance_index", "repetitions", "repetition_index", "threads",
               "iterations", "real_time", "cpu_time", "error_occurred"}


def run(program, arguments):
    """The results that a program wrote, and the status it ended with."""
    with tempfile.NamedTemporaryFile(suffix=".json") as output:
        status = subprocess.run([program, *arguments, f"--benchmark_out={output.name}"],
                                stdout=subprocess.DEVNULL).returncode
        try:
            return json.load(output)["benchmarks"], status
        except (ValueError, KeyError, TypeError):
            return [], status


def rows_of(result):
    """One (benchmark, figure, value, target, verdict) for each counter."""
    name = result["name"].split("/iterations")[0]
    if result.get("error_occurred"):
        yield name, result["error_message"], "", "", "MISSED"
        return
    if result.get("label"):
        yield name, "conditions", result["label"], "", ""
    for figure, value in result.items():
        if figure in BOOKKEEPING or isinstance(value, str) or figure[-2:] in RELATIONS:
            continue
        target = verdict = ""
        for relation, holds in RELATIONS.items():
            limit = result.get(f"{figure} {relation}")
            if limit is not None:
                target, verdict = f"{relation} {limit:g}", "ok" if holds(value, limit) else "MISSED"
        yield name, figure, f"{value:.4g}", target, verdict
    # A target whose figure the benchmark never gave was not met.
    for counter, limit in result.items():
        figure, _, relation = counter.rpartition(" ")
        if relation in RELATIONS and figure and figure not in result:
            yield name, f"{figure} (not measured)", "", f"{relation} {limit:g}", "MISSED"


def rows_of_program(program, arguments):
    """The rows of each of a program's results; a program that failed, or gave none, is a target missed."""
    results, status = run(program, arguments)
    for result in results:
        yield from rows_of(result)
    name = os.path.basename(program)
    if status < 0:
        yield name, f"ended by signal {-status}", "", "", "MISSED"
    elif status > 0:
        yield name, f"ended with status {status}", "", "", "MISSED"
    elif not results:
        yield name, "gave no figures", "", "", "MISSED"


def main(words):
    """Programs, and options (words that begin with --) that each of them is given."""
    programs = [word for word in words if not word.startswith("--")]
    arguments = [word for word in words if word.startswith("--")]
    if not programs:
        print("no benchmark program to run", file=sys.stderr)
        return 1
    rows = [("benchmark", "figure", "value", "target", "")]
    rows += [row for program in programs for row in rows_of_program(program, arguments)]
    widths = [max(map(len, column)) for column in zip(*rows)]
    for row in rows:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
    return 1 if any(row[-1] == "MISSED" for row in rows) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
