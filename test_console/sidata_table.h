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

// The handler of a command id, or null.
ConsoleHandler cctm_SidataHandler(uint32_t id);
// The rows, for the tests.
const ConsoleHandlerRow* cctm_SidataRows(size_t* count);
