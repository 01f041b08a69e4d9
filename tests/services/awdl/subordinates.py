"""A member of the group who plays the subordinate uids of its own: run as root of a user namespace that maps them
(unshare --map-auto --setuid 0), it starts processes as each of those uids, each of which connects to airhushd and
asks to hold. Prints each reply on a line, then "done"; the processes keep their connections until standard input
closes. Arguments: the socket, the number of uids, the processes of each."""

import os
import sys

from one_request import ask_once

path, uids, each = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
replies, reply_end = os.pipe()
for uid in range(uids):
    for _ in range(each):
        if os.fork() == 0:
            os.close(replies)
            os.setresuid(uid, uid, uid)
            reply, _connection = ask_once(path, "hold")
            text = reply.decode().replace("\n", " ") if reply else "closed"
            os.write(reply_end, f"uid={uid} {text}\n".encode())
            os.close(reply_end)
            sys.stdin.read()
            os._exit(0)
os.close(reply_end)
with os.fdopen(replies) as lines:
    for line in lines:
        print(line, end="", flush=True)
print("done", flush=True)
sys.stdin.read()
