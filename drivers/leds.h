// LEDs with their blink engine and test cycle, and the two indicator lines.
//
// LED table: key 7 (I/O expander register 0 bit 0x8) and key 8 (register 2
// bit 0x8); other keys 0..8 are not fitted and are ignored. Times are kept in
// 50 ms ticks; io_LedService runs every 50 ms on PERIODIC_INDICATOR.
//
// Indicator lines A and B are digital output pins; on this board both are
// pin 255, which the pin driver ignores. Patterns: 0 {off, off}, 1 {on, off},
// 2 {off, on}, 3 {on, on}.
#pragma once

#include <cstdint>

constexpr uint32_t IO_LED_COUNT = 2;
constexpr uint32_t IO_LED_TICK_MS = 50;
constexpr uint32_t IO_LED_TEST_STEP_POLLS = 20;  // 1 s per test step
constexpr uint8_t IO_LED_LIST_KIND = 1;
constexpr uint8_t IO_LED_LIST_COUNT = 4;
constexpr uint32_t IO_INDICATOR_PIN = 255;
enum : uint8_t { IO_INDICATOR_A = 0, IO_INDICATOR_B = 1 };

enum : uint32_t {
  IO_LED_LOG_PATTERN = 3501,  // an indicator pattern above 3, taken as 3 (pattern, 3)
};

void io_LedInit();
void io_LedSet(uint8_t key, uint8_t on, uint32_t on_ms, uint32_t off_ms, uint32_t total_ms);
void io_LedOn(uint8_t key);
void io_LedOff(uint8_t key);
uint8_t io_LedIsOn(uint8_t key);
uint8_t io_LedList(uint8_t* keys, uint8_t max, uint8_t* kind, uint8_t* count);
void io_LedService();

// LED test cycle (1 s per LED: keys 0, 3, 6, 7, 8, 0, ...; indicator
// patterns 0, 1, 2, 3, 0, ...).
void io_LedTestBegin();
void io_LedTestRestart();
bool io_LedTestRunning();
void io_LedTestStep();
void io_LedOverrideSet();
void io_LedOverrideClear();
bool io_LedOverride();

void io_IndicatorPattern(uint8_t p);  // above 3: logged, taken as 3
void io_IndicatorShow(uint8_t p);     // above 3: nothing
void io_IndicatorLine(uint8_t on);    // line A
void io_IndicatorLineSet(uint8_t line, uint8_t on);

// The driver's ready flag (set by io_LedInit) and the lamp test as the MMI
// engine drives them: the indication refresh runs only while the driver is
// ready and no test cycle runs.
void io_LampReadyOn();
void io_LampReadyOff();
void io_LampTestStart();  // ready off, the test cycle from its first step
void io_LampTestStop();   // the test's lamp off, the cycle ended, ready on
bool io_IndicatorDriverReady();

void io_LedTestReset();

// The MMI engine's board hooks: the head link has started (nothing to do on
// this board), and every light output off (the fitted LEDs and both
// indicator lines).
void io_HeadLinkStarted();
void io_LightsOff();
// The same once the LED driver is set up (io_LedInit); nothing before.
void io_LightsOffIfSet();
