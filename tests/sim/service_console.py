#!/usr/bin/env python3
"""Service console commands end to end.

A radio started in test mode (restart letter '%') on the virtual clock; the
console client on port 0 types each line after the answer to the one
before: the air interface name (130), the event-log sub-commands (595), the
device list with the radio itself (600), control line 42 switched and read
(374), the stun/kill status (519) and a
fault-log format (203 1), and the Bluetooth console (553): refused
before the activation, which the stand-in controller lets succeed.
"""
import sys

from console_client import ConsoleRadio


def main():
    with ConsoleRadio(sys.argv[1], "service-console") as radio:
        radio.exchange(b"130\r", rb"P25\r-")
        radio.exchange(b"595\r", rb"SysMan Event Logging Commands:\r   autostarton  autostartoff  status  "
                       rb"setclientautostart  ls  rm  cat\r-")
        radio.exchange(b"600\r", rb"Device Mac Type  Present\r     0 +\d+ Torso Y\r\r-")
        # Control line 42, the transmitter enable on the RF model, on and read back.
        radio.exchange(b"374 42 1\r", rb"\r-")
        radio.exchange(b"374 42\r", rb" 1\r-")
        radio.exchange(b"374 42 0\r", rb"\r-")
        radio.exchange(b"519\r", rb"Stun/Kill Status\rSupported: [yn]\rStunned:   [yn]\rCycles:    \d+\r\r-")
        radio.exchange(b"203 1\r", rb"\r-")
        radio.exchange(b"595 setclientautostart 7\r", rb"Missing parameters\r\r-")
        radio.exchange(b"553 list\r", rb"\{C02\}\r-")
        radio.exchange(b"553 start\r", rb"BLUETOOTH ACTIVATED SUCCESSFULLY\r-")
        radio.exchange(b"553 list\r", rb"BLUETOOTH: No paired devices.\r-")
    print("ok")


if __name__ == "__main__":
    main()
