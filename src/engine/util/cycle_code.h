#pragma once

/// Put before the definition of a function that the card's cycle calls, block after block: the linker lays such
/// functions together in a section of the program's code of their own, rather than each among the functions of its
/// file that set things up. A cycle wakes from its sleep to caches and address translations that other work has taken
/// over, and every page of code that it runs costs it a translation and lines of its own. Where a function lies
/// changes nothing of what it does. `bench/cycle_lines.py --pages` lists the pages of code that a cycle runs and the
/// functions on each, and last those of the program that ran outside the section: a function that the cycle has come
/// to call and that lacks this word shows there.
#define ZV_CYCLE_CODE [[gnu::section("zv_cycle")]]

/// Put before the definition of a function that the network thread's round calls, with a session or without: the
/// linker lays them together in a section of their own beside the cycle's, for the same reason. Among the functions
/// that start, end and report a session, the hundred lines of code of a round without a session lay on some twenty
/// pages.
#define ZV_ROUND_CODE [[gnu::section("zv_round")]]

/// Put before the definition of a function that only a session's round of the network thread calls, taking in the
/// backing track, coding and sending the take and the control frames, and pumping the link that carries them (the
/// connection's reads, writes and wait, its stall watch, the UDP leg's step): a section of their own beside the
/// round's, so that a round without a session keeps to the few pages of `ZV_ROUND_CODE` and a session's round runs on
/// both. `bench/cycle_lines.py --pages` over a round lists what ran outside the sections.
#define ZV_SESSION_ROUND_CODE [[gnu::section("zv_session_round")]]

/// Put before the definition of a function that the blackbox's turn calls, every 20 ms: its write of the frames that
/// came since the last turn, its chores and its wait. The linker lays them together in a section of their own beside
/// the network thread's, for the same reason: among the functions of the files that open, move, scan and retire
/// segments, the sixteen kilobytes of code that a quiet turn runs lay on some twenty pages.
#define ZV_TURN_CODE [[gnu::section("zv_turn")]]
