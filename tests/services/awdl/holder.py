"""A client of airhushd in a process of its own: sends the operation given, then beats every second."""

import socket
import sys
import time

daemon = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
daemon.connect(sys.argv[1])
operation = sys.argv[2]
while True:
    daemon.send(f"op={operation}\n".encode())
    print(daemon.recv(512).decode().replace("\n", " "), flush=True)
    operation = "beat"
    time.sleep(1)
