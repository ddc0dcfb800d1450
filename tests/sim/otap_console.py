#!/usr/bin/env python3
"""Console command 594 end to end, typed on the test console (restart
letter '%', port 0, as a technician's terminal reaches it):

- "594" answers the help lines, "594 log 1" the new level;
- "594 activate 1234ABCD" records an activation and restarts: the next start
  is service mode reason 8, where the update sequence backs the database up
  and sends the notice with the database's text 'FACTORY DB'; the patch list
  of the missing manifest gives 128, the overlay rollback restarts because
  the database is open, the next start (reason 8 again, text 'PREVIOUS DB')
  restores the backup and finishes, and the start after that is no longer
  one of reason 8.
"""
import os
import re
import sys
import time

from console_client import ConsoleRadio

SIM = sys.argv[1]
HELP = b"OTAP commands: \ractivate <sufi>, rollback <sufi>\rlog [0-3] (0=Verbose, 3=None)\roverlay"


def main():
    # An activation and a rollback each restart through the boot loader.
    radio = ConsoleRadio(SIM, "otap-console", virtual=False, run_for="120",
                         extra_args=["--expect-reset", "boot-loader"])

    def wait_lines(wanted, timeout):
        """Each wanted line, in order, in the output so far (within timeout)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            at = 0
            lines = [l.rstrip("\n") for l in list(radio.lines)]
            for l in lines:
                if at < len(wanted) and l.startswith(wanted[at]):
                    at += 1
            if at == len(wanted):
                return lines
            time.sleep(0.2)
        radio.fail("missing, in order: %r" % wanted)

    with radio:
        for line, want in [(b"594\r", HELP + b"\r-"), (b"594 log 1\r", b"Log level: 1\r-")]:
            radio.exchange(line, re.escape(want))
        radio.send(b"594 activate 1234ABCD\r")
        wanted = [
            "kr5100: reset: boot loader",
            "kr5100: PERS mode 4 reason 8",
            "kr5100: otap notice operation 0 progress 0 status 0 text 'FACTORY DB'",
            "kr5100: reset: boot loader",
            "kr5100: PERS mode 4 reason 8",
            "kr5100: otap notice operation 0 progress 0 status 0 text 'PREVIOUS DB'",
            "kr5100: reset: boot loader",
            "kr5100: PERS mode",
        ]
        lines = wait_lines(wanted, 100)
        last = [l for l in lines if l.startswith("kr5100: PERS mode")][-1]
        if last.endswith("reason 8"):
            radio.fail("the start after the finish is still one of reason 8")
    if os.environ.get("OTAP_CONSOLE_SHOW"):
        print("".join(l for l in radio.lines if "otap" in l or "PERS mode" in l or "reset" in l))
    print("ok")


if __name__ == "__main__":
    main()
