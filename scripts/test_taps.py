#!/usr/bin/env python3
"""Checks that the firmware folders hold no test tap.

The firmware folders hold what the radio runs; a test double (recorder,
fake, forced answer, intercept) lives under tests/ or platform/testkit/.
Every folder of the tree is firmware except tests/, platform/testkit/,
fuzz/, bench/, sim/, tools/, scripts/, third_party/ and build folders. The
check fails, naming the file and line, on a firmware file that

  - names a g_fake, or a type, variable or function whose name holds Fake
    or Recorder (the features of FEATURES below excepted);
  - names sys_StandinRecord or sys_StandinKeep (the recording switch);
  - includes a test-only header (x_test_hooks.h, or a test_hooks.h that
    belongs to no module) unless it is x.cpp beside it, the module's own
    source;
  - calls, or takes the address of, a *TestReset, *TestSet or *TestForce
    function that the file does not define (a reset chain: the boot
    fixture's reset list in tests/core/boot_resets.h runs each reset
    itself).

In the modules already cleared of taps (TAP_FREE below) it also fails on a
name with the word tap (g_tap, sendTap, call_SessionCpTap, ArbiterTestTapFn,
Tapped: a function or flag a test sets at run time and the radio's path
consults); there a test replaces a call only through a start-up hook set
to the module's own function (a *TestSet returning the one before), with
the tap itself in tests/doubles/. Elsewhere such names are counted as the
taps left (--list-taps names them); the text entry's multi-tap and the test
console's DSP taps are features.

It also fails when CMakeLists.txt links kr5100, or the firmware library
kr5100 links (kr_firmware), with a test-only library: one whose name starts
kr_testkit, kr_ui_taps, kr_fuzz or kr_doubles, or whose add_library names a
source under a test folder (the link-time doubles of tests/doubles/ are for
the test programs only).

With --nm BINARY (the built kr5100) it also fails on a symbol of the
program whose name holds Fake, Standin, TestForce or Recorder (FEATURES
excepted), and, with --test-libs, on a global symbol the program defines
that a test-kit library (the test kit, the screens' taps) defines too: the
program linked an object of it. Doubles are left out of --test-libs: they
define the real modules' names on purpose.

There is no allow-list: every tap found fails. The sanitizers' runtime
(names starting "__") is not read.

  test_taps.py [--root DIR] [--list-taps] [--nm BINARY [--nm-tool NM] [--test-libs LIB...]]
"""
import argparse
import os
import re
import subprocess
import sys
from pathlib import Path

NOT_FIRMWARE = {"tests", "fuzz", "bench", "sim", "tools", "scripts", "third_party"}
NOT_FIRMWARE_PATHS = ("platform/testkit/",)
SOURCES = (".h", ".hpp", ".c", ".cc", ".cpp")

# Names that hold Fake or Recorder and are the radio's own features.
FEATURES = {
    "cp_SeqToneRecorderIdle",  # the tone sequence decoder's recorder has no sequence under way
    "RecorderReset",  # the tone sequence decoder's recorder starting over
}

# The modules cleared of taps: a tap-shaped name in them fails.
TAP_FREE = ("calls/arbiter/", "calls/session_machine.", "ui/framework/screen_items", "cp/core/cp_task",
            "pers/pers_post.", "p25/link/tx_session.", "trunking/isp_queue.", "calls/service_cancel.",
            "calls/data_bearer.", "calls/data_channel_access.", "mmi/low/uilow_task.", "ui/framework/screens.",
            "ui/framework/screens_test_hooks.", "calls/data_support.", "calls/datalink/link_client.",
            "calls/outgoing_call.", "cp/audio/audio_units.", "cp/core/dsp_intake", "cp/network/activity_monitor.",
            "cp/network/data_service.", "cp/network/network_context.", "cp/network/radio_state.", "core/msg.",
            "core/msg_test_hooks.", "cp/channel/conv_requests.", "cp/netscan/net_scan_select.", "calls/call_features",
            "calls/message_requests", "pers/core/pers_routing.", "pers/core/sys_messages.",
            "pers/services/alert_outputs.", "pers/services/pers_channel_info.", "pers/status/request_gate.",
            "pers/status/sample_queue.", "trunking/channel_table.", "trunking/traffic_hold.", "trunking/traffic_keys.",
            "trunking/trk_channel_context.", "trunking/regroup.", "radio_hw/dsp_incoming",
            "radio_hw/iotxrx_rxtx.", "radio_hw/tone_test.", "radio_hw/tone_test_test_hooks.",
            "prog/prog_commands.", "keymgmt/kmm_inhibit.", "device_api/api_service.", "mmi/ui_tasks.",
            "mmi/engine/engine_modes.", "mmi/engine/accessory_selectors.", "mmi/low/event_records.",
            "location/transports/transport_select.", "location/transports/pp25_sentences.",
            "pers/trunked/emergency_mode.", "pers/trunked/supervision.", "pers/services/io_functions.",
            "pers/mode2/mode2.",
            "trunking/trk_traffic_clients.", "trunking/hunt_controller.", "trunking/group_crypto_state.",
            "trunking/activity_links.", "p25/diag/link_log.", "p25/link/tx_sequencer.", "p25/link/link_settings.",
            "cp/audio/tone_sequence_decoder.", "cp/netscan/net_scan.",
            "calls/emergency/emergency_machine.", "calls/emergency/emergency_cycle.",
            "calls/emergency/message_relays.", "calls/channel_selection.", "calls/slots/alert_service.",
            "calls/slots/slot_jobs.", "ui/status_bar/status_bar", "ui/home/home_content", "ui/dialogs/popups",
            "ui/dialogs/call_result_dialogs.", "ui/lists/list_slots.")
IDENTIFIER = re.compile(r"\b[A-Za-z_]\w*\b")
NAME_WORDS = re.compile(r"[A-Z]?[a-z0-9]+|[A-Z]+(?![a-z])")
TAP_WORDS = {"tap", "taps", "tapped"}
# The radio's own taps: the text entry's multi-tap, the test console's
# DSP tap points and the transmit sequencer's four frame taps (the serial
# command protocol's).
FEATURE_TAP = re.compile(r"MultiTap|^cctm_Tap|^Cctm\w*Tap|DspTap|^kModeBitTap|^tap[A-Z]"
                         r"|^p25_TxTap(?:Set|Clear)$|^P25TxTapFn$|^P25_TX_TAPS$|^tx_taps$")
TAP_NAME = re.compile(r"\b(?:g_fake\w*|\w*(?:Fake|Recorder)\w*)\b")
STANDIN = re.compile(r"\bsys_Standin(?:Record|Keep)\b")
INCLUDE = re.compile(r"^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*test_hooks\.h)[\">]", re.M)
TEST_FN = re.compile(r"\b([A-Za-z][A-Za-z0-9]*_\w*Test(?:Reset|Set|Force)\w*)\b")
# A declaration or definition: the name follows a type at the start of its line.
DECLARES = re.compile(r"^\s*(?:(?:inline|static|extern|constexpr|const|\[\[\w+\]\])\s+)*"
                      r"[A-Za-z_][\w:<>]*(?:\s*[\*&])*\s+[\*&]*\s*$")
NOT_TYPES = {"return", "else", "case", "co_return", "throw", "delete", "new", "goto", "do"}
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\\n])*\"|'(?:\\.|[^'\\\n])*'", re.S)
NM_TAP = re.compile(r"Fake|Standin|TestForce|Recorder")
PROGRAM_LIBS = ("kr5100", "kr_firmware")
TEST_LIB_NAME = re.compile(r"^kr_(?:testkit|ui_taps|fuzz|doubles)")
ADD_LIBRARY = re.compile(r"\badd_library\(\s*([\w-]+)([^)]*)\)", re.S)
LINKS = re.compile(r"\btarget_link_libraries\(\s*([\w-]+)([^)]*)\)", re.S)
TEST_SOURCE = re.compile(r"(?:^|[/}\s])(?:tests|fuzz|platform/testkit)/")


def blank(m):
    """A comment or literal as spaces (newlines kept), so lines still count."""
    text = m.group(0)
    if text.startswith("\""):
        return "\"" + re.sub(r"[^\n]", " ", text[1:-1]) + "\""
    return re.sub(r"[^\n]", " ", text)


def firmware_files(root):
    for folder, dirs, files in os.walk(root):
        rel = Path(folder).relative_to(root).as_posix()
        rel = "" if rel == "." else rel + "/"
        dirs[:] = sorted(d for d in dirs if not (
            d.startswith(".") or (not rel and (d in NOT_FIRMWARE or d.startswith("build")))
            or (rel + d + "/").startswith(NOT_FIRMWARE_PATHS)))
        for name in sorted(files):
            if name.endswith(SOURCES):
                yield rel + name


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def is_declaration(code, pos):
    start = code.rfind("\n", 0, pos) + 1
    before = code[start:pos]
    words = before.split()
    return bool(DECLARES.match(before)) and words and words[-1].strip("*&") not in NOT_TYPES


def module_source(header):
    """x.cpp (or x.c) beside x_test_hooks.h; None for a header of no module."""
    name = Path(header).name
    if name == "test_hooks.h" or not name.endswith("_test_hooks.h"):
        return None
    return header[: -len("_test_hooks.h")]


def tap_shaped(name):
    return not FEATURE_TAP.search(name) and any(w.lower() in TAP_WORDS for w in NAME_WORDS.findall(name))


def tap_names(code):
    """(line, name) of each tap-shaped name of a file's code."""
    return [(line_of(code, m.start()), m.group(0)) for m in IDENTIFIER.finditer(code) if tap_shaped(m.group(0))]


def taps_left(root):
    """Tap-shaped names outside the tap-free modules: (file, line, name)."""
    left = []
    for path in firmware_files(root):
        if path.startswith(TAP_FREE):
            continue
        code = COMMENT.sub(blank, (root / path).read_text(errors="replace"))
        left += [(path, line, name) for line, name in tap_names(code)]
    return left


def scan(root):
    """Every tap of the firmware folders: (file, line, what)."""
    codes = {}
    for path in firmware_files(root):
        raw = (root / path).read_text(errors="replace")
        codes[path] = (raw, COMMENT.sub(blank, raw))

    # Where each test function is defined (a body follows its declaration).
    defined = {}
    for path, (_, code) in codes.items():
        for m in TEST_FN.finditer(code):
            if is_declaration(code, m.start()) and re.match(r"\([^;{]*\)\s*(?:const\s*)?\{", code[m.end():].lstrip()):
                defined.setdefault(m.group(1), set()).add(path)

    taps = []
    for path, (raw, code) in codes.items():
        for m in TAP_NAME.finditer(code):
            if m.group(0) not in FEATURES:
                taps.append((path, line_of(code, m.start()), "test double %s" % m.group(0)))
        if path.startswith(TAP_FREE):
            for line, name in tap_names(code):
                taps.append((path, line, "tap %s in a module cleared of taps (a start-up hook with the module's own "
                                         "function, the tap in tests/doubles/)" % name))
        for m in STANDIN.finditer(code):
            taps.append((path, line_of(code, m.start()), "recording switch %s" % m.group(0)))
        for m in INCLUDE.finditer(COMMENT.sub(lambda c: blank(c) if not c.group(0).startswith("\"") else c.group(0),
                                              raw)):
            header = m.group(1)
            owner = module_source(header)
            if owner is None or path.rsplit(".", 1)[0] != owner or not path.endswith((".cpp", ".cc", ".c")):
                taps.append((path, line_of(raw, m.start()),
                             "includes %s, %s" % (header, "a header of no module" if owner is None
                                                  else "which only %s.cpp may include" % owner)))
        for m in TEST_FN.finditer(code):
            name = m.group(1)
            if path in defined.get(name, ()) or is_declaration(code, m.start()):
                continue
            where = ", ".join(sorted(defined.get(name, ()))) or "no firmware file"
            taps.append((path, line_of(code, m.start()),
                         "uses %s of another module (defined in %s): the boot fixture's reset list runs it"
                         % (name, where)))
    return taps


def check_links(root):
    """CMakeLists.txt lines that link the program with a test-only library."""
    p = root / "CMakeLists.txt"
    if not p.is_file():
        return []
    text = re.sub(r"#[^\n]*", "", p.read_text())
    test_libs = {m.group(1) for m in ADD_LIBRARY.finditer(text) if TEST_SOURCE.search(m.group(2))}
    failures = []
    for m in LINKS.finditer(text):
        if m.group(1) not in PROGRAM_LIBS:
            continue
        for lib in re.finditer(r"[\w:-]+", m.group(2)):
            if lib.group(0) in test_libs or TEST_LIB_NAME.match(lib.group(0)):
                failures.append("CMakeLists.txt:%d: %s links the test-only library %s"
                                % (line_of(text, m.start(2) + lib.start()), m.group(1), lib.group(0)))
    return failures


def nm_symbols(path, nm, defined_only=False):
    args = [nm, "-C"] + (["--defined-only"] if defined_only else []) + [path]
    run = subprocess.run(args, capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit("nm %s failed: %s" % (path, run.stderr.strip()))
    return run.stdout.splitlines()


def strong_names(lines):
    """Names of global code and data symbols a file defines (not weak, not local)."""
    out = set()
    for line in lines:
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in ("T", "D", "B", "R"):
            out.add(parts[2])
    return out


def check_program(binary, nm, test_libs):
    failures = []
    lines = nm_symbols(binary, nm)
    for line in lines:
        name = line.split(None, 2)[-1]
        if name.startswith("__") or not NM_TAP.search(name) or any(f in name for f in FEATURES):
            continue
        failures.append("%s: symbol %s" % (binary, line.strip()))
    program = strong_names(lines)
    for lib in test_libs:
        for name in sorted(strong_names(nm_symbols(lib, nm, defined_only=True)) & program):
            failures.append("%s: defines %s of the test-only library %s" % (binary, name, lib))
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=str(Path(__file__).resolve().parent.parent))
    ap.add_argument("--list-taps", action="store_true", help="name each tap left outside the tap-free modules")
    ap.add_argument("--nm", help="the built program to read the symbols of")
    ap.add_argument("--nm-tool", default="nm", help="the nm to read symbols with")
    ap.add_argument("--test-libs", nargs="*", default=[], help="test-kit libraries the program must not link")
    args = ap.parse_args()
    root = Path(args.root)

    failures = ["%s:%d: %s" % tap for tap in scan(root)]
    taps = len(failures)
    failures += check_links(root)
    if args.nm:
        failures += check_program(args.nm, args.nm_tool, args.test_libs)

    for f in failures:
        print(f)
    left = taps_left(root)
    if args.list_taps:
        for path, line, name in left:
            print("%s:%d: tap left %s" % (path, line, name))
    print("test taps: %d found, %d failures; %d tap names left in %d files outside the modules cleared of taps"
          % (taps, len(failures), len(left), len({path for path, _, _ in left})))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
