#!/usr/bin/env python3
"""The unity set check on planted test trees: two files of one set that could
bind to each other's names fail it, naming the files and the names; files
kept apart, or sharing only what cannot change meaning, pass.

  planted_names.py <unity_check.py>
"""
import subprocess
import sys
import tempfile
from pathlib import Path

CRYPTO = """
namespace {
struct PersSeen { int id; };
std::vector<PersSeen> g_pers;
constexpr int kRate = 450'000'000;  // a digit separator, not a character
}  // namespace
TEST(Crypto, Sends) { g_pers.clear(); EXPECT_EQ(kRate, 450'000'000); }
"""
LINK = """
using ph2::g_pers;
namespace {
TEST_F(Ph2Test, Selects) { EXPECT_TRUE(g_pers.empty()); }
}  // namespace
"""
ALIAS_A = "namespace {\nusing Bytes = std::vector<uint8_t>;\nBytes Frame() { return {}; }\n}\n"
ALIAS_B = "namespace {\nusing Bytes = std::vector< uint8_t >;\nBytes Other() { return {}; }\n}\n"
ALIAS_C = "namespace {\nusing Bytes = std::vector<uint16_t>;\nBytes Third() { return {}; }\n}\n"
MEMBER = "namespace {\nint Read(const ph2::S& s, const ph2::S* p) { return s.g_pers + p->g_pers + ph2::g_pers; }\n}\n"
LOCAL = "TEST(Local, Shadows) { struct PersSeen { int id; }; int g_pers = 0; EXPECT_EQ(g_pers, 0); }\n"
FROM_HEADER = '#include "x/fixture.h"\nTEST(Header, Uses) { EXPECT_EQ(Shared(), 0); }\n'
SHARED = "namespace {\nint Shared() { return 1; }\n}\n"
MACRO = "#define kRate 3\nTEST(Macro, Uses) { EXPECT_EQ(kRate, 3); }\n"

# (files under tests/x/, unity_sets.cmake, names the check must report or
# None when it must pass)
CASES = [
    ({"a_test.cpp": CRYPTO, "b_test.cpp": LINK}, "", {"g_pers"}),
    ({"a_test.cpp": CRYPTO, "b_test.cpp": LINK}, "set(KR_UNITY_ALONE\n  x/b_test.cpp\n)\n", None),
    ({"a_test.cpp": CRYPTO, "b_test.cpp": LINK}, "set(KR_UNITY_SET2\n  x/b_test.cpp\n)\nset(KR_UNITY_SETS 2)\n", None),
    ({"a_test.cpp": ALIAS_A, "b_test.cpp": ALIAS_B}, "", None),
    ({"a_test.cpp": ALIAS_A, "b_test.cpp": ALIAS_C}, "", {"Bytes"}),
    ({"a_test.cpp": CRYPTO, "b_test.cpp": MEMBER}, "", None),
    ({"a_test.cpp": CRYPTO, "b_test.cpp": MACRO}, "", {"kRate"}),
    # Locals and members hide another file's names; a name a header declares
    # may be what the file means.
    ({"a_test.cpp": CRYPTO, "b_test.cpp": LOCAL}, "", None),
    ({"a_test.cpp": SHARED, "b_test.cpp": FROM_HEADER, "fixture.h": "namespace kit { int Shared(); }\n"},
     "", {"Shared"}),
]


def main():
    check = sys.argv[1]
    failed = 0
    for n, (files, sets, expected) in enumerate(CASES):
        with tempfile.TemporaryDirectory() as d:
            root = Path(d)
            (root / "tests" / "x").mkdir(parents=True)
            for name, text in files.items():
                (root / "tests" / "x" / name).write_text(text)
            (root / "tests" / "unity_sets.cmake").write_text(sets)
            run = subprocess.run([sys.executable, check, "--lint", str(root)], capture_output=True, text=True)
        if expected is None:
            ok = run.returncode == 0
        else:
            ok = run.returncode != 0 and all(name in run.stdout for name in expected) \
                and "a_test.cpp and" in run.stdout
        if not ok:
            failed += 1
            print(f"case {n}: expected {expected or 'a pass'}, got exit {run.returncode}:\n{run.stdout}{run.stderr}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
