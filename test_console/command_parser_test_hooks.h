// Test support only, for the console command parser: the parser over
// another form table. Only command_parser.cpp defines this; no other
// firmware file includes this.
#pragma once

#include <cstdint>

#include "test_console/command_tables.h"

// cctm_CommandParse over another form table (the number table stays).
uint32_t cctm_CommandParseWith(const char* line, ConsoleCommand* command, const ConsoleFormRow* forms);
