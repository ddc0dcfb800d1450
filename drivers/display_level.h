// Display level (the panel's contrast set as a percentage), the display
// module's start, frame refresh and light, and the display description.
//
// Percentage p maps onto the driver's [min, max] with 50 % at 31:
//   p <= 50: min + p * (31 - min) / 50
//   p >  50: 31 + (min(p, 100) - 50) * (max - 31) / 50
// A hardware level stored in persistent variable 41 stands instead.
#pragma once

#include <cstdint>

constexpr uint8_t IO_DISPLAY_LEVEL_DEFAULT = 50;
constexpr uint8_t IO_DISPLAY_LEVEL_FROM_CODEPLUG = 255;
constexpr uint8_t IO_DISPLAY_LEVEL_MID = 31;
constexpr uint32_t IO_DISPLAY_LEVEL_FIELD = 0x22604;
constexpr uint16_t IO_DISPLAY_LEVEL_NV = 41;
constexpr uint16_t IO_DISPLAY_STEP_MSG = 0x8405;  // {u8 result}, 12 bytes, to UIMMI_ENGINE
constexpr uint32_t IO_DISPLAY_REFRESH_PERIOD = 20;
constexpr uint8_t IO_DISPLAY_BOARD_CONSTANT = 1;

enum : uint32_t {
  IO_DISPLAY_STEP_UP = 0,
  IO_DISPLAY_STEP_DOWN = 1,
  IO_DISPLAY_STEP_STORE = 2,
  IO_DISPLAY_STEP_RELOAD = 3,
};

struct DisplayInfo {
  uint16_t width;         // 128
  uint16_t height;        // 60
  uint16_t pixel_width;   // 252
  uint16_t pixel_height;  // 252
  uint32_t present;       // 1
  uint8_t zero;
  uint8_t board_constant;
  uint8_t level_range;    // max - min
};

void io_DisplayLevelInit(uint8_t percent);
void io_DisplayLevelApply();
void io_DisplayLevelReset(uint8_t percent);
void io_DisplayRestart(uint8_t percent);
// True once the controller has been set up (the first restart).
bool io_DisplayReady();
uint8_t io_DisplayLevelStep(uint32_t op);  // ops 0, 1: the result sent; others 0
void io_DisplaySetRaw(int8_t level);
void io_DisplayMinAndLock();
int8_t io_DisplayLevel();
uint8_t io_DisplayLevelPercent();

void io_DisplayStart();
void io_DisplaySetFrame(const uint8_t* frame);
void io_DisplayRefresh();
void io_DisplayBlank();
void io_DisplayDisable(uint8_t flag);
void io_DisplayLight(uint8_t level);
void io_DisplayLine(uint8_t on);
void io_DisplayInfo(DisplayInfo* out);
uint32_t io_DisplayRefreshPeriod();
void io_DisplayLevelTestReset();
