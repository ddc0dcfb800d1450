// A tap on the programming server's commands, for the tests and fuzz targets
// that watch which command handlers run. It goes in through the server's
// command notice; null puts the server's own back.
#pragma once

#include "prog/prog_commands.h"

using ProgCommandTap = void (*)(const char* name);
inline void prog_CommandTap(ProgCommandTap tap) { (void)prog_CommandNoticeTestSet(tap); }
