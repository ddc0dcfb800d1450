#!/usr/bin/env python3
"""A restricted radio refuses a programmable button's direct action, as the
user meets it, on the host clock with a device on port 0 (the serial
command protocol) and the board control line:

- button 0's short press is bound to a direct action (--codeplug-field
  2:0x20E01.2=1: binding entry 2 of instance 2 gets mode 1, value 1, action
  record 1). Such a binding names no function itself (function 0), and
  function 0 is among those a restricted radio in operation refuses;
- the start-up popup ("No GPS data") is closed with its OK key;
- the device's "f" with payload "41" (setting 4, value 1) restricts the
  radio: the press is refused with the negative feedback and popup 209,
  "Not available", on the glass (golden restricted_refused.png) and the
  action does not run;
- once the popup has closed itself (2.1 s), "f" with "42" (value 2) lifts
  the restriction: the same press runs the action and no refusal shows.
  The action toggles (popup 51
  "Talkaround on", then 52 "Talkaround off"): its "on" here also proves
  that the refused press did not run it.
The stop guard fails any fatal stop or restart.
"""
import os
import signal
import socket
import subprocess
import sys
import time

import glass
from serial_command import frame
from serial_command_journeys import Radio

HERE = os.path.dirname(os.path.abspath(__file__))


class Board:
    """The board control line: one command a line, answered by lines up to 'ok' or 'bad'."""

    def __init__(self, radio):
        self.radio = radio
        self.file = socket.create_connection(("127.0.0.1", radio.base + 20), timeout=30).makefile("rwb")

    def ask(self, line):
        self.file.write(line.encode() + b"\n")
        self.file.flush()
        answer = []
        while True:
            got = self.file.readline().decode(errors="replace")
            if not got:
                self.radio.fail("the board control line closed")
            answer.append(got.rstrip("\n"))
            if answer[-1].startswith(("ok", "bad")):
                break
        if not answer[-1].startswith("ok"):
            self.radio.fail("'%s' answered %r" % (line, answer))
        return answer

    def press(self, key):
        self.ask("key %d down" % key)
        time.sleep(0.1)
        self.ask("key %d up" % key)

    def visible(self):
        return self.ask("display texts visible")[:-1]

    def shows(self, text):
        return any(line.endswith(' "%s"' % text) for line in self.visible())

    def wait_gone(self, text, timeout=30):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not self.shows(text):
                return
            time.sleep(0.1)
        self.radio.fail("the glass kept showing %r" % text)

    def wait_shown(self, text, timeout=30):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            texts = self.visible()
            if any(line.endswith(' "%s"' % text) for line in texts):
                return texts
            time.sleep(0.1)
        self.radio.fail("the glass never showed %r" % text)


def service_request(radio, value):
    """The device's "f" with setting 4: answered "." and no error frame."""
    radio.sock.sendall(frame(ord("f"), b"4" + value))
    got = radio.drain(1.0)
    if b"." not in got or b"e03" in got:
        radio.fail("f4%s answered %r" % (value.decode(), got))
    time.sleep(0.5)  # the PERS task's 0x1C0B reaches the engine


def main():
    radio = Radio(0, ["--codeplug-field", "2:0x20E01.2=1"], run_for=120)
    try:
        radio.wait_line("kr5100: engine mode 6", timeout=60)
        board = Board(radio)
        board.wait_shown("No GPS data")
        board.press(30)  # its OK
        board.wait_shown("CHANNEL 1")

        service_request(radio, b"1")
        board.press(5)
        board.wait_shown("Not available", timeout=5)
        # The popup's texts register before the UI task has drawn it: take the
        # glass again until it settles (at most 1 s, well inside the popup's
        # 2.1 s), then compare it once more, loudly.
        png = os.path.join(radio.root, "refused.png")
        end = time.monotonic() + 1.0
        while True:
            board.ask("display png " + png)
            if not glass.differs(glass.glass_from_png(png), "restricted_refused.png") or time.monotonic() > end:
                break
            time.sleep(0.1)
        if subprocess.run([sys.executable, os.path.join(HERE, "glass.py"), "restricted_refused.png", "--png",
                           png]).returncode != 0:
            radio.fail("the refusal's glass differs from golden/restricted_refused.png")
        time.sleep(1.0)
        if board.shows("Talkaround on"):
            radio.fail("the refused press ran its action")
        # The refusal's popup closes itself after 2.1 s (an OK pressed after
        # that would open the home screen's menu instead).
        board.wait_gone("Not available")
        board.wait_shown("CHANNEL 1")

        service_request(radio, b"2")
        board.press(5)
        board.wait_shown("Talkaround on", timeout=5)
        if board.shows("Not available"):
            radio.fail("the press was refused after the restriction was lifted")
        if radio.stops():
            radio.fail("the walk stopped the radio: %r" % radio.stops())
    finally:
        radio.close()
    print("PASS")


if __name__ == "__main__":
    main()
