// Database patch scripts as the programming engine takes them, for the tests
// that run them: a binary line with its framing bytes escaped, a script that
// writes codeplug table 0x28 of instance 2 in one write cycle, and the
// table's eight records read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/crc.h"
#include "core/task.h"
#include "storage/codeplug_db.h"
#include "tests/core/boot_fixture.h"

namespace otap_test {

using ScriptBytes = std::vector<uint8_t>;

// A binary programming line: opcode and parameters, the framing bytes
// escaped, then CR.
inline ScriptBytes PatchLine(const ScriptBytes& raw) {
  ScriptBytes b;
  for (uint8_t x : raw) {
    if (x == 0x0D || x == 0x10 || x == 0x5E) b.push_back(0x10);
    b.push_back(x);
  }
  b.push_back(0x0D);
  return b;
}

// Table 0x28 of instance 2 (eight 8-bit records) written through the engine
// in one write cycle: select instance 2, begin, one "w" block, the series'
// bare CR, commit.
inline std::vector<ScriptBytes> WriteSymbolsScript(const ScriptBytes& symbols) {
  ScriptBytes block = {0x00, 0x28, static_cast<uint8_t>(symbols.size())};
  block.insert(block.end(), symbols.begin(), symbols.end());
  block.push_back(sys_Checksum8(static_cast<uint32_t>(block.size()), block.data()));
  ScriptBytes w = {0x89};
  w.insert(w.end(), block.begin(), block.end());
  return {PatchLine({0x91, 0x02}), PatchLine({0x80}), PatchLine(w), {0x0D}, PatchLine({0x81})};
}

// The script file's payload: the format byte, then the lines.
inline ScriptBytes ScriptPayload(const std::vector<ScriptBytes>& lines) {
  ScriptBytes b = {0};
  for (const ScriptBytes& l : lines) b.insert(b.end(), l.begin(), l.end());
  return b;
}

// Table 0x28's eight records as the open instance 2 holds them.
inline ScriptBytes SymbolRecords() {
  ScriptBytes out;
  RunOnTask(TASK_FS_CLIENT, [&out] {
    for (uint16_t r = 0; r < 8; r++) out.push_back(static_cast<uint8_t>(db_ReadField(nullptr, 0x22800, r, 0, 8, 0, 0)));
  });
  return out;
}

}  // namespace otap_test
