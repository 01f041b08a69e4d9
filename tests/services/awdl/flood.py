"""Opens many connections to airhushd at once and keeps those that the daemon keeps, until standard input closes.
Arguments: the socket, the number of connections."""

import resource
import socket
import sys

path, count = sys.argv[1], int(sys.argv[2])
_, most = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (most, most))
held = []
for _ in range(count):
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    connection.connect(path)
    held.append(connection)
print(f"connected {len(held)}", flush=True)
sys.stdin.read()
