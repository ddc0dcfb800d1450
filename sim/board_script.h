// --board-script FILE: board control commands (sim/board_commands.h) carried
// out at radio times of the first boot, so a scenario can press keys and read
// the display on the virtual clock.
//
// File: one command a line as "<seconds> <command>", seconds since the boot's
// start in plain decimal with up to 3 decimals, not falling down the file
// (equal times run in file order); blank lines and lines starting with '#'
// (after blanks) are skipped. A bad time, a time below the line before or an
// unknown command word stops the start: "board script line <n>: <reason>"
// (reasons "bad time", "time below the line before", "unknown command").
//
// Output: each line of each answer as "kr5100: board: <line>"; a line not
// yet due when the first boot ends as "kr5100: board script line <n> not
// run".
//
// Runs on the driver between kernel runs (the commands' own rule).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"

struct BoardScriptLine {
  uint32_t number;  // line in the file, from 1
  uint64_t ms;      // radio time of the boot
  std::string command;
};

// Parses a script's text; on a bad line stores "board script line <n>:
// <reason>" in *error and returns false.
bool sim_BoardScriptParse(const std::string& text, std::vector<BoardScriptLine>* out, std::string* error);

// Reads and parses FILE and keeps its lines; prints the reason and returns
// false when it cannot.
bool sim_BoardScriptLoad(const char* path);
// Only the first boot runs the script: later boots drop it silently.
void sim_BoardScriptDrop();
// The time (kernel counts of this boot) the next line is due; never when none.
KernCounts sim_BoardScriptNextDue();
// Carries out every line due by now and prints the answers.
void sim_BoardScriptRunDue();
// The boot ends: prints the lines not run and drops them.
void sim_BoardScriptBootEnd();
