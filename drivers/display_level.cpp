#include "drivers/display_level.h"

#include "core/fatal.h"
#include "core/msg.h"
#include "core/task.h"
#include "drivers/board_identity.h"
#include "drivers/dio.h"
#include "drivers/display.h"
#include "drivers/io_expander.h"
#include "drivers/display_level_test_hooks.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"

namespace {

constexpr uint32_t kLightReg = 0;
constexpr uint8_t kLightBit = 0x1;
constexpr uint32_t kDisplayLinePin = 255;

struct Level {
  uint8_t percent = IO_DISPLAY_LEVEL_DEFAULT;
  int8_t hardware;
  bool locked;
  bool ready;  // the controller has been set up
  const uint8_t* frame;
};

Level g_level;

struct StepMessage {
  TaskMessage head;
  uint8_t result;
  uint8_t pad[3];
};
static_assert(sizeof(StepMessage) == 12);

void SendResult(uint8_t result) {
  StepMessage m{};
  m.head.size = sizeof m;
  m.head.id = IO_DISPLAY_STEP_MSG;
  m.result = result;
  sys_SendCopy(TASK_UIMMI_ENGINE, &m.head);
}

}  // namespace

void io_DisplayLevelInit(uint8_t percent) {
  uint8_t stored = 0;
  if (nv_Read(IO_DISPLAY_LEVEL_NV, &stored, 1)) {
    g_level.hardware = static_cast<int8_t>(stored);
    return;
  }
  uint32_t p = percent;
  if (percent == IO_DISPLAY_LEVEL_FROM_CODEPLUG) {
    p = db_IsInstanceOpen(2) ? db_ReadField(nullptr, IO_DISPLAY_LEVEL_FIELD, 0, 0, 8, 0, 0) & 0xFF
                             : IO_DISPLAY_LEVEL_DEFAULT;
  }
  g_level.percent = static_cast<uint8_t>(p);
  const int32_t min = io_DisplayMinContrast();
  const int32_t max = io_DisplayMaxContrast();
  int32_t hw = 0;
  if (p <= 50) {
    hw = min + (static_cast<int32_t>(p) * (IO_DISPLAY_LEVEL_MID - min)) / 50;
  } else {
    const int32_t q = p > 100 ? 100 : static_cast<int32_t>(p);
    hw = IO_DISPLAY_LEVEL_MID + ((q - 50) * (max - IO_DISPLAY_LEVEL_MID)) / 50;
  }
  g_level.hardware = static_cast<int8_t>(hw);
}

void io_DisplayLevelApply() {
  if (g_level.locked) return;
  const int32_t min = io_DisplayMinContrast();
  const int32_t max = io_DisplayMaxContrast();
  int32_t hw = g_level.hardware;
  if (hw < min) hw = min;
  if (hw > max) hw = max;
  io_DisplaySetContrast(static_cast<uint8_t>(hw));
}

void io_DisplayLevelReset(uint8_t percent) {
  io_DisplayLevelInit(percent);
  io_DisplayLevelApply();
}

void io_DisplayRestart(uint8_t percent) {
  io_DisplaySelect();
  io_DisplayLevelReset(percent);
  g_level.ready = true;
}

bool io_DisplayReady() { return g_level.ready; }

uint8_t io_DisplayLevelStep(uint32_t op) {
  const int32_t min = io_DisplayMinContrast();
  const int32_t max = io_DisplayMaxContrast();
  uint8_t result = 0;
  switch (op) {
    case IO_DISPLAY_STEP_UP:
    case IO_DISPLAY_STEP_DOWN: {
      int32_t hw = g_level.hardware + (op == IO_DISPLAY_STEP_UP ? 1 : -1);
      if (op == IO_DISPLAY_STEP_UP && hw > max) {
        hw = max;
      } else if (op == IO_DISPLAY_STEP_DOWN && hw < min) {
        hw = min;
      } else {
        result = 1;
      }
      g_level.hardware = static_cast<int8_t>(hw);
      if (result != 0) io_DisplayLevelApply();
      SendResult(result);
      return result;
    }
    case IO_DISPLAY_STEP_STORE:
      if (nv_BeginUpdate()) {
        const auto b = static_cast<uint8_t>(g_level.hardware);
        nv_Write(IO_DISPLAY_LEVEL_NV, &b, 1);
        nv_EndUpdate(nullptr);
      }
      return 0;
    case IO_DISPLAY_STEP_RELOAD:
      io_DisplayLevelInit(g_level.percent);
      io_DisplayLevelApply();
      return 0;
    default:
      return 0;
  }
}

void io_DisplaySetRaw(int8_t level) { io_DisplaySetContrast(static_cast<uint8_t>(level)); }

void io_DisplayMinAndLock() {
  io_DisplaySetContrast(io_DisplayMinContrast());
  g_level.locked = true;
}

int8_t io_DisplayLevel() { return g_level.hardware; }
uint8_t io_DisplayLevelPercent() { return g_level.percent; }

void io_DisplayStart() {
  io_DisplayLockInit();
  io_DisplaySelect();
  io_DisplayOff();
}

void io_DisplaySetFrame(const uint8_t* frame) {
  if (frame == nullptr) SYS_FATAL(0, 0);
  g_level.frame = frame;
}

void io_DisplayRefresh() {
  if (g_level.frame != nullptr) (void)io_DisplayWritePages(0, IO_DISPLAY_PAGES, g_level.frame);
}

void io_DisplayBlank() {
  g_level.frame = nullptr;
  io_DisplayOff();
}

void io_DisplayDisable(uint8_t flag) { io_DisplaySetDisabled(flag); }

void io_DisplayLight(uint8_t level) { io_ExpanderSetBits(kLightReg, kLightBit, level != 0 ? 1 : 0); }

void io_DisplayLine(uint8_t on) {
  if (on != 0) {
    io_PinSet(kDisplayLinePin);
  } else {
    io_PinClear(kDisplayLinePin);
  }
}

void io_DisplayInfo(DisplayInfo* out) {
  *out = DisplayInfo{};
  out->board_constant = IO_DISPLAY_BOARD_CONSTANT;
  if (io_BoardFlagN() == 0) return;
  out->width = IO_DISPLAY_COLUMNS;
  out->height = 60;
  out->pixel_width = 252;
  out->pixel_height = 252;
  out->present = 1;
  out->level_range = static_cast<uint8_t>(io_DisplayMaxContrast() - io_DisplayMinContrast());
}

uint32_t io_DisplayRefreshPeriod() { return IO_DISPLAY_REFRESH_PERIOD; }

void io_DisplayLevelTestReset() { g_level = Level{}; }
