#!/usr/bin/env python3
"""A programming server for the simulator's over-the-air programming, on the
standard library only: a UDP socket on 127.0.0.1:P (the simulator's
--otap-server P) that answers each REGISTER_COMMAND with a REGISTER_RESPONSE
(registered) to the entity it names, and prints what it hears:

  server: heard <hex bytes> from <port>

Run on its own it serves until interrupted; `--query` sends a
QUERY_STATUS_COMMAND to each newly registered entity. `--offer FILE...`
sends each over-the-air file to the first entity that registers: a
PUT_FILE_COMMAND (SUFI and manifest flag from the file's header, blocks of
1024 bytes), every block as a data PDU, then PUT_FILE_COMMAND with R until
the radio reports done or abort, sending again the blocks its hole lists
name; `--drop PERCENT` leaves that share of the first sending out (seeded,
the same blocks each run). It prints the hole lists, dones and aborts it
receives:

  server: holes <SUFI> <first>-<last> ...
  server: done <SUFI>
  server: abort <SUFI> reason <r>
  server: already held <SUFI>        (abort reason 3: the radio has the file)

`--activate SUFI[:TYPE]` (type 0 when not given) sends an ACTIVATE_COMMAND
and `--rollback SUFI` a ROLLBACK_COMMAND, in that order, once the offered
files are done (at once when there are none), to the first entity that
registers; with `--after-register` they follow every registration, so a
command is repeated after each restart the radio makes (an activation or
rollback already done is answered with its stored result). The radio's
answers are printed one line each:

  server: activate-response <SUFI> result <r>
  server: rollback-response <SUFI> result <r>
  server: status-response current <SUFI> last <SUFI> result <r>

The tests import it.

Datagram head (big-endian): byte 0 0x80 | type; byte 1 checksum kind << 5 |
time exponent << 1 | R; byte 2 Ns; bytes 3-5 T, the destination entity (0
the server); then the type's payload and, for checksum kind 1, a CRC-16/GSM
trailer over everything before it.
"""
import random
import socket
import sys
import time

REGISTER_COMMAND = 1
REGISTER_RESPONSE = 2
ACTIVATE_COMMAND = 3
ROLLBACK_COMMAND = 10
QUERY_STATUS_COMMAND = 11
QUERY_STATUS_RESPONSE = 12
ACTIVATE_RESPONSE = 13
ROLLBACK_RESPONSE = 14
PUT_FILE_COMMAND = 5
ABORT_ALREADY_HELD = 3
BLOCK = 1024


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


def put_file(entity, sufi, manifest, block_size, blocks, r, ns):
    """PUT_FILE_COMMAND with its CRC trailer, window 0 (answer at once)."""
    payload = sufi.to_bytes(4, "big") + bytes([
        (0x80 if manifest else 0) | (block_size >> 4) & 0x7F,
        (block_size & 0xF) << 4 | (blocks >> 16) & 0xF, (blocks >> 8) & 0xFF, blocks & 0xFF])
    b = bytearray(datagram(PUT_FILE_COMMAND, entity, payload, checksum=0, ns=ns))
    b[1] = 1 << 5 | (1 if r else 0)
    c = crc16_gsm(bytes(b))
    return bytes(b) + bytes([c >> 8, c & 0xFF])


def data_pdu(block, sufi, data):
    return bytes([(block >> 16) & 0xF, (block >> 8) & 0xFF, block & 0xFF]) + sufi.to_bytes(4, "big") + data


def describe_control(data):
    """The printed form of a control PDU the radio sent, or None."""
    if len(data) < 5 or data[0] & 0xF0 != 0x10:
        return None
    sufi = int.from_bytes(data[1:5], "big")
    kind = data[0] & 0xF
    if kind == 1:
        holes = []
        for i in range(5, len(data) - 4, 5):
            v = int.from_bytes(data[i:i + 5], "big")
            holes.append((v >> 20, v & 0xFFFFF))
        return "holes %08X %s" % (sufi, " ".join("%d-%d" % h for h in holes)), holes
    if kind == 2:
        return "done %08X" % sufi, None
    if kind == 3 and len(data) >= 9:
        if data[8] == ABORT_ALREADY_HELD:
            return "already held %08X" % sufi, None
        return "abort %08X reason %d" % (sufi, data[8]), None
    return None


def describe_answer(data):
    """The printed form of an activation, rollback or status response, or
    None: (text, SUFI, result)."""
    if len(data) < 11 or not data[0] & 0x80:
        return None
    kind = data[0] & 0x7F
    sufi = int.from_bytes(data[6:10], "big")
    if kind == ACTIVATE_RESPONSE:
        return "activate-response %08X result %d" % (sufi, data[10]), sufi, data[10]
    if kind == ROLLBACK_RESPONSE:
        return "rollback-response %08X result %d" % (sufi, data[10]), sufi, data[10]
    if kind == QUERY_STATUS_RESPONSE and len(data) >= 15:
        last = int.from_bytes(data[10:14], "big")
        return "status-response current %08X last %08X result %d" % (sufi, last, data[14]), sufi, data[14]
    return None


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
        self.ns = 1  # sequence number of the next command

    def receive(self, timeout):
        """One datagram (bytes) or None; REGISTER_COMMAND is answered."""
        self.sock.settimeout(timeout)
        try:
            data, source = self.sock.recvfrom(2048)
        except socket.timeout:
            return None
        self.radio = source
        self.heard.append(data)
        control = describe_control(data)
        answer = describe_answer(data)
        if control is not None:
            print("server: " + control[0], flush=True)
        elif answer is not None:
            print("server: " + answer[0], flush=True)
        elif data[0] & 0x80:
            print("server: heard %s from %d" % (data.hex(" "), source[1]), flush=True)
        entity = entity_of_register(data)
        if entity is not None:
            self.send(datagram(REGISTER_RESPONSE, entity, b"\x01"))
        return data

    def send(self, data):
        self.sock.sendto(data, self.radio)

    def offer(self, entity, data, drop=0, seed=1, gap=0.004, rounds=40):
        """Sends one over-the-air file; True when the radio reports done."""
        sufi = int.from_bytes(data[1:5], "big")
        manifest = data[5] == 2
        blocks = (len(data) + BLOCK - 1) // BLOCK
        ns = random.Random(sufi).randrange(64)
        picker = random.Random(seed)
        missing = [k for k in range(blocks) if picker.randrange(100) >= drop]
        self.send(put_file(entity, sufi, manifest, BLOCK, blocks, False, ns))
        for _ in range(rounds):
            for k in missing:
                self.send(data_pdu(k, sufi, data[k * BLOCK:(k + 1) * BLOCK]))
                time.sleep(gap)
            ns = (ns + 1) & 0x3F
            self.send(put_file(entity, sufi, manifest, BLOCK, blocks, True, ns))
            missing = []
            end = time.monotonic() + 3
            while time.monotonic() < end:
                answer = self.receive(max(end - time.monotonic(), 0.01))
                control = describe_control(answer) if answer else None
                if control is None or int.from_bytes(answer[1:5], "big") != sufi:
                    continue
                if answer[0] == 0x12:
                    return True
                if answer[0] == 0x13:
                    return False
                for first, last in control[1]:
                    missing.extend(range(first, last + 1))
                break
        return False

    def command(self, kind, entity, payload=b"", checksum=0):
        """Sends a command datagram with the next sequence number."""
        self.ns = (self.ns + 1) & 0x3F
        self.send(datagram(kind, entity, payload, checksum=checksum, ns=self.ns))

    def activate(self, entity, sufi, kind=0):
        self.command(ACTIVATE_COMMAND, entity, sufi.to_bytes(4, "big") + bytes([kind]), checksum=1)

    def rollback(self, entity, sufi, kind=0):
        self.command(ROLLBACK_COMMAND, entity, sufi.to_bytes(4, "big") + bytes([kind]), checksum=1)

    def query(self, entity):
        self.command(QUERY_STATUS_COMMAND, entity)

    def close(self):
        self.sock.close()


def parse_commands(args):
    """The --activate and --rollback commands in order: [(kind, SUFI, type)]."""
    commands = []
    for option, kind in (("--activate", ACTIVATE_COMMAND), ("--rollback", ROLLBACK_COMMAND)):
        if option not in args:
            continue
        value = args[args.index(option) + 1] if args.index(option) + 1 < len(args) else ""
        sufi, _, typ = value.partition(":")
        commands.append((kind, int(sufi, 16), int(typ) if typ else 0))
    return commands


def main():
    if len(sys.argv) < 2:
        print("usage: otap_server.py P [--query] [--offer FILE...] [--drop PERCENT] [--activate SUFI[:TYPE]]\n"
              "                        [--rollback SUFI] [--after-register]")
        return 2
    server = OtapServer(int(sys.argv[1]))
    args = sys.argv[2:]
    query = "--query" in args
    try:
        commands = parse_commands(args)
    except ValueError:
        print("otap_server.py: --activate needs SUFI[:TYPE] and --rollback SUFI (hexadecimal SUFI)")
        return 2
    after_register = "--after-register" in args
    drop = int(args[args.index("--drop") + 1]) if "--drop" in args else 0
    offers = []
    if "--offer" in args:
        for a in args[args.index("--offer") + 1:]:
            if a.startswith("--"):
                break
            with open(a, "rb") as f:
                offers.append(f.read())
    try:
        while True:
            data = server.receive(None)
            entity = entity_of_register(data)
            if query and entity is not None:
                server.send(datagram(QUERY_STATUS_COMMAND, entity))
            if offers and entity is not None:
                for offer in offers:
                    server.offer(entity, offer, drop)
                offers = []
            if commands and entity is not None:
                for kind, sufi, typ in commands:
                    if kind == ACTIVATE_COMMAND:
                        server.activate(entity, sufi, typ)
                    else:
                        server.rollback(entity, sufi, typ)
                if not after_register:
                    commands = []
    except KeyboardInterrupt:
        return 0
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
