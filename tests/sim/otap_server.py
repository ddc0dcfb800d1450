#!/usr/bin/env python3
"""A programming server for the simulator's over-the-air programming, on the
standard library only: a UDP socket on 127.0.0.1:P (the simulator's
--otap-server P) that answers each REGISTER_COMMAND with a REGISTER_RESPONSE
(registered) to the entity it names, and prints what it hears:

  server: heard <hex bytes> from <port>

Run on its own it serves until interrupted; `--query` sends a
QUERY_STATUS_COMMAND to each newly registered entity. The tests import it.

Datagram head (big-endian): byte 0 0x80 | type; byte 1 checksum kind << 5 |
time exponent << 1 | R; byte 2 Ns; bytes 3-5 T, the destination entity (0
the server); then the type's payload and, for checksum kind 1, a CRC-16/GSM
trailer over everything before it.
"""
import socket
import sys

REGISTER_COMMAND = 1
REGISTER_RESPONSE = 2
ACTIVATE_COMMAND = 3
QUERY_STATUS_COMMAND = 11
QUERY_STATUS_RESPONSE = 12


def crc16_gsm(data):
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc ^ 0xFFFF


def datagram(kind, entity, payload=b"", checksum=0, exponent=0, ns=1):
    b = bytes([0x80 | kind, checksum << 5 | exponent << 1, ns & 0x3F,
               (entity >> 16) & 0xFF, (entity >> 8) & 0xFF, entity & 0xFF]) + payload
    if checksum == 1:
        c = crc16_gsm(b)
        b += bytes([c >> 8, c & 0xFF])
    return b


def entity_of_register(data):
    """The entity a REGISTER_COMMAND names, or None for anything else."""
    if len(data) < 10 or data[0] != 0x80 | REGISTER_COMMAND:
        return None
    return data[6] << 16 | data[7] << 8 | data[8]


class OtapServer:
    def __init__(self, port):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
        self.radio = None  # where the radio's datagrams come from
        self.heard = []

    def receive(self, timeout):
        """One datagram (bytes) or None; REGISTER_COMMAND is answered."""
        self.sock.settimeout(timeout)
        try:
            data, source = self.sock.recvfrom(2048)
        except socket.timeout:
            return None
        self.radio = source
        self.heard.append(data)
        print("server: heard %s from %d" % (data.hex(" "), source[1]), flush=True)
        entity = entity_of_register(data)
        if entity is not None:
            self.send(datagram(REGISTER_RESPONSE, entity, b"\x01"))
        return data

    def send(self, data):
        self.sock.sendto(data, self.radio)

    def close(self):
        self.sock.close()


def main():
    if len(sys.argv) < 2:
        print("usage: otap_server.py P [--query]")
        return 2
    server = OtapServer(int(sys.argv[1]))
    query = "--query" in sys.argv[2:]
    try:
        while True:
            data = server.receive(None)
            entity = entity_of_register(data)
            if query and entity is not None:
                server.send(datagram(QUERY_STATUS_COMMAND, entity))
    except KeyboardInterrupt:
        return 0
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
