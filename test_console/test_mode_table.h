// The test-mode command table: the console commands served on the CP task.
//
// One row per test-mode command, {command id, handler}. A command without a
// row, or whose row's handler is still null, is answered by
// cctm_ParameterPrintCp ("Command Not Implemented").
#pragma once

#include <cstddef>
#include <cstdint>

#include "test_console/sidata_table.h"

// The handler of a command id, or null.
ConsoleHandler cctm_TestModeHandler(uint32_t id);
// The rows, for the tests.
const ConsoleHandlerRow* cctm_TestModeRows(size_t* count);
