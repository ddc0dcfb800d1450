// Board identity and small board registers; see board_identity.h.
#include "drivers/board_identity.h"

#include "core/fatal.h"
#include "core/identity.h"
#include "core/time_base.h"
#include "drivers/adc.h"
#include "drivers/spi_bus.h"
#include "drivers/board_identity_test_hooks.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kRowColumns = 7;
constexpr uint32_t kVolumeKindColumn = 0;
// Board rows; of the seven words only the volume control kind is read yet.
constexpr uint32_t kRows[2][kRowColumns] = {{2, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0}};
constexpr uint32_t kSubtypes[3] = {0, 1, 2};
constexpr uint32_t kLetterAt = 8;
constexpr uint32_t kSubtypeAt = 9;
constexpr uint32_t kRowAt = 12;
constexpr uint32_t kIndirectSettleUs = 25;

bool g_identity_read;
uint8_t g_identity_byte;
uint32_t g_control_shadow;
uint32_t g_audio_flag;

uint8_t IdentityByte() {
  if (!g_identity_read) {
    const uint8_t query = IO_BOARD_IDENTITY_QUERY;
    uint8_t answer = 0;
    io_SpiTransfer(&query, &answer, 1, IO_BOARD_IDENTITY_SPI);
    g_identity_byte = answer;
    g_identity_read = true;
  }
  return g_identity_byte;
}

bool IsExpanderBoard() { return (IdentityByte() & 0xF0) == 0xC0; }

const char* Name() {
  const char* name = sys_PlatformName();
  if (name == nullptr) SYS_FATAL(0, 0);
  return name;
}

uint32_t Length(const char* s) {
  uint32_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// The decimal number written from position at; 0 when the name ends before.
uint32_t NumberAt(const char* name, uint32_t at) {
  if (Length(name) <= at) return 0;
  uint32_t v = 0;
  for (const char* p = name + at; *p >= '0' && *p <= '9' && v < 100000; ++p) v = v * 10 + static_cast<uint32_t>(*p - '0');
  return v;
}

void WriteControl() {
  const uint32_t level = kern_InterruptDisable();
  hal_Write32(IO_BOARD_CONTROL_REG, (hal_Read32(IO_BOARD_CONTROL_REG) & ~IO_BOARD_CONTROL_BITS) | g_control_shadow);
  kern_InterruptRestore(level);
}

}  // namespace

uint32_t io_BoardIdentity() { return IsExpanderBoard() ? IO_BOARD_IDENTITY_EXPANDER : 0; }
uint32_t io_BoardFlagM() { return IsExpanderBoard() ? (IdentityByte() >> 1) & 1 : 0; }
uint32_t io_BoardFlagL() { return IsExpanderBoard() ? IdentityByte() & 1 : 0; }
uint32_t io_BoardFlagN() { return IsExpanderBoard() ? ((IdentityByte() & 0x8) == 0 ? 1 : 0) : 1; }

uint32_t io_BoardRow() {
  const char* name = Name();
  if (Length(name) <= kRowAt) return 1;
  const uint32_t n = NumberAt(name, kRowAt);
  if (n != 1 && n != 2) SYS_FATAL(n, kRowAt);
  return n - 1;
}

uint32_t io_BoardVolumeKind() { return kRows[io_BoardRow()][kVolumeKindColumn]; }

uint32_t io_BoardSubtype() {
  const uint32_t n = NumberAt(Name(), kSubtypeAt);
  if (n > 2) SYS_FATAL(n, kSubtypeAt);
  return kSubtypes[n];
}

bool io_IsBoardSubtype12() {
  const uint32_t s = io_BoardSubtype();
  return s == 1 || s == 2;
}

uint32_t io_BoardCheck() {
  const char* name = Name();
  const bool vava = name[0] == 'V' && name[1] == 'A' && name[2] == 'V' && name[3] == 'A';
  return vava && io_IsBoardSubtype12() ? 2 : 0;
}

char io_BoardLetter() {
  const char* name = Name();
  return Length(name) > kLetterAt ? name[kLetterAt] : '\0';
}

void io_BoardIndirectWrite(uint32_t reg, uint16_t value) {
  const uint32_t level = kern_InterruptDisable();
  hal_Write32(IO_BOARD_INDIRECT_DATA, value);
  hal_Write32(IO_BOARD_INDIRECT_INDEX, reg);
  sys_BusyWaitUs(kIndirectSettleUs);
  kern_InterruptRestore(level);
}

uint32_t io_IndirectReadSelect(uint32_t reg) {
  constexpr uint32_t kLast = 256;
  constexpr uint32_t kSelect = 37;
  if (reg > kLast) return 0;
  io_BoardIndirectWrite(kSelect, static_cast<uint16_t>(reg));
  return 1;
}

uint16_t io_BoardIndirectData() { return static_cast<uint16_t>(hal_Read32(IO_BOARD_INDIRECT_DATA)); }

void io_BoardControlSet(uint32_t bits) {
  g_control_shadow |= bits & IO_BOARD_CONTROL_BITS;
  WriteControl();
}

void io_BoardControlClear(uint32_t bits) {
  g_control_shadow &= ~bits;
  WriteControl();
}

void io_BoardIoHiStart() {
  io_BoardControlClear(IO_BOARD_CONTROL_BITS);
  g_audio_flag = 0;
}

uint32_t io_BoardAudioFlag() { return g_audio_flag; }

uint16_t io_BoardRfInputMv() { return io_AdcRead(3, IO_ADC_FORM_INPUT_MV, 1); }

void io_BoardIdentityTestReset() {
  g_identity_read = false;
  g_identity_byte = 0;
  g_control_shadow = 0;
  g_audio_flag = 0;
}
