#!/usr/bin/env python3
"""The Bluetooth console (test console command 553) end to end, with two
remote devices the board control line puts in the air.

A radio in test mode on the host clock (a pairing waits for the typed PIN
only so long); a console client on port 0 and a board control client. A headset that asks PIN 1234 and a serial device that
asks none are added; then, as a technician types them: start, scan (both
found), pair 0 with a wrong PIN (failed) and with its PIN (completed, the
remote saw the PIN), pair 1 (completed at once), list, connect 0 over the
serial port (the remote linked, the list shows it), spprx and bytes from the
remote (the RX report), spptx (the bytes at the remote), discover before
the connection (both profiles) and while it is up (none: the one session
record is busy, and the radio runs on), the link
lost at the remote (the disconnected event), connect and disconnect again,
unpair 0, unpair_all, list. Console answers and reports are read as one
stream: each expected text must come after the one before.
"""
import re
import socket
import sys
import threading
import time

from console_client import ConsoleRadio

HEADSET = "001BDC0F6001"
SERIAL = "0A1B2C3D4E5F"


class Stream:
    """Everything a socket sends, read by a thread; expect() finds texts in order."""

    def __init__(self, sock, radio):
        self.sock = sock
        self.radio = radio
        self.data = b""
        self.at = 0
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.data += chunk

    def expect(self, pattern, timeout=60):
        rx = re.compile(pattern)
        end = time.time() + timeout
        while time.time() < end:
            with self.lock:
                m = rx.search(self.data, self.at)
            if m:
                self.at = m.end()
                return m
            time.sleep(0.02)
        with self.lock:
            rest = self.data[self.at:]
        self.radio.fail("no %r after %r (all: %r)" % (pattern, rest, self.data[-1500:]))


def main():
    # The host clock: a pairing waits for the typed PIN only so long.
    radio = ConsoleRadio(sys.argv[1], "bt-console", virtual=False, run_for="300")
    with radio:
        board = socket.create_connection(("127.0.0.1", radio.base + 20), timeout=20)
        answers = Stream(board, radio)
        con = Stream(radio.sock, radio)

        def line(text):
            board.sendall(text.encode() + b"\n")
            got = answers.expect(rb"(ok|bad [^\n]*)\n").group(1)
            if got != b"ok":
                radio.fail("board line %r answered %r" % (text, got))

        def out(text, timeout=60):
            end = time.time() + timeout
            while time.time() < end:
                if text + "\n" in radio.output():
                    return
                time.sleep(0.02)
            radio.fail("no line %r" % text)

        def cmd(text):
            radio.send(text.encode() + b"\r")

        line("bt remote add %s name Headset profiles hsp,spp pin 1234" % HEADSET)
        line("bt remote add %s name Serial profiles spp" % SERIAL)
        cmd("553 start")
        con.expect(rb"BLUETOOTH ACTIVATED SUCCESSFULLY")
        cmd("553 scan")
        con.expect(rb"BLUETOOTH: SCAN STARTED")
        con.expect(rb"BLUETOOTH DEVICE FOUND: Headset DEVADDR: 00:1B:DC:0F:60:01  DEVICE_ID: 0")
        con.expect(rb"BLUETOOTH DEVICE FOUND: Serial DEVADDR: 0A:1B:2C:3D:4E:5F  DEVICE_ID: 1")
        con.expect(rb"BLUETOOTH EVENT: SCANNING COMPLETED\rBLUETOOTH SCAN: Number of Devices Found: 2")
        # A wrong PIN, then the right one.
        cmd("553 pair 0")
        con.expect(rb"BLUETOOTH EVENT: PINCODE REQUEST.\r Please enter pincode:")
        cmd("553 pincode 9999")
        con.expect(rb"BLUETOOTH PAIRING FAILED")
        cmd("553 pair 0")
        con.expect(rb"BLUETOOTH EVENT: PINCODE REQUEST.\r Please enter pincode:")
        cmd("553 pincode 1234")
        con.expect(rb"BLUETOOTH PAIRING COMPLETED SUCCESSFULLY")
        out("kr5100: bt remote %s paired pin '1234'" % HEADSET)
        cmd("553 pair 1")
        con.expect(rb"BLUETOOTH PAIRING COMPLETED SUCCESSFULLY")
        out("kr5100: bt remote %s paired pin ''" % SERIAL)
        # The paired list reaches the console after the pairing's report,
        # which holds the Bluetooth task 400 ms.
        time.sleep(1.0)
        cmd("553 list")
        con.expect(rb"0 : Headset  Disconnected")
        con.expect(rb"1 : Serial  Disconnected")
        cmd("553 discover 0")
        con.expect(rb"Discover Device 0")
        con.expect(rb"Headset Profile \(HSP\) available")
        con.expect(rb"Serial Port Profile \(SPP\) available")
        con.expect(rb"BLUETOOTH DISCOVER SERVICE MASK: 0x06")
        # The serial port profile of the headset.
        cmd("553 connect 0 2")
        con.expect(rb"BLUETOOTH CONNECTED SUCCESSFULLY")
        out("kr5100: bt remote %s linked" % HEADSET)
        cmd("553 list")
        con.expect(rb"0 : Headset  Connected")
        cmd("553 spprx 1 0")
        con.expect(rb"SPP RX Registered")
        line('bt remote send %s "hi!?"' % HEADSET)
        con.expect(rb"BLUETOOTH RX DATA. DEVICE ID:0 LEN:4 \r< 68 69 21 3f")
        cmd("553 spptx 0 hello")
        con.expect(rb"SPP TX Command")
        con.expect(rb"BLUETOOTH TX DONE:SUCCESS")
        out("kr5100: bt remote %s serial 68656C6C6F" % HEADSET)
        # While its session is open a device's services are not searched.
        cmd("553 discover 0")
        con.expect(rb"Discover Device 0")
        con.expect(rb"No supported profiles are available")
        con.expect(rb"BLUETOOTH DISCOVER SERVICE MASK: 0x00")
        # The remote loses the link.
        line("bt remote drop %s" % HEADSET)
        con.expect(rb"BLUETOOTH EVENT: DEVICE DISCONNECTED")
        out("kr5100: bt remote %s unlinked" % HEADSET)
        cmd("553 connect 0 2")
        con.expect(rb"BLUETOOTH CONNECTED SUCCESSFULLY")
        cmd("553 disconnect 0")
        con.expect(rb"BLUETOOTH DEVICE DISCONNECTED")
        cmd("553 unpair 0")
        con.expect(rb"BLUETOOTH UNPAIRING COMPLETED SUCCESSFULLY")
        cmd("553 unpair_all")
        con.expect(rb"BLUETOOTH UNPAIR ALL SUCCESS")
        time.sleep(1.0)
        cmd("553 list")
        con.expect(rb"BLUETOOTH: No paired devices.")
        board.close()
    text = radio.output()
    if text.count("kr5100: bt remote %s linked\n" % HEADSET) != 2:
        radio.fail("the headset was not linked twice")
    print("ok")


if __name__ == "__main__":
    main()
