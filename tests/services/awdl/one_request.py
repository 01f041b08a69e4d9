"""One request to airhushd over a connection of its own, for the scripts beside this one."""

import socket


def ask_once(path, operation):
    """Connects, sends the operation and gives the reply, or b"" when refused or closed. The connection stays open
    while the socket returned with the reply lives."""
    daemon = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    try:
        daemon.connect(path)
        daemon.send(f"op={operation}\n".encode())
        return daemon.recv(512), daemon
    except OSError:
        return b"", daemon
