// Position selectors read from I/O expander channels: entry 0 a 16-position
// knob that wraps (channel 4: position bits 27..24, bit 31 one step up, bit
// 15 one step down), entry 1 a 3-position switch (channel 5). A change
// restarts the entry's 250 ms settle timer; at its expiry (IO_HI task) the
// call-back hears (entry, new position, direction, count): direction 1 up,
// 2 down, 0 for a selector that does not wrap. Positions are 1-based.
#pragma once

#include <cstdint>

constexpr uint32_t IO_SELECTORS = 3;  // entries 0 and 1; the third is reserved
constexpr uint32_t IO_SELECTOR_SETTLE_MS = 250;
constexpr uint32_t IO_SELECTOR_KNOB_INPUT = 4;
constexpr uint32_t IO_SELECTOR_SWITCH_INPUT = 5;
constexpr uint32_t IO_SELECTOR_WRAP_FIELD = 0x30302;
constexpr uint32_t IO_SELECTOR_SWITCH_FIELD = 0x30303;

enum : uint8_t { IO_SELECTOR_NO_DIRECTION = 0, IO_SELECTOR_UP = 1, IO_SELECTOR_DOWN = 2 };

enum : uint32_t {
  IO_SELECTOR_LOG_ENTRY = 3701,  // a selector entry above 2 (entry, 2)
};

using SelectorFn = void (*)(uint8_t entry, uint8_t position, uint8_t direction, uint8_t count);

void io_SelectorInit();
uint8_t io_SelectorPosition(uint8_t entry);
SelectorFn io_SelectorSetCallback(SelectorFn fn);  // the previous one; the new one hears both at once
void io_SelectorForce(uint8_t entry);
void io_SelectorConfig(uint8_t entry, uint8_t out[2]);
// Channel changes (as the expander reports them) and the settle step.
void io_SelectorKnobChanged(uint32_t value);
void io_SelectorSwitchChanged(uint32_t value);
void io_SelectorSettle(uint8_t entry);
void io_SelectorTestReset();
