#!/usr/bin/env python3
"""The RF test commands end to end, with the RF hardware's view.

A radio started in test mode (restart letter '%') on the virtual clock with
--rf-trace; the console client on port 0 types each line after the answer to
the one before: the test zone (404), a direct tuning (101) whose receive
frequency the RF trace shows, a hardware timer written and read back
(330), and a front-end AGC sweep (117) answering its best setting and level
after tuning the test receiver.
"""
import re
import sys
import time

from console_client import ConsoleRadio


def main():
    with ConsoleRadio(sys.argv[1], "rf-console", ["--rf-trace"]) as radio:
        exchanges = [
            (b"404\r", b"1\r\r-"),
            (b"101 460000000 465000000 0\r", b"\r-"),
            (b"330 104 1000\r", b"\r-"),
            (b"330 104\r", b" 1000\r-"),
        ]
        for line, want in exchanges:
            radio.exchange(line, re.escape(want))
        # The sweep answers [best setting, best level] when it ends.
        radio.exchange(b"117 455000000 1 1\r", rb"\s*\d+\r\s*\d+\r+-")
        # The receive tuning reaches the hardware shortly after the prompt,
        # within the synthesizer's step (about 5 Hz) of the frequency asked.
        tuned_re = re.compile(r"^kr5100: rf rx tuned (\d+) Hz$")

        def tuned():
            return [int(m.group(1)) for m in (tuned_re.match(l.strip()) for l in list(radio.lines)) if m]

        for hz_asked in (465000000, 455000000):
            for _ in range(100):
                if any(abs(hz - hz_asked) <= 5 for hz in tuned()):
                    break
                time.sleep(0.05)
            else:
                radio.fail("no receive tuning to %d Hz; tunings seen: %r" % (hz_asked, tuned()[-5:]))
    print("ok")


if __name__ == "__main__":
    main()
