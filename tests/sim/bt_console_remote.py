#!/usr/bin/env python3
"""The Bluetooth console in its remote form: a device on port 0 speaking the
serial command protocol (--serial-command) drives it through the extension
command group 11, with two remote devices the board control line puts in
the air, on a fresh state directory (the stop guard fails any fatal stop or
restart).

Setting 0 of `f` with group 6 turns the w reports on; then, each as a `w`
command of group 11 with its arguments as comma-separated fields and one
closing character: the tunnel's check (sub 0, "110000"), start, scan (both
devices printed, the count), pair 0 with its PIN asked and given (pincode),
pair 1 without a PIN, list, connect 0 over the serial port, spprx and bytes
from the remote (the RX report), spptx (the bytes at the remote), bdaddr,
the link lost at the remote, unpair_all. Every answer and report comes as a
`w` frame: "11", the reply code in decimal, the status and final flag in
hex, then the console's remote text from its third character; each must
come after the one before.
"""
import re
import socket
import sys
import threading
import time

from bt_console import HEADSET, SERIAL, Stream
from serial_command import frame
from serial_command_journeys import Radio


def w(payload):
    """The w frame the radio sends with this payload."""
    return re.escape(frame(ord("w"), payload.encode()))


def main():
    r = Radio(4)
    try:
        board = socket.create_connection(("127.0.0.1", r.base + 20), timeout=20)
        answers = Stream(board, r)
        port = Stream(r.sock, r)

        def line(text):
            board.sendall(text.encode() + b"\n")
            got = answers.expect(rb"(ok|bad [^\n]*)\n").group(1)
            if got != b"ok":
                r.fail("board line %r answered %r" % (text, got))

        def cmd(sub, data="."):
            r.sock.sendall(frame(ord("w"), b"11%02d%s" % (sub, data.encode())))

        def out(text, timeout=30):
            end = time.monotonic() + timeout
            while time.monotonic() < end:
                if text in r.lines():
                    return
                time.sleep(0.02)
            r.fail("no line %r" % text)

        r.sock.sendall(frame(ord("f"), b"061"))  # the w reports on
        port.expect(rb"\.")
        line("bt remote add %s name Headset profiles hsp,spp pin 1234" % HEADSET)
        line("bt remote add %s name Serial profiles spp" % SERIAL)
        cmd(0, "")
        port.expect(w("110000"))
        cmd(1)  # start: no text of its own, then the activation report
        port.expect(w("110100000000"))
        port.expect(w("110100010001"))
        cmd(4)  # scan
        port.expect(w("110400010000"))
        port.expect(w("110400010002,00,00:1B:DC:0F:60:01,Headset"))
        port.expect(w("110400010002,01,0A:1B:2C:3D:4E:5F,Serial"))
        port.expect(w("111200010002,02"))
        cmd(6, ",0.")  # pair 0: the PIN request report, then the PIN
        port.expect(w("110600000000"))
        port.expect(w("111200010003"))
        cmd(13, ",1234.")
        port.expect(w("111300000000"))
        port.expect(w("110600010003"))
        out("kr5100: bt remote %s paired pin '1234'" % HEADSET)
        cmd(6, ",1.")  # pair 1: no PIN asked
        port.expect(w("110600000000"))
        port.expect(w("110600010003"))
        # The paired list reaches the console after the pairing's report.
        time.sleep(1.0)
        cmd(11)  # list: one print per device, then the reply
        port.expect(w("111100010001,00,Headset"))
        port.expect(w("111100010001,01,Serial"))
        port.expect(w("111100010001"))
        cmd(9, ",0,2.")  # connect 0 over the serial port
        port.expect(w("110900000000"))
        port.expect(w("110900010001"))
        out("kr5100: bt remote %s linked" % HEADSET)
        cmd(16, ",1,0.")  # spprx 1 0
        port.expect(w("111600010001"))
        line('bt remote send %s "hi!?"' % HEADSET)
        port.expect(w("111600010000,00,04,6869213f"))
        cmd(15, ",0,hello.")  # spptx 0 hello
        port.expect(w("111500000000"))
        port.expect(w("111500010000"))
        out("kr5100: bt remote %s serial 68656C6C6F" % HEADSET)
        cmd(14)  # bdaddr
        port.expect(rb"w[0-9A-F]{2}111400010000,([0-9A-F]{2}:){5}[0-9A-F]{2}[0-9A-F]{2}\r")
        line("bt remote drop %s" % HEADSET)
        port.expect(w("111200010000"))
        out("kr5100: bt remote %s unlinked" % HEADSET)
        cmd(8)  # unpair_all
        port.expect(w("110800000000"))
        port.expect(w("110800010002"))
        board.close()
        if r.stops():
            r.fail("the journey stopped the radio: %r" % r.stops())
    finally:
        r.close()
    print("PASS")


if __name__ == "__main__":
    main()
