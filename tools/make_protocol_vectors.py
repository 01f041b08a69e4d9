#!/usr/bin/env python3
"""Prints docs/protocol-vectors.txt: the sealing protocol and the UDP leg, worked out from
docs/protocol-constants.md with python3-cryptography. It shares no code with the engine."""

import hashlib
import hmac
import struct

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

SEAL = b"zolvane/seal/v1/"


def show(name, value):
    print(name, value.hex())
    return value


def hkdf(salt, secret, info, length=32):
    return HKDF(hashes.SHA256(), length, salt, info).derive(secret)


def public(key):
    return key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)


def encrypt(key, counter, header, plain):
    return ChaCha20Poly1305(key).encrypt(struct.pack("<IQ", 0, counter), plain, header)


def frame_header(kind, length, seq):
    return b"ZVNK" + struct.pack("<HHII", 1, kind, length, seq)


def sealing():
    room = show("room_secret", bytes(range(32)))
    performer = X25519PrivateKey.from_private_bytes(show("performer_private", bytes(range(32, 64))))
    producer = X25519PrivateKey.from_private_bytes(show("producer_private", bytes(range(64, 96))))

    commitment = hashlib.sha256(SEAL + b"commit" + public(performer)).digest()
    m1 = show("m1", bytes([1, 1, 2, 0]) + commitment)
    m2 = bytes([2, 1, 1, 0]) + public(producer)
    auth_key = hkdf(SEAL + b"auth", room, b"hs-auth")
    m2 = show("m2", m2 + hmac.digest(auth_key, SEAL + b"hello" + m2 + commitment, "sha256"))
    m3 = bytes([3, 1, 2, 0]) + public(performer)
    transcript = hashlib.sha256(SEAL + b"transcript" + m1 + m2 + m3).digest()

    def derive(info, length=32):
        return hkdf(transcript, performer.exchange(producer.public_key()) + room, SEAL + info, length)

    show("m3", m3 + derive(b"confirm/performer"))
    show("m4", bytes([4, 1, 1, 0]) + derive(b"confirm/producer"))
    show("check_code_big_endian", struct.pack(">H", int.from_bytes(derive(b"sas", 4), "big") % 10000))

    kind, seq, counter, payload = 7, 0x01020304, 5, b"a take must never be lost"
    show("frame", frame_header(kind, len(payload), seq) + payload)
    header = frame_header(32, len(payload) + 26, seq)
    for sender, info in (("performer", b"key/performer->producer"), ("producer", b"key/producer->performer")):
        for channel, name in enumerate((b"s0", b"s1", b"dg")):
            key = hkdf(SEAL + b"channel", derive(info), name)
            sealed = encrypt(key, counter, header, struct.pack("<H", kind) + payload)
            show(f"envelope_{sender}_channel{channel}_counter{counter}", header + struct.pack("<Q", counter) + sealed)


def udp_leg():
    ticket_key = show("ticket_key", bytes(range(96, 128)))
    ticket_id = show("ticket_id", bytes(range(128, 136)))
    ride = show("leg_ride", struct.pack("<IQ", 9, 0b1011))
    body = show("leg_body", struct.pack("<BII", 1, 7, 6) + b"frame")
    inner = bytes([0x80 | 2]) + ride + struct.pack("<HI", 12, 3456) + body
    header = bytes([4]) + ticket_id + struct.pack("<Q", 3)
    for role, label in enumerate((b"c2r", b"r2c", b"direct/B-to-A", b"direct/A-to-B"), 1):
        key = hkdf(b"zolvane/udp-leg/v04", ticket_key, label)
        show(f"leg_role{role}_counter3_kind2_report12_stamp3456", header + encrypt(key, 3, header, inner))


sealing()
udp_leg()
