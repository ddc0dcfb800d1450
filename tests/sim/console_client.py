"""A radio started in test mode (restart letter '%') with a console client on
port 0, shared by the console scenarios.

The client is connected before the start (--wait-console), reads the attach
prompt, and then types each line only after the whole answer to the one
before (an answer ends with the prompt, CR and '-'). Leaving the `with`
block stops the radio with SIGINT and removes its state directory; the
radio's output stays readable afterwards.
"""
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from port_base import pick_base


def fail(why, out=""):
    print("FAIL:", why)
    if out:
        print(out)
    sys.exit(1)


class ConsoleRadio:
    def __init__(self, sim, name, extra_args=(), virtual=True, run_for="86400"):
        self.base = pick_base()
        self.state = tempfile.mkdtemp(prefix="kr5100-%s-" % name)
        args = [sim] + (["--virtual"] if virtual else []) + ["--restart-letter", "%"] + list(extra_args)
        args += ["--wait-console", "--port-base", str(self.base), "--state", self.state, "--run-for", run_for]
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.lines = []
        self.reader = threading.Thread(
            target=lambda: self.lines.extend(l.decode(errors="replace") for l in self.proc.stdout))
        self.reader.start()
        self.sock = None

    def output(self):
        return "".join(self.lines)

    def fail(self, why):
        fail(why, self.output())

    def __enter__(self):
        try:
            for _ in range(400):
                try:
                    self.sock = socket.create_connection(("127.0.0.1", self.base), timeout=1)
                    break
                except OSError:
                    time.sleep(0.05)
            if self.sock is None:
                self.fail("no listener on port 0")
            self.sock.settimeout(20)
            if self.answer() != b"\r-":
                self.fail("no prompt at the attach")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.sock is not None:
            self.sock.close()
        self.proc.send_signal(signal.SIGINT)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self.reader.join()
        shutil.rmtree(self.state, ignore_errors=True)
        return False

    def answer(self):
        """Reads one whole answer, up to and with its prompt."""
        got = b""
        while not got.endswith(b"\r-"):
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                self.fail("no complete answer: %r" % got)
            if not chunk:
                self.fail("the console closed: %r" % got)
            got += chunk
        return got

    def send(self, line):
        self.sock.sendall(line)

    def exchange(self, line, want):
        """Types a line and checks its whole answer against a bytes pattern."""
        self.send(line)
        got = self.answer()
        if not re.fullmatch(want, got):
            self.fail("%r answered %r, not %r" % (line, got, want))
        return got
