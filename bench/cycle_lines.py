r"""Counts the memory that each round of a thread touches, from valgrind's lackey trace of a program.

    valgrind --tool=lackey --trace-mem=yes --log-fd=9 PROGRAM ... \
        9> >(python3 bench/cycle_lines.py PROGRAM FROM TO [--pages] [--where UNSTRIPPED])

A round runs from an entry into the function FROM to the next entry into TO, both named as `nm -C` names them or given
as an address in the program (0x...), such as the instruction after a call; the two should lie on one thread, with no
wait between them, so that no other thread's accesses come in between. Prints the distinct lines of 64 bytes and pages
of 4 KB of data and of code, and the instructions, of each round: the median, the least, the most and the average, over
the rounds after the first quarter, which leaves out the program's start.

With `--pages`, it also prints each page of data that those rounds touched: its address, the lines of it that a round
touches on average, and the functions that touched them first in a round (a library's code counts as "(a library)"),
so that a page that a round touches for a line or two shows where it lies; and then each page of code that they ran,
with the lines of it that a round runs on average and the functions that ran on them, and last the program's own
functions that ran outside the sections `zv_cycle`, `zv_round`, `zv_session_round` and `zv_turn`, where the source lays
those that the card's cycle, the network thread's rounds and the blackbox's turns call.

With `--where UNSTRIPPED` (the same build before `strip -g`) it also prints the last round's lines of data page by page,
each with the code that touched it first, as `llvm-symbolizer-19` names it (the inlined functions, innermost first); a
line that the C library touched first is put to the program's code that ran last before it, its caller.
"""

import argparse
import bisect
import collections
import re
import statistics
import subprocess
import sys

# Where valgrind loads a position-independent program.
LOAD_ADDRESS = 0x108000
ROUNDS = 300
# The sections in which the source lays the functions that the card's cycle and the network thread's rounds call.
CYCLE_SECTIONS = ("zv_cycle", "zv_round", "zv_session_round", "zv_turn")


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
    if name.startswith("0x"):
        return int(name, 16) + LOAD_ADDRESS
    for address, symbol in functions:
        if symbol == name:
            return address
    sys.exit(f"{name} is not among the symbols of {program}")


def code_sections(program):
    """Where the program's own code lies once loaded: its .text, and the sections that gather the card's cycle and the
    network thread's rounds, each by its name."""
    sections = subprocess.run(["readelf", "-SW", program], capture_output=True, text=True, check=True).stdout
    spans = {}
    for line in sections.splitlines():
        fields = line.replace("[ ", "[").split()
        if len(fields) > 5 and fields[1] in (".text", *CYCLE_SECTIONS):
            start = LOAD_ADDRESS + int(fields[3], 16)
            spans[fields[1]] = start, start + int(fields[5], 16)
    if ".text" not in spans:
        sys.exit(f"{program} has no .text")
    return spans


def spanning(sections):
    return min(start for start, _ in sections.values()), max(end for _, end in sections.values())


def rounds(trace, start, end, own_code):
    """For each round: its lines of data, each with the address of the instruction that touched it first and that of
    the program's own instruction that ran last before it; its lines of code, each with the addresses of the
    instructions that ran on it; its instructions."""
    data = code = None
    instructions = 0
    at = toucher = 0
    for line in trace:
        if line.startswith("I"):
            at = int(line[3:].split(",")[0], 16)
            if data is None:
                if at == start:
                    data, code, instructions = {}, {}, 0
                else:
                    continue
            elif at == end:
                yield data, code, instructions
                data = None
                continue
            code.setdefault(at >> 6, set()).add(at)
            instructions += 1
            if own_code[0] <= at < own_code[1]:
                toucher = at
        elif data is not None and line[:2] in (" L", " S", " M"):
            address, size = line[3:].split(",")
            first = int(address, 16)
            for touched in (first >> 6, (first + int(size) - 1) >> 6):
                data.setdefault(touched, (at, toucher))


def print_pages(functions, sections, touched, ran, steady):
    addresses = [address for address, _ in functions]
    own_code = spanning(sections)

    def function_at(address):
        if not own_code[0] <= address < own_code[1]:
            return "(a library)"
        index = bisect.bisect_right(addresses, address) - 1
        return functions[index][1] if index >= 0 else "?"

    def print_counted(what, page_lines, page_functions):
        for page in sorted(page_lines):
            names = ", ".join(sorted(page_functions[page]))
            print(f"{what} {page << 12:#x}: {page_lines[page] / steady:.2f} lines, {names}")

    page_lines = collections.Counter()
    page_functions = collections.defaultdict(set)
    for data in touched:
        for line, (at, _) in data.items():
            page_lines[line >> 6] += 1
            page_functions[line >> 6].add(function_at(at))
    print_counted("page", page_lines, page_functions)
    page_lines.clear()
    page_functions.clear()
    outside = set()
    text = sections[".text"]
    for code in ran:
        for line, instructions in code.items():
            page_lines[line >> 6] += 1
            page_functions[line >> 6].update(function_at(at) for at in instructions)
            outside.update(function_at(at) for at in instructions if text[0] <= at < text[1])
    print_counted("code page", page_lines, page_functions)
    gathered = [name for name in CYCLE_SECTIONS if name in sections]
    if gathered:
        names = ", ".join(gathered[:-1]) + " and " + gathered[-1] if len(gathered) > 1 else gathered[0]
        print(f"the program's own functions that ran outside {names}: {', '.join(sorted(outside)) or 'none'}")


def print_where(unstripped, data):
    touchers = sorted({toucher for _, toucher in data.values()})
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
            print(f"  +{(data_line << 6) & 0xfff:#05x} {names[data[data_line][1]]}")


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("program")
    arguments.add_argument("start")
    arguments.add_argument("end")
    arguments.add_argument("--pages", action="store_true")
    arguments.add_argument("--where", metavar="UNSTRIPPED")
    options = arguments.parse_args()
    program = options.program
    functions = functions_of(program)
    counted = []
    touched = []
    ran = []
    sections = code_sections(program)
    own_code = spanning(sections)
    for data, code, instructions in rounds(sys.stdin, address_of(functions, options.start, program),
                                           address_of(functions, options.end, program), own_code):
        counted.append((len(data), len({line >> 6 for line in data}), len(code), len({line >> 6 for line in code}),
                        instructions))
        touched.append(data)
        ran.append(code)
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
    if options.pages:
        print_pages(functions, sections, touched[len(counted) // 4:], ran[len(counted) // 4:], len(steady))
    if options.where:
        print_where(options.where, touched[-1])


if __name__ == "__main__":
    main()
