// The simulator's view of the display: the LCD model's glass (what the panel
// received and shows, not the UI's frame buffer) as text, as a checksum and
// as a PNG file, and the --display-png option that keeps such a file
// current.
//
// Glass pixels: 64 rows of 128, 1 black, 0 white, row 0 first; all white
// while the panel is off. The checksum is the CRC-32 (zlib's) of those 8192
// pixel bytes.
//
// Text (`display` of the board control line), each line ending in '\n':
//   display 128x64 on|off crc32 <8 lower-case hex digits>
//   64 rows of "|" + 128 characters ('#' black, '.' white) + "|"
// PNG: 8-bit grey (black 0x00, white 0xFF), every pixel a 4 x 4 block
// (512 x 256), filter none, no time or text chunk: the same glass always
// gives the same file. Each write goes to "<file>.tmp" beside the file, then
// renamed over it, so a reader never sees half a file.
//
// --display-png FILE: written at every boot's start (the panel then off),
// then whenever the glass differs from what was last written, checked
// every 200 ms of radio time (a change is written at the end of its
// period), and once more when a boot ends. Announced once at power-up as
// "kr5100: display png <FILE>".
//
// Runs on the driver between kernel runs, or in a kernel injection.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kernel/kernel.h"

constexpr uint32_t SIM_DISPLAY_WIDTH = 128;
constexpr uint32_t SIM_DISPLAY_HEIGHT = 64;
constexpr uint32_t SIM_DISPLAY_PNG_SCALE = 4;
constexpr uint32_t SIM_DISPLAY_PNG_PERIOD_MS = 200;

std::string sim_DisplayText();
uint32_t sim_DisplayCrc();
// Writes the glass as a PNG; false when the file cannot be written.
bool sim_DisplayPngWrite(const std::string& path);

// --display-png.
void sim_DisplayPngSet(const std::string& path);
void sim_DisplayPngBootStart(bool announce);
// The next time (kernel counts of this boot) the glass is checked; never
// when the option is off.
KernCounts sim_DisplayPngNextCheck();
void sim_DisplayPngCheck();
void sim_DisplayPngBootEnd();
