// RF FPGA registers, analog outputs, profile pages and hardware timers: the
// lowest layer of RF control. Everything above reaches the RF hardware only
// through these calls.
//
// Registers: 32-bit words at 0x80000C00 + 4n, n = 0..13 (the IOTXRX_REG_*
// names). A field write is a read-modify-write with the interrupt level at 15
// so that the IO_HI task, the CP task and the interrupt DSR never interleave.
//
// Serial DAC command (register 7), data d, channel c, width w (1 = 10-bit):
//   bits 2-11 d (w = 1) or 4-11 d (w = 0); 12-13 = 1; 14-15 c; 16 = !w; 17 = w
//   Example: channel 0, 10-bit, 1023 -> 0x00021FFC.
// The wait for register 7 bit 31 polls with hal_CpuRelax and stops the system
// after 10 ms (channel, word): a DAC that never gets ready would end in the
// watchdog's stop anyway, and this one names the command.
//
// Profile pages: 16 pages of 16 words at 0x80000800 + 4 x (16 x page + word);
// every word written is kept in a shadow, from which fields are read back.
// Page 0 (always in use) is the directory: word 0 the receiver slots, word 1
// the transmitter slots (slot s in bits 4s..4s+3 = its page, 0 none), words
// 4-12 the hardware timers, word 14 the default front-end value. Pages 1..15
// come from an in-use mask, lowest free first (255 = none free).
//
// Page image (16 words, one receive or transmit set-up):
//   word 0-6  synthesizer words (24 bits each)
//   word 7    modulation word (16 bits, 0 for the receiver)
//   word 9    modulation scaling word (16 bits, 0 for the receiver)
//   word 10   reference ratio word (32 bits)
//   word 12   transmitter: power word
//   word 13   receiver: bits 0-7 copy of page 0 word 14; transmitter: power field 1
//   word 14   receiver: 0-7 front-end tuning, 16 front-end flag, 17 high side,
//             18 spur flag, 19 calibration flag; transmitter: 0-7 power field 0
//   word 15   bits 24-31 command (240 loading, 42 ready), 22-23 direction
//             (1 receiver, 2 transmitter), 21 transmit flag
//   words 8 and 11 are 0.
// Each side uses slots 0 and 1 as a double buffer: a new image goes into the
// idle slot's page, then the slots swap and the new active slot number goes
// into bits 4-6 of receive control (register 4) or transmit control (1).
//
// Hardware timers ("TXRX_HARDWARE_TIMER"): ids 104..112 and 204..212 in page 0
// word id mod 100, bits 0-15 (1xx) or 16-31 (2xx), in ticks of 12.288 MHz:
// ticks = us x 12288 / 1000 (truncated, 64-bit), read back as
// (ticks x 1000 + 6144) / 12288.
//
// Fatal stops (info1, info2): a field width above 32 or shift above 31
// (width, shift); a page 0 word above 15 (word, 0); a slot above 7 or a side
// above 1 (side, slot); an analog type above 10 where a table row is needed
// (type, 11); the DAC not ready within 10 ms (channel, word).
#pragma once

#include <cstdint>

constexpr uint32_t IOTXRX_REG_ADDR = 0x80000C00;
constexpr uint32_t IOTXRX_PAGE_ADDR = 0x80000800;
constexpr uint32_t IOTXRX_VECTOR = 14;

enum IotxrxReg : uint32_t {
  IOTXRX_REG_CONTROL = 0,
  IOTXRX_REG_TX_CONTROL = 1,
  IOTXRX_REG_TX_STATUS = 2,
  IOTXRX_REG_TX_EVENT = 3,
  IOTXRX_REG_RX_CONTROL = 4,
  IOTXRX_REG_RX_STATUS = 5,
  IOTXRX_REG_RX_EVENT = 6,
  IOTXRX_REG_DAC = 7,
  IOTXRX_REG_IRQ_ENABLE_A = 8,
  IOTXRX_REG_IRQ_ENABLE_B = 9,
  IOTXRX_REG_LOCK_TRIM = 11,
  IOTXRX_REG_TEST_WORD = 12,
  IOTXRX_REG_OFFSET = 13,
};

constexpr uint32_t IOTXRX_PAGES = 16;
constexpr uint32_t IOTXRX_PAGE_WORDS = 16;
constexpr uint32_t IOTXRX_PAGE_NONE = 255;
constexpr uint32_t IOTXRX_IMAGE_PAGE = 255;  // the page argument that names an image in memory
constexpr uint32_t IOTXRX_PAGE_LOADING = 240;
constexpr uint32_t IOTXRX_PAGE_READY = 42;
constexpr uint32_t IOTXRX_DAC_WAIT_US = 10'000;

enum IotxrxSide : uint32_t { IOTXRX_SIDE_RX = 0, IOTXRX_SIDE_TX = 1 };

void iotxrx_FieldWrite(uint32_t reg, uint32_t width, uint32_t shift, uint32_t value);
uint32_t iotxrx_FieldRead(uint32_t reg, uint32_t width, uint32_t shift);

// ---- Serial DAC and analog outputs ---------------------------------------------------

void iotxrx_DacCommand(uint32_t channel, uint32_t wide, uint32_t value);

constexpr uint32_t IOTXRX_ANALOG_TYPES = 11;
constexpr uint32_t IOTXRX_ANALOG_FULL_MV = 3000;
enum : uint32_t {
  IOTXRX_ANALOG_OK = 0,
  IOTXRX_ANALOG_UNSUPPORTED = 1,
  IOTXRX_ANALOG_TOO_LARGE = 2,
};
// Types 9 and 10 exist on boards with the wide analog outputs
// (io_BoardCheck() == 2).
uint32_t iotxrx_SetAnalog(uint32_t type, uint32_t value);
uint32_t iotxrx_GetAnalog(uint32_t type);  // last written; type 6 from the register
uint32_t iotxrx_SetAnalogMv(uint32_t type, uint32_t mv);
uint32_t iotxrx_GetAnalogMv(uint32_t type);
// Conversions at the 3000 mV full scale, rounded to the nearest (a half
// down); a type above 10 gives the input unchanged (ValueOf) or 0 (MvOf).
uint32_t iotxrx_AnalogValueOf(uint32_t type, uint32_t mv);
uint32_t iotxrx_AnalogMvOf(uint32_t type, uint32_t value);

// ---- Profile pages -------------------------------------------------------------------

void iotxrx_PagesReset();             // in use: page 0 only; every shadow word 0
void iotxrx_PagesClear();             // in use: none (shutdown)
uint32_t iotxrx_PageAlloc();          // 1..15, or 255
void iotxrx_PageFree(uint32_t page);  // 1..15; others ignored
bool iotxrx_PageWrite(uint32_t page, uint32_t word, uint32_t value);
void iotxrx_Page0Write(uint32_t word, uint32_t value);
bool iotxrx_PageFieldRead(uint32_t page, uint32_t word, uint32_t width, uint32_t shift, uint32_t* out);
bool iotxrx_PageFieldWrite(uint32_t page, uint32_t word, uint32_t width, uint32_t shift, uint32_t value);
bool iotxrx_ImageFieldWrite(uint32_t page, uint32_t word, uint32_t width, uint32_t shift, uint32_t value,
                            uint32_t* image);
uint32_t iotxrx_PageShadow(uint32_t page, uint32_t word);

bool iotxrx_SlotAlloc(uint32_t side, uint32_t slot);
void iotxrx_SlotFree(uint32_t side, uint32_t slot);
bool iotxrx_SlotLoad(uint32_t side, const uint32_t* image);
uint32_t iotxrx_ActiveSlot(uint32_t side);

// ---- Hardware timers -----------------------------------------------------------------

enum : uint32_t {
  IOTXRX_HWT_OK = 0,
  IOTXRX_HWT_BAD_ROW = 1,  // a table row without a name (not produced by the built-in table)
  IOTXRX_HWT_RANGE = 3,    // outside the row's range
  IOTXRX_HWT_REFUSED = 4,  // above 65535 ticks, or not an identifier
  IOTXRX_HWT_INVALID = 5,  // read of an identifier that is not one
};
constexpr uint32_t IOTXRX_HWT_ROWS = 10;
constexpr uint32_t IOTXRX_HWT_MAX_TICKS = 65535;
constexpr uint32_t IOTXRX_TICKS_PER_MS = 12288;
struct IotxrxHwTimer {
  uint32_t id;
  const char* name;
  uint32_t default_us;
  uint32_t max_us;  // the range is 0..max_us
};
extern const char* const IOTXRX_HWT_GROUP;  // "TXRX_HARDWARE_TIMER"
extern const IotxrxHwTimer g_IotxrxHwTimers[IOTXRX_HWT_ROWS];

uint32_t iotxrx_SetHwTimer(uint32_t id, uint32_t us);
uint32_t iotxrx_GetHwTimer(uint32_t id, uint32_t* us);
uint32_t iotxrx_LoadHwTimerDefaults();
