#!/usr/bin/env python3
"""A text message from the serial command protocol, through the session
slots, on the P25 conventional channel and on the trunked site.

Each run takes a fresh state directory with --serial-command. Once the
protocol reports its start mode, the device sends the dial frame "d" with
the payload "0123" (message command kind 0: the text "123"). The outgoing call opens a session
slot, and the transfer ends with the PERS task's service done line
("kr5100: data done class 1 result <r> detail <d>").

P25 conventional (--power-up-entry 1, with packet data on its network:
--codeplug-field 0x1C82A.1=1, as the factory's network carries none): the
slot opens the packet data bridge for its request (CP 0x1816) and the bridge
hands the text to the data link as one datagram to the bridge's destination
(the factory's: SAP 0, unconfirmed); the conventional air hears it
("kr5100: air heard data from <llid> sap 0 octets <hex> at <t> s", the text
313233 in it) and the transfer ends done (result 0). With confirmed delivery
(field 0x10928 = 1) the air's ACK ends it done; with "air data silence on"
the air hears the datagram five times and the transfer ends failed (result
1) after the link's retries. The air's own confirmed datagram ("air data
send 0 <hex>") reaches the device through the serial protocol's transparent
mode, and the air hears the radio's ACK ("kr5100: air heard response 08
..."). A status through the device API (status 5 to unit 123) goes out the
same way, not through the trunked unit services: the air hears its octet
(05) as one datagram and the status is polled to state 2 (sent); with
confirmed delivery and the air silent, to state 4 (failed). Two texts at
once: the first goes out, the second is refused and the device hears it as
a failed call (report 58). A text while the transmit key is held ends once
and the radio keeps running. The call control c2 right after a text leaves
the text to go out and end done.

Trunked site (--p25-site), each on a fresh run:
- the text, sent once the radio has affiliated with the selected talkgroup
  and is back on the control channel: it goes through the trunked text
  service to the configured target (the factory's: the selected talkgroup,
  1), a datagram on SAP 50 that the site hears ("kr5100: site heard data from
  FEF001 sap 50 octets 313233 at <t> s", the header's logical link id: the
  talkgroup's address); the transfer ends done (result 0);
- after the call alert the site pages the radio with: the site's status
  query ("site send query 000456") is answered by the radio with its status
  (opcode 19 heard); a status update and a message update from unit 000456
  ("site send status 7 000456", "site send message 3 000456") are reported
  ("kr5100: unit service event 8 code 7 from 000456", event 2 code 3),
  shown on the glass ("Alert from", "Unit 1110" and "Status 7", golden
  trunked_status_notice.png; then "Message 3") and acknowledged (opcode 20, service types 18 and 1C heard); a status through
  the device API (status 5 to unit 123) reaches state 2 (sent) when the site
  acknowledges it ("site answer 18 ack"), and state 4 (failed) when the site
  stays silent (after the radio's retries, about 8 s) or denies it ("site
  answer 18 deny 123"); the site hears status update 18 for each send;
- the site's text to the radio ("site data send 313233"): paged, granted the
  data channel, sent there as a confirmed SAP 50 packet; the radio reports it
  ("kr5100: message view kind 0 ... text '123'") and the site hears its ACK
  ("kr5100: site heard response 08 ..."); the device API gives its details
  (coap-client, decoded by protoc: the text and the sender p25-unit:1110).
  The glass shows it at once: the message view with the text, "From:" and
  the sender (golden received_text_view.png); a user opens its options,
  goes back to it and home; a second text arriving while the menu is open
  shows over the menu, and Back returns to the menu. Its options offer
  "Reply" (to the sender), not "Forward";
- a site notice in the radio's first seconds: the start-up notice "No GPS
  data" opens over it for its 2.1 s, then the notice is shown again;
- the site's text sent while the radio is in a group call
  (--p25-site-call-after 25): paged only on the control channel, it arrives
  after the call and shows at once; the site hears the radio's ACK.

On the P25 conventional channel, the air's datagram while the radio
receives a voice call reaches the device in transparent mode and is
acknowledged; the call goes on.

On the analog channel of power-up entry 0 set up as a sequential tone
channel (SEQ_TONE below), a received tone call that matches a stored
sequence asks for an answer: the radio sends its automatic status through
the session slots as the channel's in-band data ("air tones 123" ->
"kr5100: inband sent 3 bytes 010000"); that one keys the transmitter, as
in-band data does.

No voice goes on the air for the texts and statuses (no "transmitting
channel" line), and the radio neither stops nor restarts.
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import glass
from port_base import pick_base

SIM = sys.argv[1]


def fail(why, out=""):
    print("FAIL:", why)
    if out:
        print(out)
    sys.exit(1)


def frame(kind, payload):
    head = b"%c%02X" % (kind, len(payload)) + payload
    return head + b"%02X" % ((-sum(head)) & 0xFF) + b"\r"


class Sim:
    def __init__(self, base, state, extra, run_for=20):
        self.output = []
        self.proc = subprocess.Popen([SIM, "--serial-command", "--wait-console", "--print-faults", "--state", state,
                                      "--port-base", str(base), "--run-for", str(run_for)] + extra,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.reader = threading.Thread(
            target=lambda: self.output.extend(l.decode(errors="replace") for l in self.proc.stdout))
        self.reader.start()

    def text(self):
        return "".join(self.output)

    def wait_match(self, pattern, timeout=30):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            m = re.search(pattern, self.text(), re.M)
            if m:
                return m
            time.sleep(0.05)
        fail("no line matching %r" % pattern, self.text())

    def stop(self):
        try:
            self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.send_signal(signal.SIGINT)
            self.proc.wait(timeout=30)
        self.reader.join()


def connect(base, sim):
    for _ in range(400):
        try:
            sock = socket.create_connection(("127.0.0.1", base), timeout=1)
            sock.settimeout(20)
            return sock
        except OSError:
            time.sleep(0.05)
    fail("no listener on port 0", sim.text())


def read_until(sock, want, sim):
    got = b""
    while want not in got:
        try:
            chunk = sock.recv(4096)
        except socket.timeout:
            fail("waited for %r, got %r" % (want, got), sim.text())
        if not chunk:
            fail("the port closed: %r" % got, sim.text())
        got += chunk
    return got


def board_file(base, sim):
    """The board control line's connection: one per run, kept by its Sim
    (the line takes one client at a time; a new connection for each line
    was reset now and then)."""
    if getattr(sim, "board_file", None) is None:
        sim.board_file = socket.create_connection(("127.0.0.1", base + 20), timeout=10).makefile("rw")
    return sim.board_file


def board_answer(base, line, sim):
    """One board control line: the lines of its answer, the last its ok
    (which may carry a value: "ok <crc32>") or its refusal ("bad ...")."""
    f = board_file(base, sim)
    f.write(line + "\n")
    f.flush()
    lines = []
    while not lines or not lines[-1].startswith(("ok", "bad")):
        got = f.readline()
        if not got:
            fail("board line %r: the line closed after %r" % (line, lines), sim.text())
        lines.append(got.rstrip("\n"))
    return lines


def board_lines(base, line, sim):
    """One board control line and the lines of its answer before its ok."""
    lines = board_answer(base, line, sim)
    if not lines[-1].startswith("ok"):
        fail("board line %r answered %r" % (line, lines), sim.text())
    return lines[:-1]


def board(base, line, sim):
    """One board control line; its answer must be ok."""
    board_lines(base, line, sim)


def press(base, key, sim):
    board(base, "key %d down" % key, sim)
    time.sleep(0.1)
    board(base, "key %d up" % key, sim)


def glass_texts(base, sim):
    """The texts a reader sees on the glass now."""
    return [re.sub(r'^.*? "(.*)"$', r"\1", l) for l in board_lines(base, "display texts visible", sim)]


def wait_glass_texts(base, sim, want, timeout=10):
    """Waits until every text of want is seen on the glass; the texts seen."""
    end = time.monotonic() + timeout
    while True:
        seen = glass_texts(base, sim)
        if all(t in seen for t in want):
            return seen
        if time.monotonic() > end:
            fail("the glass shows %r, not %r" % (seen, want), sim.text())
        time.sleep(0.1)


def wait_glass(base, sim, golden, folder, timeout=5):
    """Waits until the glass matches the golden picture (a popup may be drawn
    a cycle after its texts are seen); on a time-out the last difference is
    reported."""
    os.makedirs(folder, exist_ok=True)
    png = os.path.join(folder, golden)
    if os.environ.get("KR_GOLDEN_UPDATE") == "1":
        time.sleep(1.0)  # a settled glass is what gets recorded
    end = time.monotonic() + timeout
    while True:
        board(base, "display png " + png, sim)
        last = time.monotonic() > end
        lines = []
        if glass.check(glass.glass_from_png(png), golden, report=lines.append):
            return
        if last:
            fail("the glass is not golden/%s:\n%s" % (golden, "\n".join(lines)), sim.text())
        time.sleep(0.1)


def coap(base, code, path, query=None, payload=b""):
    """One confirmable CoAP request to the device API; the response's code
    (class * 100 + detail), options and payload."""
    mid = coap.mid = getattr(coap, "mid", 0x4000) + 1
    msg = bytes([0x41, code, mid >> 8, mid & 0xFF, 0x5A])
    last = 0
    opts = [(11, p.encode()) for p in path.split("/")]
    if payload:
        opts.append((12, bytes([42])))
    if query:
        opts.append((15, query.encode()))
    for number, value in opts:
        msg += bytes([(number - last) << 4 | len(value)]) + value
        last = number
    if payload:
        msg += b"\xff" + payload
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as u:
        u.settimeout(2)
        for _ in range(5):
            u.sendto(msg, ("127.0.0.1", base + 30))
            try:
                data = u.recv(2048)
            except socket.timeout:
                continue
            if len(data) >= 4 and (data[2] << 8 | data[3]) == mid:
                body = data[data.index(b"\xff") + 1:] if b"\xff" in data[4 + (data[0] & 0xF):] else b""
                return (data[1] >> 5) * 100 + (data[1] & 0x1F), data, body
    return None, b"", b""


def status_state(body):
    """The state field (1, varint) of a StatusMessage; None when absent."""
    i = 0
    while i < len(body):
        key = body[i]
        i += 1
        value = 0
        shift = 0
        if key & 7 == 0:
            while True:
                value |= (body[i] & 0x7F) << shift
                shift += 7
                i += 1
                if not body[i - 1] & 0x80:
                    break
            if key >> 3 == 1:
                return value
        elif key & 7 == 2:
            i += 1 + body[i]
        else:
            return None
    return None


def post_status(base, status, sim):
    """The device API's status POST to unit 123; the id of its location."""
    dest = b"p25-unit:123"
    payload = bytes([0x0A, len(dest)]) + dest + bytes([0x10, status])
    code, raw, _ = coap(base, 0x02, "status-msg/v0/messages/send", payload=payload)
    m = re.search(rb"id=(\d+)", raw)
    if code != 201 or not m:
        fail("the status POST was answered %r: %r" % (code, raw), sim.text())
    return m.group(1).decode()


def wait_status(base, ident, want, timeout, sim):
    """Polls the posted status until its state is want (2 sent, 4 failed)."""
    end = time.monotonic() + timeout
    state = None
    while time.monotonic() < end:
        code, _, body = coap(base, 0x01, "status-msg/v0/messages/send", query="id=" + ident)
        state = status_state(body) if code == 205 else None
        if state == want:
            return time.monotonic()
        if state == 4 and want != 4:
            break
        time.sleep(0.5)
    fail("the status %s reached state %r, not %d" % (ident, state, want), sim.text())


def site_run(state_root, name, run_for, after_alert):
    """A fresh trunked run: its simulator, base and serial port, once the radio
    has affiliated with the selected talkgroup (a text goes there) and is on
    the control channel again after it; with after_alert, after the call
    alert the site pages it with 10 s after its registration. (A unit
    service the radio answers while its packet data context is being set up,
    such as the status query of trunked_status, pre-empts the packet data
    activity: the set-up fails and the link comes up after the bearer's 10 s
    delay; a text waits for none of that.)"""
    base = pick_base()
    sim = Sim(base, os.path.join(state_root, name), ["--p25-site"], run_for=run_for)
    sock = connect(base, sim)
    read_until(sock, b"p031F086\r.", sim)
    ready = r"^kr5100: affiliated group 1\n(.*\n)*kr5100: trunked status 0 site 1 rfss 1 group 1 hunt 2$"
    if after_alert:
        ready = (r"^kr5100: unit service event 5 code 255 from 000123\n(.*\n)*"
                 r"kr5100: trunked status 0 site 1 rfss 1 group 1 hunt 2$")
    sim.wait_match(ready, timeout=40)
    if not after_alert:
        # The radio may still visit the data channel for its packet data
        # context just after it affiliated; a text then is not served.
        time.sleep(2.5)
    return base, sim, sock


def site_end(sim, sock, name):
    sock.close()
    sim.proc.send_signal(signal.SIGINT)
    sim.stop()
    out = sim.text()
    if "kr5100: transmitting channel" in out:
        fail("%s: a data request keyed a voice transmission" % name, out)
    if re.search(r"^kr5100: (fatal:|reset:)", out, re.M):
        fail("%s: the radio stopped or restarted" % name, out)
    return out


def trunked_text(state_root):
    """The text on the site: heard on SAP 50 for the talkgroup, done. A
    device API status right after it is not refused by what the text's
    set-up held: it is sent (state 2) and the site hears it."""
    base, sim, sock = site_run(state_root, "trunked text", 40, False)
    sent_at = time.monotonic()
    sock.sendall(frame(ord("d"), b"0123"))
    done = sim.wait_match(r"^kr5100: data done class 1 result (\d+) detail (\d+)$", timeout=10)
    took = time.monotonic() - sent_at
    if done.group(1) != "0" or took > 5:
        fail("the text on the site: %s after %.1f s" % (done.group(0), took), sim.text())
    board(base, "site answer 18 ack", sim)
    ident = post_status(base, 5, sim)
    posted = time.monotonic()
    status_took = wait_status(base, ident, 2, 10, sim) - posted
    out = site_end(sim, sock, "trunked text")
    heard = re.findall(r"^kr5100: site heard data from ([0-9A-F]{6}) sap (\d+) octets ([0-9A-F]*) at", out, re.M)
    if heard != [("FEF001", "50", "313233")]:
        fail("the site did not hear the text once on SAP 50 for talkgroup 1: %r" % heard, out)
    statuses = re.findall(r"^kr5100: site heard opcode 18 octets (\w+) at", out, re.M)
    if statuses != ["050000007B000001"]:
        fail("the site's status updates after the text: %r" % statuses, out)
    return "text %s, %.1f s, status after it sent %.1f s" % (done.group(0), took, status_took)


def trunked_status(state_root):
    """The site's status query, answered by the radio; a status through the
    device API: acknowledged (sent), unanswered and denied (failed)."""
    base, sim, sock = site_run(state_root, "trunked status", 90, True)
    # The site asks for the radio's status (a one-shot block: sent while the
    # radio listens on the control channel); the radio answers by itself.
    board(base, "site send query 000456", sim)
    time.sleep(1.5)
    # Received: a status update and a message update from another unit,
    # reported by the radio and acknowledged to the site.
    board(base, "site send status 7 000456", sim)
    sim.wait_match(r"^kr5100: unit service event 8 code 7 from 000456$", timeout=5)
    # Each is shown as the alert notice over the home screen: "Alert from",
    # the sender and what was sent (golden trunked_status_notice.png).
    wait_glass_texts(base, sim, ["Alert from", "Unit 1110", "Status 7"])
    wait_glass(base, sim, "trunked_status_notice.png", os.path.join(state_root, "status-glass"))
    time.sleep(1.5)
    board(base, "site send message 3 000456", sim)
    sim.wait_match(r"^kr5100: unit service event 2 code 3 from 000456$", timeout=5)
    shown = wait_glass_texts(base, sim, ["Alert from", "Unit 1110", "Message 3"])
    if "Status 7" in shown:
        fail("the status stayed on the glass under the message: %r" % shown, sim.text())
    time.sleep(1.5)
    took = []
    for answer, want, timeout in [("ack", 2, 10), ("silence", 4, 40), ("deny 123", 4, 10)]:
        board(base, "site answer 18 " + answer, sim)
        ident = post_status(base, 5, sim)
        posted = time.monotonic()
        took.append(wait_status(base, ident, want, timeout, sim) - posted)
    board(base, "site answer 18 ack", sim)
    out = site_end(sim, sock, "trunked status")
    statuses = re.findall(r"^kr5100: site heard opcode 18 octets (\w+) at", out, re.M)
    # Status 5 to unit 00007B from the radio (000001): once acknowledged,
    # the unanswered one with its retries, once denied.
    if set(statuses) != {"050000007B000001"} or len(statuses) < 4:
        fail("the site's status updates: %r" % statuses, out)
    answered = re.findall(r"^kr5100: site heard opcode 19 octets (\w+) at", out, re.M)
    if len(answered) != 1:
        fail("the radio's status answer to the site's query: %r" % answered, out)
    # The radio's acknowledgements (0x20) of the received status (service
    # type 18) and message (1C) to unit 000456.
    acks = re.findall(r"^kr5100: site heard opcode 20 octets (\w+) at", out, re.M)
    for service in ("18", "1C"):
        if service + "00000456000001" not in acks:
            fail("no acknowledgement of the received %s: %r" % (service, acks), out)
    return "status sent %.1f s, unanswered failed %.1f s (%d sends), denied failed %.1f s, query answered %s" % (
        took[0], took[1], len(statuses) - 2, took[2], answered[0])


def trunked_received(state_root):
    """The site's text to the radio ("site data send 313233", from unit
    000456): once the radio's packet data context is up the site pages it
    for data, the radio answers proceed (page response 0x13 heard), the site
    grants the data channel and sends the text there as a confirmed SAP 50
    packet; the radio stores it and reports it to the user (the view report
    of a new message, kind 0, with the text and the sender) and the site
    hears its ACK ("kr5100: site heard response 08 ...")."""
    base, sim, sock = site_run(state_root, "trunked received", 90, False)
    sim.wait_match(r"^kr5100: data link 1 source 0 address 10\.1\.2\.3$", timeout=30)
    board(base, "site data send 313233", sim)
    sent_at = time.monotonic()
    view = sim.wait_match(r"^kr5100: message view kind 0 id (\d+) from '([^']*)' text '123'$", timeout=30)
    took = time.monotonic() - sent_at
    if view.group(2) != "1110":
        fail("the received text's sender is %r, not unit 000456 (1110)" % view.group(2), sim.text())
    # The device API lists it as its latest received text: one id, 1 (a
    # fresh state).
    code, _, body = coap(base, 0x01, "text-msg/v0/messages/received/latest")
    if code != 205 or body != b"\x0a\x01\x01":
        fail("the device API's latest received texts: %r %r" % (code, body), sim.text())
    shown = received_text_shown(base, sim, state_root)
    walked = received_text_walk(base, sim, state_root)
    out = site_end(sim, sock, "trunked received")
    # The page response to each text: options 0x10, proceed 0x20, the matched data access
    # control 0001, the radio's unit.
    pages = re.findall(r"^kr5100: site heard opcode 13 octets (\w+) at", out, re.M)
    if pages != ["1020000100000001"] * 2:
        fail("the radio's page responses: %r" % pages, out)
    # The radio's ACK of the text is addressed to its source, 000456 (its
    # ACK of the context activation's accept to the FNE is heard as well).
    responses = re.findall(r"^kr5100: site heard response ([0-9A-F]{2}) from 000456 at", out, re.M)
    # The second is numbered as the site's second packet (N(R) 1).
    if responses != ["08", "09"]:
        fail("the radio's responses to the two texts: %r" % responses, out)
    if len(re.findall(r"^kr5100: message view kind 0 ", out, re.M)) != 2:
        fail("a text was reported more than once", out)
    return "received %s in %.1f s; %s; %s" % (view.group(0), took, shown, walked)


def trunked_received_in_call(state_root):
    """A text the site sends while the radio is in a group call (the site's
    call for group 1 from unit 000456 at 25 s, ten superframes, once the
    radio's packet data context is up): the site
    pages only on the control channel, so the radio, on the traffic channel,
    is paged when the call has ended and it is back there; it then takes the
    text, shows it at once (the message view with the text, "From:" and the
    sender) and the site hears its ACK. Nothing stops or restarts."""
    base = pick_base()
    sim = Sim(base, os.path.join(state_root, "trunked received in call"),
              ["--p25-site", "--p25-site-call-after", "25"], run_for=45)
    sock = connect(base, sim)
    read_until(sock, b"p031F086\r.", sim)
    sim.wait_match(r"^kr5100: data link 1 source 0 address 10\.1\.2\.3$", timeout=30)
    sim.wait_match(r"^kr5100: receiving channel \d+ on 453\.7500 MHz at ", timeout=30)
    board(base, "site data send 313233", sim)
    sim.wait_match(r"^kr5100: receive end at ", timeout=10)
    sim.wait_match(r"^kr5100: message view kind 0 id 1 from '1110' text '123'$", timeout=20)
    out = sim.text()
    if out.index("kr5100: message view kind 0 ") < out.index("kr5100: receive end at "):
        fail("the text sent during the call arrived before the call's end", out)
    wait_glass_texts(base, sim, ["123", "From:", "1110"])
    time.sleep(2)  # the radio's ACK on the data channel (the site's lines print at the end)
    out = site_end(sim, sock, "received in call")
    if not re.search(r"^kr5100: site heard response 08 from 000456 at", out, re.M):
        fail("received in call: the site heard no ACK of its text", out)
    return "a text sent during a call shown after it"


def early_notice_and_start_notice(state_root):
    """A site notice shown in the radio's first seconds ("site send status 7
    000456" as soon as it registered) and the start-up notice "No GPS data"
    (the receiver without a fix, a few seconds later): the start-up notice
    opens on the top screen, over the status notice, for its 2.1 s; then it
    closes and the status notice is on the glass again (its display time
    restarts as it gets the focus back)."""
    base = pick_base()
    sim = Sim(base, os.path.join(state_root, "early notice"), ["--p25-site"], run_for=25)
    sock = connect(base, sim)
    sim.wait_match(r"^kr5100: registered unit ", timeout=30)
    board(base, "site send status 7 000456", sim)
    wait_glass_texts(base, sim, ["Alert from", "Unit 1110", "Status 7"])
    over = wait_glass_texts(base, sim, ["No GPS data"], timeout=15)
    if "Status 7" in over:
        fail("the start-up notice did not cover the status notice: %r" % over, sim.text())
    back = wait_glass_texts(base, sim, ["Alert from", "Unit 1110", "Status 7"], timeout=5)
    if "No GPS data" in back:
        fail("the start-up notice stayed over the status notice: %r" % back, sim.text())
    site_end(sim, sock, "early notice")
    return "an early notice under the start-up notice, shown again after it"


# The board's soft keys: 30 the left (key 13), 31 the right (key 14).
LEFT, RIGHT = 30, 31


def received_text_walk(base, sim, state_root):
    """The text just received ("123" from unit 000456, 1110), as a user meets
    it on the glass: its notice is the message view over the home screen
    (the text, "From:" and the sender, soft keys "Back" and "Send"; golden
    received_text_view.png); "Send" opens the message options, "Back" there
    returns to the text and "Back" again to the home screen. A second text
    ("456") arriving while the menu is open shows over the menu, and "Back"
    returns to the menu, not home."""
    folder = os.path.join(state_root, "received-glass")
    wait_glass_texts(base, sim, ["123", "From:", "1110", "Back", "Send"])
    wait_glass(base, sim, "received_text_view.png", folder)
    press(base, RIGHT, sim)
    wait_glass_texts(base, sim, ["Message options"])
    press(base, LEFT, sim)
    wait_glass_texts(base, sim, ["123", "From:", "1110"])
    press(base, LEFT, sim)
    home = wait_glass_texts(base, sim, ["Menu", "CHANNEL 3"])
    if "123" in home:
        fail("the text stayed on the glass after Back: %r" % home, sim.text())
    press(base, LEFT, sim)
    wait_glass_texts(base, sim, ["Menu", "Settings"])
    board(base, "site data send 343536", sim)
    sim.wait_match(r"^kr5100: message view kind 0 id 2 from '1110' text '456'$", timeout=30)
    wait_glass_texts(base, sim, ["456", "From:", "1110", "Back", "Send"])
    press(base, LEFT, sim)
    menu = wait_glass_texts(base, sim, ["Menu", "Settings"])
    if "456" in menu:
        fail("the second text stayed on the glass after Back: %r" % menu, sim.text())
    press(base, LEFT, sim)
    wait_glass_texts(base, sim, ["Menu", "CHANNEL 3"])
    return "shown on the glass, walked from home and over the menu"


HERE = os.path.dirname(os.path.abspath(__file__))
PROTO_DIR = os.path.join(HERE, "..", "..", "device_api", "proto")


def received_text_shown(base, sim, state_root):
    """The text just received (id 1, "123" from unit 000456), as a user sees
    it: the device API's details of it through the standard CoAP client,
    decoded with the radio's .proto (state 5 received, the text, the sender
    p25-unit:1110 and this radio as the destination)."""
    folder = os.path.join(state_root, "received details")
    os.makedirs(folder, exist_ok=True)
    details = os.path.join(folder, "details.bin")
    got = subprocess.run(["coap-client-notls", "-B", "10", "-o", details,
                          "coap://127.0.0.1:%d/text-msg/v0/messages/received?id=1" % (base + 30)],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
    if not os.path.exists(details):
        fail("the received text's details: no answer (%r)" % got.stdout, sim.text())
    with open(details, "rb") as f:
        decoded = subprocess.run(["protoc", "--decode=pb.TextMessage", "-I", PROTO_DIR,
                                  os.path.join(PROTO_DIR, "device_api.proto")],
                                 stdin=f, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
    text = decoded.stdout.decode(errors="replace")
    want = ('state: 5\ntext: "123"\ndestination {\n  category: 1\n  alias: "self"\n  uri: "p25-unit:self"\n}\n'
            'source {\n  category: 1\n  alias: "1110"\n  uri: "p25-unit:1110"\n}\n')
    if decoded.returncode != 0 or text != want:
        fail("the received text's details decode as:\n%s" % text, sim.text())
    return "details: text 123 from p25-unit:1110"


# The P25 conventional channel with packet data on its network (field
# 0x1C82A of network 1: the factory's carries none, and the data link
# refuses every datagram there).
CONVENTIONAL = ["--power-up-entry", "1", "--codeplug-field", "0x1C82A.1=1"]
AIR_DATA = r"^kr5100: air heard data from ([0-9A-F]{6}) sap (\d+) octets ([0-9A-F]*) at ([0-9.]+) s$"
DONE = r"^kr5100: data done class 1 result (\d+) detail (\d+)$"


def conventional_run(name, extra, state_root, run_for):
    state = os.path.join(state_root, name)
    base = pick_base()
    sim = Sim(base, state, CONVENTIONAL + extra, run_for=run_for)
    sock = connect(base, sim)
    read_until(sock, b"p031F086\r.", sim)
    # The conventional data link is up (its bearer's report).
    sim.wait_match(r"^kr5100: data link 1 source 0 ")
    return base, sim, sock


def no_voice_no_stop(name, sim):
    """Data never keys a voice transmission, and the radio neither stops nor
    restarts."""
    out = sim.text()
    if "kr5100: transmitting channel" in out or re.search(r" [1-9]\d* voice frames", out):
        fail("%s: a data request keyed a voice transmission" % name, out)
    if re.search(r"^kr5100: (fatal:|reset:)", out, re.M):
        fail("%s: the radio stopped or restarted" % name, out)


def conventional_text(state_root):
    """The dial frame's text goes out as one datagram the air hears; the
    transfer ends done."""
    base, sim, sock = conventional_run("conventional", [], state_root, run_for=8)
    sent_at = time.monotonic()
    sock.sendall(frame(ord("d"), b"0123"))
    heard = sim.wait_match(AIR_DATA, timeout=10)
    done = sim.wait_match(DONE, timeout=10)
    took = time.monotonic() - sent_at
    if heard.groups()[1:3] != ("0", "313233"):
        fail("the air heard %r, not the text 123 on SAP 0" % heard.group(0), sim.text())
    if done.group(1) != "0":
        fail("conventional: the transfer ended with %s" % done.group(0), sim.text())
    if took > 5:
        fail("conventional: the transfer took %.1f s to end" % took, sim.text())
    sock.close()
    sim.stop()
    no_voice_no_stop("conventional", sim)
    return done.group(0), took


def conventional_confirmed(state_root, silent):
    """Confirmed delivery (field 0x10928 = 1): the air answers the text's
    datagram with its ACK and the transfer ends done; with the air silent
    the link sends it four times (the first try and the network's 3 retries,
    field 0x1C827, each after the network's response time, field 0x1C828:
    1000 ms, less up to a tenth) and the transfer ends failed (result 1,
    detail 2)."""
    name = "confirmed silent" if silent else "confirmed"
    base, sim, sock = conventional_run(name.replace(" ", "-"), ["--codeplug-field", "0x10928.0=1"], state_root,
                                       run_for=14 if silent else 8)
    if silent:
        board(base, "air data silence on", sim)
    sent_at = time.monotonic()
    sock.sendall(frame(ord("d"), b"0123"))
    done = sim.wait_match(DONE, timeout=30)
    took = time.monotonic() - sent_at
    heard = re.findall(AIR_DATA, sim.text(), re.M)
    want = ("1", "2") if silent else ("0", "0")
    if done.groups() != want:
        fail("%s: the transfer ended with %s" % (name, done.group(0)), sim.text())
    tries = 4 if silent else 1
    if len(heard) != tries or any(h[2] != "313233" for h in heard):
        fail("%s: the air heard %r, not the text %d times" % (name, heard, tries), sim.text())
    times = [float(h[3]) for h in heard]
    if any(b - a < 0.9 for a, b in zip(times, times[1:])):
        fail("%s: a retry came before the response time: %r" % (name, times), sim.text())
    limit = 15 if silent else 5
    if took > limit:
        fail("%s: the transfer took %.1f s to end" % (name, took), sim.text())
    sock.close()
    sim.stop()
    no_voice_no_stop(name, sim)
    return took


def conventional_received(state_root):
    """The air's confirmed datagram to the radio on the data bridge's SAP (the
    factory's 0) while the serial protocol's transparent mode holds the
    bridge: its octets come out of the port, and the radio's link answers
    with its ACK (response class 0x08, N(R) 0), which the air hears."""
    base, sim, sock = conventional_run("received", [], state_root, run_for=8)
    sock.sendall(frame(ord("t"), b"+H"))
    read_until(sock, b".", sim)
    time.sleep(1.2)
    board(base, "air data send 0 68692E", sim)
    read_until(sock, b"hi.", sim)
    sim.wait_match(r"^kr5100: air heard response 08 from [0-9A-F]{6} at [0-9.]+ s$", timeout=10)
    sock.close()
    sim.stop()
    no_voice_no_stop("received", sim)


def conventional_received_in_call(state_root):
    """The air's confirmed datagram while the radio receives a voice call
    (ten superframes from unit 000456 to group 1), with transparent mode
    holding the bridge: its octets come out of the serial port, the air
    hears the radio's ACK, the call is still received and reported after it,
    and the radio neither stops nor restarts."""
    base, sim, sock = conventional_run("conventional received in call", [], state_root, run_for=12)
    sock.sendall(frame(ord("t"), b"+H"))
    read_until(sock, b".", sim)
    time.sleep(1.2)
    board(base, "air voice 1 000456 10", sim)
    sim.wait_match(r"^kr5100: receiving channel 1 ", timeout=5)
    board(base, "air data send 0 68692E", sim)
    read_until(sock, b"hi.", sim)
    sim.wait_match(r"^kr5100: air heard response 08 from [0-9A-F]{6} at [0-9.]+ s$", timeout=10)
    sim.wait_match(r"^kr5100: call report group 1 from 000456$", timeout=10)
    sock.close()
    sim.stop()
    no_voice_no_stop("received in call", sim)


def conventional_status(state_root, silent):
    """The device API's status (5 to unit 123) on the conventional channel
    goes out as data, not through the trunked unit services: the air hears
    its octet (05) as one datagram and the status is polled to state 2
    (sent). With confirmed delivery (field 0x10928 = 1) and the air silent,
    the datagram goes out four times and the status ends in state 4
    (failed)."""
    name = "status silent" if silent else "status"
    extra = ["--codeplug-field", "0x10928.0=1"] if silent else []
    base, sim, sock = conventional_run(name.replace(" ", "-"), extra, state_root, run_for=14 if silent else 8)
    if silent:
        board(base, "air data silence on", sim)
    ident = post_status(base, 5, sim)
    posted = time.monotonic()
    took = wait_status(base, ident, 4 if silent else 2, 12 if silent else 5, sim) - posted
    done = sim.wait_match(DONE, timeout=5)
    want = ("1", "2") if silent else ("0", "0")
    if done.groups() != want:
        fail("%s: the transfer ended with %s" % (name, done.group(0)), sim.text())
    heard = re.findall(AIR_DATA, sim.text(), re.M)
    tries = 4 if silent else 1
    if len(heard) != tries or any(h[1:3] != ("0", "05") for h in heard):
        fail("%s: the air heard %r, not the status octet %d times" % (name, heard, tries), sim.text())
    sock.close()
    sim.stop()
    no_voice_no_stop(name, sim)
    return took


def read_for(sock, seconds):
    """What the port sends within the given time."""
    got = b""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        sock.settimeout(max(0.05, end - time.monotonic()))
        try:
            chunk = sock.recv(4096)
        except socket.timeout:
            break
        if not chunk:
            break
        got += chunk
    sock.settimeout(20)
    return got


# The serial protocol's report of a call indication that clears the data
# call (code 58): what the device hears when a text fails.
FAILED_REPORT = b"p023ABA\r"


def conventional_two_texts(state_root):
    """Two texts at once: the first goes out and ends done; the second, which
    the request arbiter drops while the first's slot runs, is reported to the
    device as failed (code 58), not only answered as taken."""
    base, sim, sock = conventional_run("two-texts", [], state_root, run_for=8)
    sock.sendall(frame(ord("d"), b"0123") + frame(ord("d"), b"0456"))
    done = sim.wait_match(DONE, timeout=10)
    got = read_for(sock, 1.0)
    if done.groups() != ("0", "0"):
        fail("two texts: the first ended with %s" % done.group(0), sim.text())
    if got.count(FAILED_REPORT) != 1:
        fail("two texts: the device heard %r, not one failure report" % got, sim.text())
    sock.close()
    sim.stop()
    heard = re.findall(AIR_DATA, sim.text(), re.M)
    if [h[2] for h in heard] != ["313233"]:
        fail("two texts: the air heard %r, not the first text alone" % heard, sim.text())
    no_voice_no_stop("two texts", sim)


def conventional_text_in_voice(state_root):
    """A text sent while the transmit key is held: the radio keeps running
    (the data request's cancel when the key is released no longer waits for
    a CP answer that never comes, which stopped the radio 3.5 s later) and
    the transfer ends once. It ends cancelled (result 2), and then its
    datagram, withdrawn from the link while it waited for the channel, never
    reaches the air (it went out about 11 s later, after the call)."""
    base, sim, sock = conventional_run("text-in-voice", [], state_root, run_for=20)
    board(base, "key 0 down", sim)
    sim.wait_match(r"^kr5100: transmitting channel 1 ", timeout=5)
    sock.sendall(frame(ord("d"), b"0123"))
    time.sleep(1.5)
    board(base, "key 0 up", sim)
    sim.wait_match(r"^kr5100: transmit end at ", timeout=5)
    done = sim.wait_match(DONE, timeout=10)
    sock.close()
    # The run lasts long enough for the link to have sent it after the call.
    sim.stop()
    out = sim.text()
    if len(re.findall(DONE, out, re.M)) != 1:
        fail("text in voice: not one end of the transfer", out)
    if done.group(1) != "2":
        fail("text in voice: the transfer ended with %s, not cancelled" % done.group(0), out)
    heard = re.findall(AIR_DATA, out, re.M)
    if heard:
        fail("text in voice: reported cancelled, yet the air heard %r" % heard, out)
    if re.search(r"^kr5100: (fatal:|reset:)", out, re.M):
        fail("text in voice: the radio stopped or restarted", out)


def conventional_cancel_in_text(state_root):
    """The call control command c2 right after a text: it asks the call
    services to leave their exclusive level, which a data transfer does not
    hold, so the text goes out once and ends done; the radio keeps running."""
    base, sim, sock = conventional_run("cancel-in-text", [], state_root, run_for=8)
    sock.sendall(frame(ord("d"), b"0123"))
    time.sleep(0.1)
    sock.sendall(frame(ord("c"), b"2"))
    done = sim.wait_match(DONE, timeout=10)
    if done.groups() != ("0", "0"):
        fail("c2 in a text: the transfer ended with %s" % done.group(0), sim.text())
    sock.close()
    sim.stop()
    heard = re.findall(AIR_DATA, sim.text(), re.M)
    if [h[2] for h in heard] != ["313233"]:
        fail("c2 in a text: the air heard %r" % heard, sim.text())
    no_voice_no_stop("c2 in a text", sim)


# The analog channel of power-up entry 0 as a sequential tone channel whose
# matched call asks for the automatic status: network 0 of sub-type 1 (its
# IO service layer's sequential tone decoder); its tone system's template
# three called-identity tones (0x11D02 of system 0) and the stored sequence
# of kind 1 "1 2 3" (0x11D03), so the call 1 2 3 matches it exactly (class
# 1, result code 1: an answer asked for in mode 1); the network's code entry
# for the call's source (table 0x120 row 0) flagged, so the received status
# is submitted; the channel's acceptance of mode-1 answers (0x1050C); the
# network's message display (0x11522) with sub-kind 3 shown (0x11516).
SEQ_TONE = ["--power-up-entry", "0",
            "--codeplug-field", "0x11527.0=1",
            "--codeplug-field", "0x11D02.0=[0,0,0]",
            "--codeplug-field", "0x11D03.0=[1,2,3]",
            "--codeplug-field", "0x12003.0=1",
            "--codeplug-field", "0x1050C.0=1",
            "--codeplug-field", "0x11522.0=1",
            "--codeplug-field", "0x11516.0=1"]
INBAND_SENT = r"^kr5100: inband sent (\d+) bytes ([0-9A-F]*)$"


def automatic_status_on_tones(state_root):
    """A received sequential tone call that asks for an answer has the radio
    send its automatic status: with a carrier on the analog channel ("air
    tones" needs one: "bad air tones: no carrier" without), the tones 1 2 3
    match the stored sequence, and the radio's automatic status goes out through the
    session slots as the channel's in-band data (the network has no tone
    status of its own): the kind 1 and record 0 octets "010000" that the
    DSP's in-band sender puts on the air ("kr5100: inband sent 3 bytes
    010000"), once, and the radio listens again."""
    base = pick_base()
    sim = Sim(base, os.path.join(state_root, "tones"), SEQ_TONE, run_for=12)
    sock = connect(base, sim)
    sim.wait_match(r"^kr5100: boot 1: tasks released$")
    answer = board_answer(base, "air tones 123", sim)[-1]
    if answer != "bad air tones: no carrier":
        fail("tones without a carrier answered %r" % answer, sim.text())
    board(base, "air carrier on", sim)
    sim.wait_match(r"^kr5100: receiving channel 0 on ")
    board(base, "air tones 123", sim)
    sent = sim.wait_match(INBAND_SENT, timeout=10)
    if sent.groups() != ("3", "010000"):
        fail("the automatic status went out as %r" % sent.group(0), sim.text())
    # The transmission ends and the receiver listens again.
    sim.wait_match(r"^kr5100: transmit end at .*\n(.*\n)*kr5100: receiving channel 0 on ", timeout=10)
    sock.close()
    sim.stop()
    out = sim.text()
    if len(re.findall(INBAND_SENT, out, re.M)) != 1:
        fail("the automatic status went out more than once", out)
    if re.search(r"^kr5100: (fatal:|reset:)", out, re.M):
        fail("tones: the radio stopped or restarted", out)
    return "automatic status on tones"


def conventional_cases(state_root):
    conv, conv_s = conventional_text(state_root)
    conventional_confirmed(state_root, False)
    conventional_confirmed(state_root, True)
    conventional_received(state_root)
    conventional_received_in_call(state_root)
    conventional_status(state_root, False)
    conventional_status(state_root, True)
    conventional_two_texts(state_root)
    conventional_text_in_voice(state_root)
    conventional_cancel_in_text(state_root)
    return conv, conv_s


def main():
    state_root = tempfile.mkdtemp(prefix="kr5100-slots-")
    try:
        conv, conv_s = conventional_cases(state_root)
        text = trunked_text(state_root)
        status = trunked_status(state_root)
        received = trunked_received(state_root)
        in_call = trunked_received_in_call(state_root)
        early = early_notice_and_start_notice(state_root)
        tones = automatic_status_on_tones(state_root)
        print("session slots: ok (conventional %s, %.2f s; trunked: %s; %s; %s; %s; %s; %s)" %
              (conv, conv_s, text, status, received, in_call, early, tones))
    finally:
        shutil.rmtree(state_root, ignore_errors=True)


if __name__ == "__main__":
    main()
