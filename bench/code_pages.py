r"""Counts the pages and lines of a program's own code that a thread's rounds run, from callgrind's count of each
instruction, where a trace of every access (`cycle_lines.py`) would take too long: a thread of the engine in a session.

    valgrind --tool=callgrind --separate-threads=yes --dump-instr=yes --callgrind-out-file=cg.out PROGRAM ...
    python3 bench/code_pages.py PROGRAM cg.out-NN ROUND [--pages]

ROUND is a function that the thread enters once a round, named as `nm -C` names it, without its parameters (the
network thread's `zv::SocketWait::wait` in a session, `zv::zv_sleep_ms` without one; the card's
`zv::os::sleepUntilNanoseconds`; the blackbox's `zv::zv_bb_step`): the calls to it are the rounds. Each page of 4 KB
and line of 64 bytes of the program's code counts as the share of the rounds that run it, which is at least what the
instruction on it that ran most often ran a round, and at most one. Prints their sums, which are what a round runs on
average where each page's instructions run together, and how many of them run in nearly every round (95 %); with
`--pages`, each page that runs in a fifth of the rounds or more, with its share, its section and its functions.
An instruction counts for no more rounds than its function was called in, unless the function was called fewer than
ten times, as a thread's own loop is. Callgrind counts the instructions that the program ran, not the caches, so the
pages are the code's, not the data's.
"""

import argparse
import bisect
import collections
import re
import sys

from cycle_lines import LOAD_ADDRESS, code_sections, functions_of

OFTEN = 0.95
LISTED = 0.2
CALLED = 10


def named(table, token):
    """A callgrind name given in full at its first use, as "(7) name", and after it by its number alone."""
    match = re.match(r"\((\d+)\)(?: (.*))?", token)
    if match.group(2):
        table[match.group(1)] = match.group(2)
    return table[match.group(1)]


def counted(lines, program, sections):
    """The most times that each instruction of the program ran, by its address in the file, and the calls to each
    function, from a profile whose positions are an instruction's address and its line; `sections` is where the
    program's sections lie in the file."""
    objects, functions = {}, {}
    runs, calls, within = collections.Counter(), collections.Counter(), {}
    own = program.split("/")[-1]
    current = callee = function = None
    at = 0
    after_call = False
    for line in lines:
        if line.startswith("ob="):
            current = named(objects, line[3:].strip())
        elif line.startswith("cob="):
            named(objects, line[4:].strip())
        elif line.startswith(("fn=", "cfn=")):
            name = named(functions, line.split("=", 1)[1].strip())
            if line.startswith("cfn="):
                callee = name
            else:
                function = name
        elif line.startswith("calls="):
            calls[callee] += int(line[6:].split()[0])
            after_call = True
        elif line[:1] in "0123456789+-*":
            position, *rest = line.split()
            if position.startswith("0x"):
                at = int(position, 16)
            elif position[0] in "+-":
                step = int(position[1:], 0)
                at += step if position[0] == "+" else -step
            # The line after a call gives the call's whole cost at its instruction, not that instruction's runs.
            if after_call:
                after_call = False
                continue
            if len(rest) < 2 or current is None:
                continue
            # The program's own object gives its addresses as in the file; callgrind names no object for the code of
            # the sections that the program lays its rounds in, and gives those as loaded, beside others' unnamed code.
            if current.endswith(own):
                address = at
            elif current == "???" and sections[0] <= at - LOAD_ADDRESS < sections[1]:
                address = at - LOAD_ADDRESS
            else:
                continue
            runs[address] = max(runs[address], int(rest[1]))
            within[address] = function
    # An instruction runs in no more rounds than its function was called in: a loop of a function called once a
    # second counts for the seconds. A thread's own loop, called once or a few times, runs in every round.
    for address, function in within.items():
        if calls[function] >= CALLED:
            runs[address] = min(runs[address], calls[function])
    return runs, calls


def shares(runs, rounds, unit):
    most = collections.Counter()
    for address, count in runs.items():
        most[address // unit] = max(most[address // unit], count)
    return {block: min(1.0, count / rounds) for block, count in most.items()}


def main():
    arguments = argparse.ArgumentParser()
    for positional in ("program", "profile", "round"):
        arguments.add_argument(positional)
    arguments.add_argument("--pages", action="store_true")
    options = arguments.parse_args()
    sections = {name: (start - LOAD_ADDRESS, end - LOAD_ADDRESS) for name, (start, end) in
                code_sections(options.program).items()}
    laid = [span for name, span in sections.items() if name != ".text"]
    with open(options.profile) as profile:
        runs, calls = counted(profile, options.program, (min(s for s, _ in laid), max(e for _, e in laid)))
    entries = [count for name, count in calls.items() if re.sub(r"\((?!anonymous namespace\)).*", "", name) == options.round]
    if not entries:
        sys.exit(f"{options.round} was never called")
    rounds = max(entries)
    pages, lines = shares(runs, rounds, 4096), shares(runs, rounds, 64)
    print(f"{rounds} rounds")
    for what, blocks in (("pages of code", pages), ("lines of code", lines)):
        often = sum(1 for share in blocks.values() if share >= OFTEN)
        print(f"{what}: {sum(blocks.values()):.1f} a round, {often} of them in nearly every round")
    if not options.pages:
        return
    functions = functions_of(options.program)
    addresses = [address - LOAD_ADDRESS for address, _ in functions]
    names = collections.defaultdict(set)
    for address, count in runs.items():
        if count >= LISTED * rounds:
            index = bisect.bisect_right(addresses, address) - 1
            names[address // 4096].add(functions[index][1] if index >= 0 else "?")
    for page in sorted(names):
        section = next((name for name, (start, end) in sections.items() if start <= page * 4096 < end), "other")
        print(f"page {page * 4096:#x} ({section}): {pages[page]:.2f} of the rounds, {', '.join(sorted(names[page]))}")


if __name__ == "__main__":
    main()
