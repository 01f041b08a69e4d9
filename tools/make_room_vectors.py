#!/usr/bin/env python3
"""Prints docs/room-vectors.json: name boxes and sealed signalling, worked out from docs/rooms.md and
docs/protocol-constants.md with python3-cryptography. It shares no code with the application."""

import base64
import hashlib
import hmac
import json
import struct

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

SECRET = bytes(range(32))
CALL_KEY = bytes(range(100, 132))
NAME = "Аня Lee"
MESSAGE = {"kind": "offer", "sdp": "v=0\r\n"}


def cipher(salt, info):
    return ChaCha20Poly1305(HKDF(hashes.SHA256(), 32, salt, info).derive(SECRET))


def name_box(name, length=None):
    plain = bytes([len(name) if length is None else length]) + name.ljust(160, b"\0")
    nonce = hmac.new(CALL_KEY, b"zvcall1" + plain, hashlib.sha256).digest()[:12]
    sealed = cipher(b"zolvane-room-v1", b"name-box-v1").encrypt(nonce, plain, b"zvname1")
    return base64.urlsafe_b64encode(nonce + sealed).decode().rstrip("=")


def envelope(direction, counter, message):
    stream = bytes.fromhex("a1b2c3d4e5f60718")
    sealed = cipher(b"zolvane-signal-v1", direction).encrypt(
        stream + struct.pack(">I", counter),
        json.dumps(message, separators=(",", ":")).encode(),
        b"zvsig1" + direction + stream + struct.pack(">Q", counter),
    )
    return {"kind": "sealed", "v": 1, "s": stream.hex(), "n": counter, "c": base64.b64encode(sealed).decode()}


VECTORS = {
    "secret": SECRET.hex(),
    "call_key": CALL_KEY.hex(),
    "name": NAME,
    "name_box": name_box(NAME.encode()),
    "name_box_too_long": name_box(b"x", length=161),
    "name_box_not_utf8": name_box(b"\xff"),
    "message": MESSAGE,
    "from_producer": envelope(b"producer>artist", 258, MESSAGE),
    "from_artist": envelope(b"artist>producer", 0xFFFFFFFF, MESSAGE),
    "from_producer_not_an_object": envelope(b"producer>artist", 259, [1]),
}

print(json.dumps(VECTORS, indent=2, ensure_ascii=False))
