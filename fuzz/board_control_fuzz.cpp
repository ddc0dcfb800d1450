// Fuzz target of the simulator's board control line: the lines a host
// client sends, carried out on a radio booted with its factory codeplug,
// whose key input then takes the key messages. Every stop is a finding.
#include <string>

#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "sim/board_commands.h"

namespace {

constexpr size_t kInputMax = 4096;

void RunLines(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  const size_t n = size < kInputMax ? size : kInputMax;
  try {
    size_t start = 0;
    for (size_t i = 0; i <= n; i++) {
      if (i < n && text[i] != '\n') continue;
      const std::string line(text + start, i - start);
      // A PNG of the glass goes to a file the line names: never from fuzz data.
      if (line.find("png") != std::string::npos) {
        start = i + 1;
        continue;
      }
      // A command carried out marks its word: "board: key", "board: input", "board: knob".
      if (sim_BoardCommand(line.data(), line.size()) == "ok") fz::Reach("board: " + line.substr(0, line.find(' ')));
      start = i + 1;
      tk::RunFor(100);  // the engine takes the key messages, the drivers the inputs
    }
    tk::RunFor(1'000);  // slot timers and the selectors' settle
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("board_control", "lines", stop);
  }
}

}  // namespace

int kr_FuzzBoardControl(const uint8_t* data, size_t size) {
  fz::RunOnCopy("board_control", fz::kBootedWithCodeplug, RunLines, data, size);
  return 0;
}
