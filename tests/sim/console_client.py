"""A technician's terminal on the simulator's test console (port 0 at the
port base): connect once the listener is up, and read one whole answer
(everything up to the console's prompt "\\r-")."""
import socket
import time


class ConsoleClient:
    def __init__(self, base, on_fail):
        self.on_fail = on_fail  # called with a reason; must not return
        self.sock = None
        for _ in range(200):
            try:
                self.sock = socket.create_connection(("127.0.0.1", base), timeout=1)
                break
            except OSError:
                time.sleep(0.05)
        if self.sock is None:
            on_fail("no listener on port 0")
        self.sock.settimeout(20)

    def answer(self):
        got = b""
        while not got.endswith(b"\r-"):
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                self.on_fail("no complete answer: %r" % got)
            if not chunk:
                self.on_fail("the console closed: %r" % got)
            got += chunk
        return got

    def ask(self, line):
        self.sock.sendall(line)
        return self.answer()

    def close(self):
        self.sock.close()


class ConsoleSim:
    """The simulator started in test mode (restart letter '%') waiting for the
    console client, its output collected line by line until stop()."""

    def __init__(self, sim, state, run_for):
        import subprocess
        import threading
        from port_base import pick_base

        self.base = pick_base()
        self.proc = subprocess.Popen([sim, "--restart-letter", "%", "--wait-console", "--port-base", str(self.base),
                                      "--state", state, "--run-for", str(run_for)],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.output = []
        self.reader = threading.Thread(
            target=lambda: self.output.extend(l.decode(errors="replace") for l in self.proc.stdout))
        self.reader.start()

    def text(self):
        return "".join(self.output)

    def stop(self):
        import signal
        import subprocess

        self.proc.send_signal(signal.SIGINT)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self.reader.join()
