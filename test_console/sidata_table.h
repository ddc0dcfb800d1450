// The sidata command table: the console commands served on the PERS task.
//
// One row per sidata command, {command id, handler}; a row whose handler is
// still null (its command family is not built) counts as absent, and the
// dispatcher forwards the command to the test-mode table on CP.
#pragma once

#include <cstddef>
#include <cstdint>

#include "test_console/command_parser.h"

struct ConsoleHandlerRow {
  uint32_t id;
  ConsoleHandler handler;  // null: not served here yet
};

// A handler table's rows name typed commands (id not 0), each once.
constexpr bool cctm_HandlerRowsSound(const ConsoleHandlerRow* rows, size_t count) {
  for (size_t i = 0; i < count; i++) {
    if (rows[i].id == 0) return false;
    for (size_t j = 0; j < i; j++) {
      if (rows[j].id == rows[i].id) return false;
    }
  }
  return true;
}

// The handler of id in rows, or null.
inline ConsoleHandler cctm_HandlerFind(const ConsoleHandlerRow* rows, size_t count, uint32_t id) {
  for (size_t i = 0; i < count; i++) {
    if (rows[i].id == id) return rows[i].handler;
  }
  return nullptr;
}

// The handler of a command id, or null.
ConsoleHandler cctm_SidataHandler(uint32_t id);
// The rows, for the tests.
const ConsoleHandlerRow* cctm_SidataRows(size_t* count);
