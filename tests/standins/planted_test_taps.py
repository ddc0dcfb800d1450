#!/usr/bin/env python3
"""The test tap check on planted trees: each kind of tap planted in a
firmware folder is named by its file and line; the same code under tests/,
platform/testkit/ or fuzz/, a module's own test header and resets, the
features whose names hold Recorder pass; a tap-shaped name in a module
cleared of taps is named (the start-up hook form and the transmit
sequencer's frame taps pass there), one elsewhere counted; a file an old
allow-list names still fails (the check keeps none). With a compiler at
hand, a planted program is read with nm: a Fake symbol and a symbol of a
test-only library are named.

  planted_test_taps.py <test_taps.py> [CC NM]
"""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# A clean module: its test header is included by its own source only, its
# reset is defined there and called from the tests.
CLEAN = {
    "cp/queue.h": "void cp_QueuePost(int n);\n",
    "cp/queue_test_hooks.h": "// Test-only.\nvoid cp_QueueTestReset();\nvoid cp_QueueTestForceFull(bool on);\n",
    "cp/queue.cpp": ("#include \"cp/queue.h\"\n#include \"cp/queue_test_hooks.h\"\nnamespace { int g_n; }\n"
                     "void cp_QueuePost(int n) { g_n = n; }\n"
                     "void cp_QueueTestReset() {\n  g_n = 0;\n}\n"
                     "void cp_QueueTestForceFull(bool on) { g_n = on ? 9 : 0; }\n"
                     "// A g_fake in a comment is no tap.\n"
                     "const char* kName = \"QueueFake\";\n"),
    "cp/audio/decoder.cpp": "bool cp_SeqToneRecorderIdle() { return true; }\nvoid RecorderReset(bool) {}\n",
    "tests/cp/queue_test.cpp": ("#include \"cp/queue_test_hooks.h\"\nstruct QueueFake {};\nQueueFake g_fake;\n"
                                "void T() { cp_QueueTestReset(); sys_StandinRecord(); }\n"),
    "platform/testkit/kit.cpp": "#include \"cp/queue_test_hooks.h\"\nvoid K() { cp_QueueTestForceFull(true); }\n",
    "fuzz/queue_fuzz.cpp": "struct PeerRecorder {};\nvoid F() { cp_QueueTestReset(); }\n",
    # A module cleared of taps, with the start-up hook form a test may set.
    "calls/arbiter/arbiter.cpp": ("using PostFn = void (*)(int);\nnamespace {\nvoid PostToPers(int p) {}\n"
                                  "PostFn g_post = PostToPers;\n}\n"
                                  "void call_ArbiterRequest(int p) { g_post(p); }\n"
                                  "PostFn call_ArbiterPostTestSet(PostFn post) {\n"
                                  "  auto before = g_post;\n  g_post = post != nullptr ? post : PostToPers;\n"
                                  "  return before;\n}\n// A tap in a comment is no tap.\n"),
    "tests/doubles/calls/arbiter_tap.cpp": "void (*g_tap)(int);\nvoid call_ArbiterTestTap(void (*tap)(int)) {}\n",
    # Taps left outside the cleared modules are counted; the multi-tap entry is a feature.
    "trunking/isp.cpp": "namespace {\nvoid (*g_tap)(int);\n}\n",
    "ui/entry/editor.cpp": "void ui_MultiTapNext() {}\n",
    # The transmit sequencer's frame taps are a feature of a cleared module.
    "p25/link/tx_sequencer.cpp": ("using P25TxTapFn = void (*)(int);\nP25TxTapFn tx_taps[4];\n"
                                  "void p25_TxTapSet(int type, P25TxTapFn fn) { tx_taps[type] = fn; }\n"
                                  "void p25_TxTapClear(int type) { tx_taps[type] = nullptr; }\n"),
}


def planted(path, text):
    return {**CLEAN, path: text}


# (name, files, expected exit code, texts the output must hold)
CASES = [
    ("a clean tree", CLEAN, 0, ["0 failures; 1 tap names left in 1 files", "trunking/isp.cpp:2: tap left g_tap"]),
    ("a tap tested on a cleared module's path",
     planted("calls/arbiter/arbiter.cpp", "namespace {\nbool (*g_tap)(int);\n}\n"
             "void call_ArbiterRequest(int p) {\n  if (g_tap != nullptr && g_tap(p)) return;\n}\n"), 1,
     ["calls/arbiter/arbiter.cpp:2: tap g_tap in a module cleared of taps",
      "calls/arbiter/arbiter.cpp:5: tap g_tap"]),
    ("a tap setter in a cleared module's header",
     planted("calls/session_machine.h", "#pragma once\n\nusing CallCpTap = bool (*)(const char*, unsigned);\n"
             "void call_SessionCpTap(CallCpTap tap);\n"), 1,
     ["calls/session_machine.h:3: tap CallCpTap", "calls/session_machine.h:4: tap call_SessionCpTap",
      "calls/session_machine.h:4: tap tap"]),
    ("a tap beside the transmit sequencer's frame taps",
     planted("p25/link/tx_sequencer.cpp", "void p25_TxTapSet(int type) {}\nvoid p25_TxTapSpy(int type) {}\n"), 1,
     ["p25/link/tx_sequencer.cpp:2: tap p25_TxTapSpy in a module cleared of taps", "1 failures"]),
    ("a hold flag set by a test tap",
     planted("ui/framework/screen_items.cpp", "bool g_hold;\nvoid ui_ScreenItemsTestTap(bool hold) { g_hold = hold; }\n"),
     1, ["ui/framework/screen_items.cpp:2: tap ui_ScreenItemsTestTap"]),
    ("a g_fake variable", planted("cp/post.cpp", "namespace {\nint g_fake;\n}\n"), 1, ["cp/post.cpp:2: test double g_fake"]),
    ("a Fake type", planted("p25/rx.h", "#pragma once\n\nstruct RxAnswerFake {\n  int status;\n};\n"), 1,
     ["p25/rx.h:3: test double RxAnswerFake"]),
    ("a Recorder variable", planted("calls/bridge.cpp", "\n\nint g_pushRecorder;\n"), 1,
     ["calls/bridge.cpp:3: test double g_pushRecorder"]),
    ("the recording switch", planted("trunking/wrap.cpp", "void W() {\n  if (sys_StandinKeep()) return;\n}\n"), 1,
     ["trunking/wrap.cpp:2: recording switch sys_StandinKeep"]),
    ("another module's test header", planted("cp/post.cpp", "#include \"cp/post.h\"\n#include \"cp/queue_test_hooks.h\"\n"),
     1, ["cp/post.cpp:2: includes cp/queue_test_hooks.h"]),
    ("a test header included by a header", planted("cp/queue_all.h", "#pragma once\n#include \"cp/queue_test_hooks.h\"\n"),
     1, ["cp/queue_all.h:2: includes cp/queue_test_hooks.h"]),
    ("a collecting test header", planted("drivers/uart.cpp", "\n#include \"drivers/test_hooks.h\"\n"), 1,
     ["drivers/uart.cpp:2: includes drivers/test_hooks.h, a header of no module"]),
    ("a reset chain", planted("cp/task.cpp", "void cp_TaskTestReset() {\n  g = 0;\n  cp_QueueTestReset();\n}\n"), 1,
     ["cp/task.cpp:3: uses cp_QueueTestReset of another module (defined in cp/queue.cpp)"]),
    ("a forced answer from the radio's path", planted("cp/task.cpp", "void cp_Run() {\n\n  cp_QueueTestForceFull(1);\n}\n"), 1,
     ["cp/task.cpp:3: uses cp_QueueTestForceFull"]),
    ("a reset chain in an inline collector", planted("cp/all.h", "inline void cp_AllTestReset() {\n  cp_QueueTestReset();\n}\n"),
     1, ["cp/all.h:2: uses cp_QueueTestReset"]),
    ("a reset's address in a firmware table", planted("cp/table.cpp", "void (*const kResets[])() = {\n  cp_QueueTestReset,\n};\n"),
     1, ["cp/table.cpp:2: uses cp_QueueTestReset"]),
    ("a file an old allow-list names", {**planted("cp/post.cpp", "int g_fake;\n"),
                                        "scripts/test_taps_allow.txt": "# planted\ncp/post.cpp removed elsewhere\n"}, 1,
     ["cp/post.cpp:1: test double g_fake", "1 failures"]),
    ("the program linked with a test-only library",
     planted("CMakeLists.txt", "add_library(kr_net_doubles STATIC ${CMAKE_SOURCE_DIR}/tests/doubles/net/x.cpp)\n"
             "add_executable(kr5100 sim/main.cpp)\n\n# the radio\ntarget_link_libraries(kr5100 PRIVATE kr_firmware\n"
             "  kr_net_doubles)\ntarget_link_libraries(test_net PRIVATE kr_testkit kr_net_doubles)\n"), 1,
     ["CMakeLists.txt:6: kr5100 links the test-only library kr_net_doubles"]),
    ("the firmware library linked with the test kit",
     planted("CMakeLists.txt", "add_library(kr_firmware INTERFACE)\ntarget_link_libraries(kr_firmware INTERFACE kr_testkit)\n"), 1,
     ["CMakeLists.txt:2: kr_firmware links the test-only library kr_testkit"]),
]

PROGRAM = "int cp_Run() { return 1; }\nint cp_QueryFake() { return 2; }\nint tk_Peer() { return 3; }\nint main() { return 0; }\n"
TEST_LIB = "int tk_Peer() { return 3; }\nint tk_Other() { return 4; }\n"


def run(script, root, *extra):
    return subprocess.run([sys.executable, script, "--root", root, *extra], capture_output=True, text=True)


def write_tree(root, files):
    for path, body in files.items():
        p = Path(root) / path
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_text(body)


def program_case(script, cc, nm):
    """Whether the nm pass names a Fake symbol and a test library's symbol."""
    if not cc or not nm:
        print("planted program: no compiler or nm, skipped")
        return 0
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, {**CLEAN, "p.c": PROGRAM, "lib.c": TEST_LIB})
        prog, lib = str(Path(root) / "prog"), str(Path(root) / "lib.o")
        subprocess.run([cc, "-o", prog, str(Path(root) / "p.c")], check=True)
        subprocess.run([cc, "-c", "-o", lib, str(Path(root) / "lib.c")], check=True)
        out = run(script, root, "--nm", prog, "--nm-tool", nm, "--test-libs", lib)
        want = ["cp_QueryFake", "defines tk_Peer of the test-only library"]
        if out.returncode != 1 or not all(w in out.stdout for w in want) or "tk_Other" in out.stdout:
            print("FAIL planted program: exit %d, output:\n%s" % (out.returncode, out.stdout))
            return 1
        # A symbol line of an old allow-list excuses nothing.
        write_tree(root, {"scripts/test_taps_allow.txt": "symbol cp_QueryFake elsewhere\n"})
        out = run(script, root, "--nm", prog, "--nm-tool", nm)
        if out.returncode != 1 or "symbol" not in out.stdout or "cp_QueryFake" not in out.stdout:
            print("FAIL planted program, old allow-list: exit %d, output:\n%s" % (out.returncode, out.stdout))
            return 1
    return 0


def main():
    script = sys.argv[1]
    failed = 0
    for name, files, code, texts in CASES:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            out = run(script, root, "--list-taps")
            if out.returncode != code or not all(t in out.stdout for t in texts):
                failed += 1
                print("FAIL %s: exit %d (want %d), output:\n%s" % (name, out.returncode, code, out.stdout))
    cc = sys.argv[2] if len(sys.argv) > 2 else shutil.which("cc")
    nm = sys.argv[3] if len(sys.argv) > 3 else shutil.which("nm")
    failed += program_case(script, cc, nm)
    print("planted test taps: %d of %d cases failed" % (failed, len(CASES) + 1))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
