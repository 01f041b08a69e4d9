"""Connects to airhushd and closes at once, as fast as it can and without waiting for its turn, from several
processes, so that the daemon's queue of connections stays full. Prints "full" once a process has found it full;
stops when standard input closes. Arguments: the socket, the number of processes."""

import os
import socket
import sys

path, processes = sys.argv[1], int(sys.argv[2])
children = []
for _ in range(processes):
    child = os.fork()
    if child == 0:
        told = False
        while True:
            connection = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET | socket.SOCK_NONBLOCK)
            try:
                connection.connect(path)
            except BlockingIOError:
                if not told:
                    print("full", flush=True)
                    told = True
            connection.close()
    children.append(child)
sys.stdin.read()
for child in children:
    os.kill(child, 9)
