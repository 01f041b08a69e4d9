"""Counts the memory that each round of a thread touches, from valgrind's lackey trace of a program.

    valgrind --tool=lackey --trace-mem=yes --log-fd=9 PROGRAM ... 9> >(python3 bench/cycle_lines.py PROGRAM FROM TO)

A round runs from an entry into the function FROM to the next entry into TO, both named as `nm -C` names them or given
as an address in the program (0x...), such as the instruction after a call; the two should lie on one thread, with no
wait between them, so that no other thread's accesses come in between. Prints the distinct lines of 64 bytes and pages
of 4 KB of data and of code, and the instructions, of each round: the median, the least and the most, over the rounds
after the first quarter, which leaves out the program's start.

With `--where UNSTRIPPED` (the same build before `strip -g`) it also prints the last round's lines of data page by page,
each with the code that touched it first, as `llvm-symbolizer-19` names it (the inlined functions, innermost first); a
line that the C library touched first is put to the program's code that ran last before it, its caller.
"""

import argparse
import collections
import statistics
import subprocess
import sys

# Where valgrind loads a position-independent program.
LOAD_ADDRESS = 0x108000
ROUNDS = 300


def address_of(program, name):
    if name.startswith("0x"):
        return int(name, 16) + LOAD_ADDRESS
    symbols = subprocess.run(["nm", "-C", program], capture_output=True, text=True, check=True).stdout
    for line in symbols.splitlines():
        value, _, symbol = line.split(" ", 2)
        if symbol.split("(")[0] == name:
            return int(value, 16) + LOAD_ADDRESS
    sys.exit(f"{name} is not among the symbols of {program}")


def text_range(program):
    """Where the program's own code lies once loaded."""
    sections = subprocess.run(["readelf", "-SW", program], capture_output=True, text=True, check=True).stdout
    for line in sections.splitlines():
        fields = line.replace("[ ", "[").split()
        if len(fields) > 5 and fields[1] == ".text":
            return LOAD_ADDRESS + int(fields[3], 16), LOAD_ADDRESS + int(fields[3], 16) + int(fields[5], 16)
    sys.exit(f"{program} has no .text")


def rounds(trace, start, end, own_code):
    """Each round's lines of data, each with the program's instruction that touched it first; its lines of code."""
    data = code = None
    instructions = 0
    toucher = 0
    for line in trace:
        if line.startswith("I"):
            address = int(line[3:].split(",")[0], 16)
            if data is None:
                if address == start:
                    data, code, instructions = {}, set(), 0
                else:
                    continue
            elif address == end:
                yield data, code, instructions
                data = None
                continue
            code.add(address >> 6)
            instructions += 1
            if own_code[0] <= address < own_code[1]:
                toucher = address
        elif data is not None and line[:2] in (" L", " S", " M"):
            address, size = line[3:].split(",")
            first = int(address, 16)
            for data_line in (first >> 6, (first + int(size) - 1) >> 6):
                data.setdefault(data_line, toucher)


def print_where(unstripped, data):
    touchers = sorted(set(data.values()))
    symbolized = subprocess.run(["llvm-symbolizer-19", f"--obj={unstripped}", "--inlining", "--functions=short"],
                                input="\n".join(hex(address - LOAD_ADDRESS) for address in touchers),
                                capture_output=True, text=True, check=True).stdout.strip().split("\n\n")
    names = {}
    for address, frames in zip(touchers, symbolized):
        lines = frames.splitlines()
        names[address] = " < ".join(f"{lines[i]} ({lines[i + 1].rsplit('/', 1)[-1].rsplit(':', 1)[0]})"
                                    for i in range(0, len(lines) - 1, 2))
    pages = collections.defaultdict(list)
    for data_line in sorted(data):
        pages[data_line >> 6].append(data_line)
    for page, lines in sorted(pages.items()):
        print(f"page {page << 12:#x}: {len(lines)} lines")
        for data_line in lines:
            print(f"  +{(data_line << 6) & 0xfff:#05x} {names[data[data_line]]}")


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("program")
    arguments.add_argument("start")
    arguments.add_argument("end")
    arguments.add_argument("--where", metavar="UNSTRIPPED")
    options = arguments.parse_args()
    program = options.program
    counted = []
    last = None
    for data, code, instructions in rounds(sys.stdin, address_of(program, options.start),
                                           address_of(program, options.end), text_range(program)):
        counted.append((len(data), len({line >> 6 for line in data}), len(code), len({line >> 6 for line in code}),
                        instructions))
        last = data
        if len(counted) == ROUNDS:
            break
    if not counted:
        sys.exit("no round was traced")
    steady = counted[len(counted) // 4:]
    print(f"{len(steady)} rounds")
    for column, what in enumerate(["lines of data", "pages of data", "lines of code", "pages of code",
                                   "instructions"]):
        values = [round_[column] for round_ in steady]
        print(f"{what}: {statistics.median(values)} (from {min(values)} to {max(values)})")
    if options.where:
        print_where(options.where, last)


if __name__ == "__main__":
    main()
