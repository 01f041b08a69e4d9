"""Reconnects to airhushd as fast as it can, each time asking to hold and closing once answered or refused.
Prints "served S refused R seconds T" at the end. Arguments: the socket, the number of connections."""

import sys
import time

from one_request import ask_once

path, count = sys.argv[1], int(sys.argv[2])
served = refused = 0
start = time.monotonic()
for _ in range(count):
    reply, daemon = ask_once(path, "hold")
    daemon.close()
    if reply:
        served += 1
    else:
        refused += 1
print(f"served {served} refused {refused} seconds {time.monotonic() - start:.3f}", flush=True)
