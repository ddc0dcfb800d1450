#!/usr/bin/env python3
"""Signalling and DSP test commands end to end.

A radio started in test mode (restart letter '%') on the virtual clock; the
console client on port 0 types each line after the answer to the one
before: the subaudible decoder's state (17), the DSP round trip (137), the
accelerometer twice (802: the first may be refused while the sensor
settles, the second reads the resting sensor), and a SIBT receive test
(10 4) that refuses every other command until 10 alone stops it.
"""
import re
import sys

from console_client import ConsoleRadio


def main():
    with ConsoleRadio(sys.argv[1], "signal-console") as radio:
        radio.exchange(b"17\r", rb" 0\r-")
        radio.exchange(b"137\r", rb" \d+\r-")
        radio.send(b"802\r")
        first = radio.answer()
        reading = rb"X: -?\d+ Y: -?\d+ Z: -?\d+\r\r-"
        if first != b"{C03}\r-" and not re.fullmatch(reading, first):
            radio.fail("the first 802 answered %r" % first)
        radio.exchange(b"802\r", reading)
        radio.exchange(b"10 4\r", rb"\r-")
        radio.exchange(b"17\r", rb"\{C03\}\r-")
        radio.exchange(b"10\r", rb"\r-")
        radio.exchange(b"17\r", rb" 0\r-")
    print("ok")


if __name__ == "__main__":
    main()
