"""A client of airhushd in a process of its own: sends the operation given, then beats every second.
Prints each reply on a line, and "closed" when the daemon closes the connection."""

import socket
import sys
import time

daemon = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
daemon.connect(sys.argv[1])
operation = sys.argv[2]
while True:
    try:
        daemon.send(f"op={operation}\n".encode())
        reply = daemon.recv(512)
    except OSError:
        reply = b""
    if not reply:
        print("closed", flush=True)
        break
    print(reply.decode().replace("\n", " "), flush=True)
    operation = "beat"
    time.sleep(1)
