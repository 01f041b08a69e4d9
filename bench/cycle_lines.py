r"""Counts the memory that each round of a thread touches, from valgrind's lackey trace of a program.

    valgrind --tool=lackey --trace-mem=yes --log-fd=9 PROGRAM ... \
        9> >(python3 bench/cycle_lines.py PROGRAM FROM TO [--pages])

A round runs from an entry into the function FROM to the next entry into TO, both named as `nm -C` names them; the
two should lie on one thread, with no wait between them, so that no other thread's accesses come in between. Prints
the distinct lines of 64 bytes and pages of 4 KB of data and of code, and the instructions, of each round: the median,
the least, the most and the average, over the rounds after the first quarter, which leaves out the program's start.

With `--pages` after FROM and TO, it also prints each page of data that those rounds touched: its address, the lines of
it that a round touches on average, and the functions that touched them first in a round (a call into a library
counts for the nearest symbol before it), so that a page that a round touches for a line or two shows where it lies.
"""

import bisect
import collections
import re
import statistics
import subprocess
import sys

# Where valgrind loads a position-independent program.
LOAD_ADDRESS = 0x108000
ROUNDS = 300


def functions_of(program):
    """The program's functions as loaded, sorted by address: (address, name)."""
    symbols = subprocess.run(["nm", "-C", "--defined-only", program], capture_output=True, text=True, check=True).stdout
    functions = []
    for line in symbols.splitlines():
        value, kind, symbol = line.split(" ", 2)
        if kind in "tTwW":
            # The name without its parameters, which begin at the first parenthesis of no anonymous namespace.
            functions.append((int(value, 16) + LOAD_ADDRESS, re.sub(r"\((?!anonymous namespace\)).*", "", symbol)))
    return sorted(functions)


def address_of(functions, name, program):
    for address, symbol in functions:
        if symbol == name:
            return address
    sys.exit(f"{name} is not among the symbols of {program}")


def rounds(trace, start, end):
    """For each round: its lines of data, each with the address of the instruction that touched it first; its lines of
    code; its instructions."""
    data = code = None
    instructions = 0
    at = 0
    for line in trace:
        if line.startswith("I"):
            at = int(line[3:].split(",")[0], 16)
            if data is None:
                if at == start:
                    data, code, instructions = {}, set(), 0
                else:
                    continue
            elif at == end:
                yield data, code, instructions
                data = None
                continue
            code.add(at >> 6)
            instructions += 1
        elif data is not None and line[:2] in (" L", " S", " M"):
            address, size = line[3:].split(",")
            first = int(address, 16)
            for touched in (first >> 6, (first + int(size) - 1) >> 6):
                data.setdefault(touched, at)


def main():
    if len(sys.argv) not in (4, 5) or sys.argv[4:] not in ([], ["--pages"]):
        sys.exit(f"usage: {sys.argv[0]} PROGRAM FROM TO [--pages]")
    program, start, end = sys.argv[1:4]
    by_page = sys.argv[4:] == ["--pages"]
    functions = functions_of(program)
    addresses = [address for address, _ in functions]

    def function_at(address):
        index = bisect.bisect_right(addresses, address) - 1
        return functions[index][1] if index >= 0 else "?"

    counted = []
    touched = []
    for data, code, instructions in rounds(sys.stdin, address_of(functions, start, program),
                                           address_of(functions, end, program)):
        counted.append((len(data), len({line >> 6 for line in data}), len(code), len({line >> 6 for line in code}),
                        instructions))
        touched.append(data if by_page else None)
        if len(counted) == ROUNDS:
            break
    if not counted:
        sys.exit("no round was traced")
    steady = counted[len(counted) // 4:]
    print(f"{len(steady)} rounds")
    for column, what in enumerate(["lines of data", "pages of data", "lines of code", "pages of code",
                                   "instructions"]):
        values = [round_[column] for round_ in steady]
        print(f"{what}: {statistics.median(values)} (from {min(values)} to {max(values)}, {statistics.mean(values):.2f} "
              "on average)")
    page_lines = collections.Counter()
    page_functions = collections.defaultdict(set)
    for data in touched[len(counted) // 4:] if by_page else []:
        for line, at in data.items():
            page_lines[line >> 6] += 1
            page_functions[line >> 6].add(function_at(at))
    for page in sorted(page_lines):
        names = ", ".join(sorted(page_functions[page]))
        print(f"page {page << 12:#x}: {page_lines[page] / len(steady):.2f} lines, {names}")


if __name__ == "__main__":
    main()
