"""Reconnects to airhushd as fast as it can, each time asking to hold and closing once answered or refused.
Prints "served S refused R seconds T" at the end. Arguments: the socket, the number of connections."""

import socket
import sys
import time

path, count = sys.argv[1], int(sys.argv[2])
served = refused = 0
start = time.monotonic()
for _ in range(count):
    with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as daemon:
        try:
            daemon.connect(path)
            daemon.send(b"op=hold\n")
            reply = daemon.recv(512)
        except OSError:
            reply = b""
    if reply:
        served += 1
    else:
        refused += 1
print(f"served {served} refused {refused} seconds {time.monotonic() - start:.3f}", flush=True)
