#!/usr/bin/env python3
"""The test console end to end, as a technician's terminal reaches it.

A radio started in test mode (restart letter '%') gives port 0 to the test
console. The client is connected before the start (--wait-console) and sends
each line only after the answer to the one before: the attach prompt, a
command without a handler with and without a parameter, a line that is no
command, parameters no form takes, a line longer than 360 characters whose CR
comes in a later chunk, and the client data help of command 596 with its line
ends turned into CR; then the crypto validation console's commands 741 and
740 (a key, a refused value, the DSP's identification text and a cipher run);
then the GPS console's commands 409, 342, 343 and 344 (help texts, the empty
position store) and the UDP loopback's 550 (its TCP text, a refused value).
"""
import re
import sys
import time

from console_client import ConsoleRadio, fail


def main():
    radio = ConsoleRadio(sys.argv[1], "console", virtual=False, run_for="30")
    with radio:
        exchanges = [
            (b"820\r", b"Command Not Implemented; Parameters: <none>\r-"),
            (b"820 5\r", b"Command Not Implemented; Parameters: 5 \r-"),
            (b"abc\r", b"{C01}\r-"),
            (b"33 1 2 3\r", b"{C02}\r-"),
            (b"130\r", b"P25\r-"),
        ]
        for line, want in exchanges:
            radio.exchange(line, re.escape(want))
        # 361 characters: the line overflows; the CR comes in a later chunk.
        radio.send(b"x" * 361)
        time.sleep(0.3)
        radio.exchange(b"\r", re.escape(b"{C03}\r-"))
        radio.send(b"596\r")
        got = radio.answer()
        if not got.startswith(b"invalidate\tclientName|all - Reformat client or  on next boot.\rasciidump"):
            radio.fail("596 answered %r" % got)
        if b"\n" in got or not got.endswith(b"Available clients are...\reventJournal\r-"):
            radio.fail("596 answered %r" % got)
        # The crypto validation console: 741, and request lines of 740
        # that set a key, refuse a value, run a cipher and read the DSP's text.
        crypto = [
            (b"741\r", b"0\r\r-"),
            (b"740 KEY = 000102030405060708090a0b0c0d0e0f\r", b"\r-"),
            (b"740 MODE = 3\r", b"{C02}\r-"),
            (b"740 VERSION = \r", b"SIMULATED DSP PROGRAM 1.00\r\r-"),
            # The published AES-128 vector of the key above.
            (b"740 PLAINTEXT = 00112233445566778899aabbccddeeff\r", b"69c4e0d86a7b0430d8cdb78070b4c55a\r\r-"),
        ]
        for line, want in crypto:
            radio.exchange(line, re.escape(want))
        # Commands whose handlers live with the GPS receiver's and the UDP
        # loopback's code: help texts, an empty position store, a refused value.
        served = [
            (b"409\r", rb"409 <option>\r \r 0  Output saved position\r.*\r10  Write fake position #2 to the store\r-"),
            (b"409 0\r", re.escape(b"No position data stored\r-")),
            (b"342\r", rb"342 \[Parameter Index\] \[Value\]\r0 report\r.*\r13 dgpsTimeOut\r-"),
            (b"343\r", rb"343 <option>\r\r0   Switch GPS com port to original application\. \r.*\r\r-"),
            (b"344\r", rb"344 <\S+ command>\r\r0   Power Off \(Backup\) \r.*\r\r-"),
            (b"550 2\r", re.escape(b"TCP loopback not yet implemented\r-")),
            (b"550 3\r", re.escape(b"{C02}\r-")),
        ]
        for line, want in served:
            radio.exchange(line, want)
    out = radio.output()
    for want in ("kr5100: PERS mode 3 reason 7\n", "kr5100: port 0 tcp 127.0.0.1:%d owner 0\n" % radio.base):
        if want not in out:
            fail("missing %r" % want.strip(), out)
    print("ok")


if __name__ == "__main__":
    main()
