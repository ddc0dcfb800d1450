#!/usr/bin/env python3
"""The screen text id scan on a planted tree: a copy of mmi/ and ui/ with one
more file that shows ids in each form the scan reads (a literal popup, a
named constant, a choice, a struct table, a wrapper, a member assignment, a
local id variable, a soft-key label, a title) fails, naming each planted id
and no other; the same tree with those ids listed passes.

  planted_ui_text_ids.py <ui_text_ids.py> <source root>
"""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

PLANTED = """
namespace {
constexpr uint32_t kPlantedText = 65001;
struct PlantedRow {
  uint32_t item;
  uint32_t textId;
};
constexpr PlantedRow kPlantedRows[] = {{1, 65002}, {2, 65003}};
void PlantedWrapper(uint32_t id) { ui_ShowPopupText(id); }
}  // namespace
void ui_Planted(QwWindow* screen, HomeScreenState* r, bool flag) {
  ui_ShowPopupText(65000);
  (void)ui_ShowPopupText(kPlantedText);
  ui_ShowPopupText(flag ? 65004 : 65005);
  PlantedWrapper(65006);
  r->leftLabel = 65007;
  uint32_t text = 65008;
  ui_ScreenSetLabel2(screen, 65009);
  ui_ScreenSetTitleId(screen, 65010);
}
"""
WANT = [("text", n) for n in range(65000, 65009)] + [("label", 65007), ("label", 65009), ("title", 65010)]
WANT.remove(("text", 65007))


def run(script, root, listing):
  return subprocess.run([sys.executable, script, "--root", str(root), "--list", str(listing)],
                        capture_output=True, text=True)


def main():
  script, source = sys.argv[1], Path(sys.argv[2])
  with tempfile.TemporaryDirectory() as tmp:
    root = Path(tmp)
    for folder in ("mmi", "ui"):
      shutil.copytree(source / folder, root / folder)
    (root / "ui" / "planted_texts.cpp").write_text(PLANTED)
    listing = root / "factory_texts.csv"
    listing.write_text((source / "tests/mmi/factory_texts.csv").read_text())
    r = run(script, root, listing)
    reported = sorted((line.split()[0], int(line.split()[1])) for line in r.stdout.splitlines()
                      if " not in factory_texts.csv" in line)
    if r.returncode != 1 or reported != sorted(WANT):
      print(f"planted ids: exit {r.returncode}, reported {reported}, want {sorted(WANT)}\n{r.stdout}")
      return 1
    with listing.open("a") as f:
      for kind, n in WANT:
        f.write(f"{kind},{n},ui/planted_texts.cpp,Planted\n")
    r = run(script, root, listing)
    if r.returncode != 0:
      print(f"planted ids listed: exit {r.returncode}\n{r.stdout}")
      return 1
  print("ok")
  return 0


if __name__ == "__main__":
  sys.exit(main())
