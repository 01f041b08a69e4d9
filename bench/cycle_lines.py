"""Counts the memory that each round of a thread touches, from valgrind's lackey trace of a program.

    valgrind --tool=lackey --trace-mem=yes --log-fd=9 PROGRAM ... 9> >(python3 bench/cycle_lines.py PROGRAM FROM TO)

A round runs from an entry into the function FROM to the next entry into TO, both named as `nm -C` names them; the
two should lie on one thread, with no wait between them, so that no other thread's accesses come in between. Prints
the distinct lines of 64 bytes and pages of 4 KB of data and of code, and the instructions, of each round: the median,
the least and the most, over the rounds after the first quarter, which leaves out the program's start.
"""

import statistics
import subprocess
import sys

# Where valgrind loads a position-independent program.
LOAD_ADDRESS = 0x108000
ROUNDS = 300


def address_of(program, name):
    symbols = subprocess.run(["nm", "-C", program], capture_output=True, text=True, check=True).stdout
    for line in symbols.splitlines():
        value, _, symbol = line.split(" ", 2)
        if symbol.split("(")[0] == name:
            return int(value, 16) + LOAD_ADDRESS
    sys.exit(f"{name} is not among the symbols of {program}")


def rounds(trace, start, end):
    data = code = None
    instructions = 0
    for line in trace:
        if line.startswith("I"):
            address = int(line[3:].split(",")[0], 16)
            if data is None:
                if address == start:
                    data, code, instructions = set(), set(), 0
                else:
                    continue
            elif address == end:
                yield data, code, instructions
                data = None
                continue
            code.add(address >> 6)
            instructions += 1
        elif data is not None and line[:2] in (" L", " S", " M"):
            address, size = line[3:].split(",")
            first = int(address, 16)
            data.update({first >> 6, (first + int(size) - 1) >> 6})


def main():
    program, start, end = sys.argv[1:4]
    counted = []
    for data, code, instructions in rounds(sys.stdin, address_of(program, start), address_of(program, end)):
        counted.append((len(data), len({line >> 6 for line in data}), len(code), len({line >> 6 for line in code}),
                        instructions))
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


if __name__ == "__main__":
    main()
