// Test console command 596: the client data regions.
//
//   596                          help text and the list of regions
//   596 invalidate NAME|all      zero the region (or wipe the whole area) at the next start
//   596 asciidump NAME           the region's bytes as text ('.' for bytes that do not print)
//   596 hexdump NAME             the region's bytes as two hex digits each
//
// Parameters come as a command line (kind 8) with the subcommand as token 0.
// A name without a region answers "No such client '%s'" and changes nothing.
// Long answers stream through a heap text and one static cursor, so one
// listing runs at a time.
#pragma once

#include "test_console/console_transport.h"

void cctm_Cmd596(ConsoleCommand* command, ConsoleReply* reply);
