// LCD controller driver: the 128 x 64 monochrome panel. Commands go to SPI
// device 2, display data to device 1, and device 3's chip select alone pulses
// the controller's reset. The display layer sees the active DisplayDriver
// record; until io_DisplaySelect a null record whose operations do nothing
// stands in.
//
// Frame memory: 8 pages of 128 bytes; byte n of page p holds column n, rows
// 8p..8p+7. Command sequences:
//   initialisation  E2 40 B0 10 00 A1 C0 A2 2F 24 81 27 AF E3
//   normal display  A4 E3        display off  AE AE
//   contrast        81, contrast & 0x3F
//   page address    10 00 B0|page 40 (before each page's data)
// While the disable flag is set every command and data transfer is skipped.
// Panel traffic runs under the display mutex (the guard of devices 1 and 2).
#pragma once

#include <cstdint>

constexpr uint32_t IO_DISPLAY_PAGES = 8;
constexpr uint32_t IO_DISPLAY_COLUMNS = 128;
constexpr uint32_t IO_DISPLAY_FRAME = IO_DISPLAY_PAGES * IO_DISPLAY_COLUMNS;
constexpr uint32_t IO_DISPLAY_SPI_DATA = 1;
constexpr uint32_t IO_DISPLAY_SPI_COMMAND = 2;
constexpr uint32_t IO_DISPLAY_SPI_RESET = 3;

enum : uint32_t {
  IO_DISPLAY_LOG_CONTRAST = 3301,  // a contrast outside the panel's limits, still used (value, limit)
};

// Fatal stops: a second io_DisplayLockInit (0, 1); lock or unlock before it (0, 2).

struct DisplayDriver {
  uint8_t max_contrast;
  uint8_t min_contrast;
  void (*initialise)();
  void (*display_off)();
  void (*normal_display)();
  uint32_t (*write_pages)(uint32_t first, uint32_t count, const uint8_t* data);  // the page after the last
  void (*set_contrast)(uint8_t value);
  void (*send_commands)(uint32_t count, const uint8_t* bytes);
};

void io_DisplayLockInit();
void io_DisplayLock();
void io_DisplayUnlock();
void io_DisplaySelect();
const DisplayDriver* io_DisplayActive();

void io_DisplayOff();
void io_DisplaySetContrast(uint8_t value);
// The display mode (0..3): the controllers have none, so nothing changes.
void io_DisplayModeSet(uint32_t mode);
uint8_t io_DisplayMaxContrast();
uint8_t io_DisplayMinContrast();
uint32_t io_DisplayWritePages(uint32_t first, uint32_t count, const uint8_t* data);
void io_DisplaySendCommands(uint32_t count, const uint8_t* bytes);
void io_DisplaySetDisabled(uint8_t disabled);
uint8_t io_DisplayIsDisabled();
uint8_t io_DisplayContrast();

// Test command 52's frame work (PERS task): 1 starts the moving pattern
// (once), any other value stops it and fills the frame by the value, then
// writes pages 0..7.
void io_DisplayTestPattern(int32_t value);
bool io_DisplayPatternRunning();
