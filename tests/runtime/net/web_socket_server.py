"""A WSS server that shares no code with our client. Prints its port; the path chooses what it does."""

import asyncio
import http
import ssl
import sys

import websockets


async def refuse(path, headers):
    if path == "/refuse":
        return http.HTTPStatus.TOO_MANY_REQUESTS, [("Retry-After", "7")], headers["X-Who"].encode()


async def serve(socket, path):
    if path == "/fragments":
        await socket.send(["при", "вет"])
        await socket.send(b"\xffb")
        await socket.close(4001, "room ended")
    elif path == "/no-code":
        await socket.write_frame(True, 0x8, b"")
        await socket.wait_closed()
    elif path == "/vanish":
        await socket.send("last words")
        socket.transport.close()
    elif path == "/oversized":
        await socket.send("x" * 1000)
        await socket.send(["x" * 600, "x" * 401])
        await socket.wait_closed()
    elif path == "/deaf":
        socket.transport.pause_reading()
        await asyncio.Future()
    else:
        try:
            async for message in socket:
                print("got", message[:16], flush=True)
                if message != "bye":
                    await socket.send(message)
        except websockets.ConnectionClosed:
            pass
    print("closed", path, socket.close_code, flush=True)


async def main():
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(sys.argv[1], sys.argv[2])
    async with websockets.serve(serve, "127.0.0.1", 0, ssl=tls, process_request=refuse) as server:
        print(server.sockets[0].getsockname()[1], "listening", flush=True)
        await asyncio.Future()


asyncio.run(main())
