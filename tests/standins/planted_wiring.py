#!/usr/bin/env python3
"""The wiring check on a planted tree: a call-in only a test calls, one no
file names (lower-case names too) and one only a comment or string names are findings; one called
by firmware (also right after a comparison's '>') and one installed through
a table are not, one declared with a template return type only is; a message posted and
not handled, one handled and never posted, and one whose row drops it are
findings (also when a function of the row's handler's name in another
file acts), one posted and handled is not (also when posted under a constant
defined as another constant, as 'NAME + n' computed at run time with
'case NAME + 1:' handling it, or from an array of ids by index or by a loop,
or from a loop's own brace list, whose first entry is no routing row, or
as a template's argument, or through a catalogue function that builds its
head); an id written 'NAME + 3' only in a range
test and a difference is routed, never posted; the allow-list silences a finding,
and a line naming no finding (stale), a reason of no known kind and a reason
citing a document fail.

  planted_wiring.py <wiring.py>
"""
import subprocess
import sys
import tempfile
from pathlib import Path

INTERFACES = """mod_TestOnly
mod_Called
mod_Tabled
mod_Nobody
mod_CommentOnly
mod_Alias = mod_Called
mod_Absent ! not built
mod_lower_called
mod_lower_nobody
mod_Compared
mod_Templated
on_ready @ slot
"""
HEADER = """#pragma once
void mod_TestOnly(int a);
void mod_Called(int a);
void mod_Tabled(int a);
int* mod_Nobody(int a);
void mod_CommentOnly();
int mod_lower_called(int a);
int mod_lower_nobody(int a);
int mod_Compared(int a);
"""
DEFINITIONS = """#include "mod/m.h"
void mod_TestOnly(int a) { (void)a; }
void mod_Called(int a) { (void)a; }
void mod_Tabled(int a) { (void)a; }
int* mod_Nobody(int a) { (void)a; return nullptr; }
void mod_CommentOnly() {}
int mod_lower_called(int a) { return a; }
int mod_lower_nobody(int a) { return a; }
int mod_Compared(int a) { return a; }
"""
USER = """#include "mod/m.h"
using Fn = void (*)(int);
const Fn kTable[] = {mod_Tabled};
// mod_CommentOnly() is named here only in a comment
const char* kText = "mod_CommentOnly()";
void Run(int x) {
  if (x > 1 && x < 9) mod_Called(x);
  (void)mod_lower_called(x);
  if (x > mod_Compared(x)) return;
}
std::vector<int> mod_Templated(int a);
"""
SENDER = """#include "core/msg.h"
constexpr uint16_t MSG_POSTED = 0x1C02;
enum : uint16_t { MSG_SIX = 0x1C06 };
constexpr uint16_t kSix = MSG_SIX;  // posted only under this second name
void Send() {
  sys_SendEvent(TASK_PERS, kSix, 0);
  sys_SendEvent(TASK_PERS, 0x1C01, 0);
  sys_SendEvent(TASK_PERS, MSG_POSTED, 0);
  sys_SendEvent(TASK_PERS, 0x1C04, 0);
  sys_SendEvent(TASK_PERS, 0x1C07, 0);
}
// Computed ids: a constant plus a command, an entry of an array of ids
// (its first entry is no routing row) posted by index and by a loop.
constexpr uint16_t EVT_CMD_0 = 0x1C10;
constexpr uint16_t EVT_LAST = 0x1C1F;
constexpr uint16_t kModes[] = {0x1C14, 0x1C15};
constexpr uint16_t kEach[] = {0x1C16, 0x1C17};
constexpr uint16_t MSG_REPORT = 0x1C18;
constexpr uint16_t MSG_REPORT_B = 0x1C19;
void Command(uint32_t command) { sys_SendEvent(TASK_PERS, static_cast<uint16_t>(EVT_CMD_0 + command), 0); }
void Mode(uint32_t mode) { Post(kModes[mode]); }
template <uint16_t Id>
void ToCp();
void Forward() { ToCp<0x1C1A>(); }  // a template's argument, no range test
void Built(uint8_t* b) { msg_BuiltPut(b, 3); }  // the catalogue builds its head
void Each() {
  for (const uint16_t id : kEach) sys_SendEvent(TASK_PERS, id, 0);
  for (const uint16_t id : {MSG_REPORT, MSG_REPORT_B}) sys_SendEvent(TASK_PERS, id, 0);
}
"""
HANDLER = """#include "core/msg.h"
void OnOne(TaskMessage* m);
void Drop(int why);
void Dropped(TaskMessage*) { Drop(3); }
void Nothing(TaskMessage*) {}
struct Row { uint16_t id; void (*fn)(TaskMessage*); };
constexpr Row kRows[] = {
    {0x1C01, OnOne},
    {0x1C03, OnOne},
    {0x1C04, Dropped},
    {0x1C05, [](TaskMessage*) { OnOne(nullptr); }},
    {0x1C06, OnOne},
    {0x1C07, Nothing},
    {0x1C13, OnOne},
    {0x1C14, OnOne},
    {0x1C16, OnOne},
    {0x1C18, OnOne},
    {0x1C1A, OnOne},
    {0x1C1B, OnOne},
};
// The commands 1 and 2 of EVT_CMD_0's run; command 3 appears only in a range
// test and in a difference, neither of which posts it.
void OnCommand(uint16_t id) {
  switch (id) {
    case EVT_CMD_0 + 1: OnOne(nullptr); break;
    case EVT_CMD_0 + 2: OnOne(nullptr); break;
  }
  if (id >= EVT_CMD_0 && id <= EVT_CMD_0 + 3) OnOne(nullptr);
}
uint32_t Span() { return EVT_LAST - EVT_CMD_0 + 3; }
"""
MESSAGES = """# id sender handler
0x1C01 snd hnd
0x1C02 snd hnd
0x1C03 snd hnd
0x1C04 snd hnd
0x1C06 snd hnd
0x1C07 snd hnd
0x1C11 snd hnd
0x1C12 snd hnd
0x1C1A snd hnd
0x1C1B snd hnd
"""
# A catalogue header: the id's head is built by its put, which the sender
# calls without naming the id.
CATALOGUE = """#pragma once
constexpr uint16_t MSG_ID_BUILT = 0x1C1B;
inline void msg_BuiltPut(uint8_t* m, uint32_t value) {
  *reinterpret_cast<TaskMessage*>(m) = {12, MSG_ID_BUILT, 0};
  m[8] = static_cast<uint8_t>(value);
}
"""
# A function of the same name in another file, which acts: the row's handler
# is the table file's own.
OTHER = """void OnOne(int);
void Nothing(int x) { OnOne(x); }
"""
FILES = {"scripts/interface_functions.txt": INTERFACES, "scripts/task_messages.txt": MESSAGES,
         "mod/m.h": HEADER, "mod/m.cpp": DEFINITIONS, "mod/user.cpp": USER, "snd/s.cpp": SENDER,
         "hnd/h.cpp": HANDLER, "messages/m.h": CATALOGUE, "aaa/other.cpp": OTHER, "tests/t.cpp": "void T() { mod_TestOnly(1); }\n"}
ALL = ("mod_TestOnly: test-only\nmod_Nobody: no caller\nmod_CommentOnly: no caller\nmod_lower_nobody: no caller\nmod_Templated: no caller\n0x1C02: not handled by hnd\n"
       "0x1C03: not posted by snd\n0x1C04: dropped by hnd\n0x1C07: dropped by hnd\n0x1C05: routed, never posted\n"
       "0x1C13: routed, never posted\n")


def main():
    script = sys.argv[1]
    # (case, allow-list, exit code, lines the output must hold, texts it must not hold)
    cases = [
        ("every finding listed", "", 1, ALL.splitlines(),
         ["mod_Called", "mod_Tabled", "mod_Alias", "mod_Absent", "mod_lower_called", "mod_Compared", "on_ready", "0x1C01",
          "0x1C06", "0x1C10", "0x1C11", "0x1C12", "0x1C14", "0x1C15", "0x1C16", "0x1C17", "0x1C18",
          "0x1C19", "0x1C1A", "0x1C1B"]),
        ("all allow-listed", "".join(f"{k.split(':')[0]} no caller: planted\n" for k in ALL.splitlines()), 0,
         ["11 findings, 0 not allow-listed, 0 stale"], ["mod_TestOnly: test-only"]),
        ("one allow-listed", "mod_TestOnly outside: the simulator\n", 1, ["mod_Nobody: no caller"],
         ["mod_TestOnly: test-only"]),
        ("stale allow-list line", "mod_Called no caller: planted\n", 1,
         ["wiring_allow.txt:1: mod_Called is no longer a finding"], []),
        ("line without a reason", "mod_Nobody\n", 1, ["expected 'name-or-id reason'"], []),
        ("reason of no known kind", "mod_TestOnly Called by the tests only\n", 1,
         ["wiring_allow.txt:1: mod_TestOnly: a reason is"], []),
        ("reason citing a document", "mod_TestOnly no caller: section 8.206 names none\n", 1,
         ["wiring_allow.txt:1: mod_TestOnly: the reason cites a document"], []),
    ]
    failed = 0
    for case, allow, want, holds, lacks in cases:
        with tempfile.TemporaryDirectory() as d:
            root = Path(d)
            for rel, body in {**FILES, "scripts/wiring_allow.txt": allow}.items():
                (root / rel).parent.mkdir(parents=True, exist_ok=True)
                (root / rel).write_text(body)
            r = subprocess.run([sys.executable, script, "--root", d], capture_output=True, text=True)
            lines = r.stdout.splitlines()
            bad = [h for h in holds if not any(h in line for line in lines)] + \
                  [t for t in lacks if any(line.startswith(t) for line in lines)]
            if r.returncode != want or bad:
                failed += 1
                print(f"FAIL {case}: exit {r.returncode} (want {want}), wrong: {bad}, output:\n{r.stdout}{r.stderr}")
    print(f"planted_wiring: {len(cases) - failed}/{len(cases)} cases pass")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
