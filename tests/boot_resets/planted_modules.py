#!/usr/bin/env python3
"""The boot reset check on planted trees: a module the firmware starts that
keeps a timer and has no reset in the list fails; its reset in the list, or
run by a reset in the list, passes; an allow-listed one passes; a stale
allow-list line fails; a listed reset the firmware lacks fails; a module
nothing starts, or one that keeps nothing, needs no reset.

  planted_modules.py <boot_resets.py>
"""
import subprocess
import sys
import tempfile
from pathlib import Path

HEADER = "void cp_PlantedStart();\nvoid cp_PlantedTestReset();\n"
MODULE = ("#include \"cp/planted.h\"\nnamespace { void* g_timer; }\n"
          "void cp_PlantedStart() {\n  g_timer = sys_TimerCreateFn(nullptr);\n}\n"
          "void cp_PlantedTestReset() {\n  g_timer = nullptr;\n}\n")
NO_RESET = ("#include \"cp/planted.h\"\nnamespace { void* g_timer; }\n"
            "void cp_PlantedStart() {\n  g_timer = sys_TimerCreateFn(nullptr);\n}\n")
KEEPS_NOTHING = "#include \"cp/planted.h\"\nnamespace { int g_n; }\nvoid cp_PlantedStart() {\n  g_n = 1;\n}\n"
CALLER = "void cp_TaskEntry() {\n  cp_PlantedStart();\n}\n"
OUTER = "void cp_OuterTestReset() {\n  cp_PlantedTestReset();\n}\n"


def reset_list(*names):
    rows = "".join('    {"cp/x", %s},\n' % n for n in names)
    return "inline constexpr BootReset kBootResets[] = {\n%s};\n" % rows


def main():
    script = sys.argv[1]
    started = {"cp/planted.h": HEADER, "cp/task.cpp": CALLER}
    # (name, files, expected exit code, text the output must hold)
    cases = [
        ("started, keeps a timer, no reset", {**started, "cp/planted.cpp": NO_RESET,
                                              "tests/core/boot_resets.h": reset_list()}, 1,
         "cp/planted.cpp starts at boot"),
        ("its reset not in the list", {**started, "cp/planted.cpp": MODULE,
                                       "tests/core/boot_resets.h": reset_list()}, 1, "cp/planted.cpp starts at boot"),
        ("its reset in the list", {**started, "cp/planted.cpp": MODULE,
                                   "tests/core/boot_resets.h": reset_list("cp_PlantedTestReset")}, 0, "1 modules"),
        ("run by a reset in the list", {**started, "cp/planted.cpp": MODULE, "cp/outer.cpp": OUTER,
                                        "tests/core/boot_resets.h": reset_list("cp_OuterTestReset")}, 0, "1 modules"),
        ("allow-listed", {**started, "cp/planted.cpp": NO_RESET, "tests/core/boot_resets.h": reset_list(),
                          "scripts/boot_resets_allow.txt": "cp/planted.cpp planted\n"}, 0, "1 allowed"),
        ("stale allow-list line", {**started, "cp/planted.cpp": MODULE,
                                   "tests/core/boot_resets.h": reset_list("cp_PlantedTestReset"),
                                   "scripts/boot_resets_allow.txt": "cp/planted.cpp planted\n"}, 1,
         "needs no allow-list line"),
        ("a listed reset the firmware lacks", {**started, "cp/planted.cpp": MODULE,
                                               "tests/core/boot_resets.h": reset_list("cp_PlantedTestReset",
                                                                                      "cp_GoneTestReset")}, 1,
         "which the firmware does not define"),
        ("nothing starts it", {"cp/planted.h": HEADER, "cp/planted.cpp": NO_RESET,
                               "tests/core/boot_resets.h": reset_list()}, 0, "0 modules"),
        ("it keeps nothing", {**started, "cp/planted.cpp": KEEPS_NOTHING,
                              "tests/core/boot_resets.h": reset_list()}, 0, "0 modules"),
    ]
    failed = 0
    for name, files, code, text in cases:
        with tempfile.TemporaryDirectory() as root:
            for path, body in files.items():
                p = Path(root) / path
                p.parent.mkdir(parents=True, exist_ok=True)
                p.write_text(body)
            run = subprocess.run([sys.executable, script, "--root", root], capture_output=True, text=True)
            if run.returncode != code or text not in run.stdout:
                failed += 1
                print("FAIL %s: exit %d (want %d), output:\n%s" % (name, run.returncode, code, run.stdout))
    print("planted boot resets: %d of %d cases failed" % (failed, len(cases)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
