// Backlight control: whether the display and keypad lights are on and at
// which level.
//
// The user's mode (0 off, 1 timed, 2 on) persists in persistent variable 85
// and the level (1..3) in variable 84, both u32 big-endian; their defaults
// come from codeplug instance 2 (0x22601 mode, 0x22603 level with 0 read as
// 1, 0x22602 timeout in seconds). In timed mode activity lights the display
// for timeoutMs; holds keep it lit past the timeout, and the release of the
// last hold restarts the timer. Suppression bits force the light off;
// override (force) pins the outputs until released.
//
// Outputs, always in this order: the display value to the accessory light,
// its copy to the display light, the keypad value to the keypad light:
//
//   level             display  keypad
//   1                 1        1
//   3                 3        3
//   0 (logged, 54)    0        3
//   any other         2        2
//   light off or any suppression bit: 0 and 3
//
// The off timer's expiry is posted to the UIMMI_ENGINE task with the timer's
// start count: an expiry queued before a restart or a stop is dropped, so a
// key press just after it cannot be darkened by it.
//
// mmi_BacklightInit runs once per start (the engine's): it creates the timer.
// Nothing but the init and the state accessors acts before
// mmi_BacklightStart: the mode operations are gated by `active`, and a level
// asked for earlier is kept and applied at start.
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

#include "core/sw_timer.h"

constexpr uint16_t MMI_NV_BACKLIGHT_LEVEL = 84;
constexpr uint16_t MMI_NV_BACKLIGHT_MODE = 85;
constexpr uint32_t MMI_FIELD_BACKLIGHT_MODE = 0x22601;
constexpr uint32_t MMI_FIELD_BACKLIGHT_TIMEOUT = 0x22602;
constexpr uint32_t MMI_FIELD_BACKLIGHT_LEVEL = 0x22603;
constexpr uint32_t MMI_FIELD_ACTIVITY_LIGHTS = 0x22617;
constexpr uint32_t MMI_FIELD_HOLDS_COUNT = 0x22618;

constexpr uint32_t MMI_BACKLIGHT_OFF = 0;
constexpr uint32_t MMI_BACKLIGHT_TIMED = 1;
constexpr uint32_t MMI_BACKLIGHT_ON = 2;
constexpr uint32_t MMI_BACKLIGHT_NO_LEVEL = 0xFFFF;
// The suppression reason whose bit also keeps the timer's expiry from
// re-reading the stored mode.
constexpr uint32_t MMI_BACKLIGHT_SUPPRESS_KEEP_MODE = 4;
constexpr uint32_t MMI_BACKLIGHT_INDICATION = 34;
constexpr uint32_t MMI_BACKLIGHT_POSITION = 4;  // function light position of the mode

enum : uint32_t {
  MMI_LOG_BACKLIGHT_LEVEL0 = 54,  // level 0 reached the output map (0, 0)
};

struct BacklightState {
  uint8_t active;           // set by start, cleared by stop
  uint8_t lightOn;          // the last requested light state
  uint8_t activityTurnsOn;  // activity lights the display
  uint8_t holdEnabled;      // mmi_BacklightHold counts
  uint8_t override;         // outputs pinned by mmi_BacklightForce
  uint32_t timeoutMs;       // timed-mode time, at least 1000, saturated
  uint16_t holdCount;       // nesting of light holds
  uint32_t mode;            // MMI_BACKLIGHT_OFF / TIMED / ON
  uint32_t level;           // 1..3 (0 only from a stored variable)
  uint32_t pendingLevel;    // asked for before start; MMI_BACKLIGHT_NO_LEVEL none
  uint32_t pendingPersist;
  uint32_t minLevel;        // 1
  SwTimer* timer;           // timed-mode off timer
  uint32_t suppress;        // reasons forcing the light off
};

struct BacklightOutput {
  uint32_t display;
  uint32_t keypad;
};

// Where the three output values go (the accessory link, the display and the
// keypad light by default); tests record them in order.
struct BacklightOutputOps {
  void (*accessory)(uint32_t level);
  void (*display)(uint32_t level);
  void (*keypad)(uint32_t level);
};

BacklightOutput mmi_BacklightMap(uint32_t lightOn, uint32_t level, uint32_t suppress);

void mmi_BacklightInit();
void mmi_BacklightStart();
void mmi_BacklightStop();
void mmi_BacklightApply(uint32_t on);
void mmi_BacklightForce(uint32_t level);
void mmi_BacklightRelease();
void mmi_BacklightRestart(uint32_t turnOn);
void mmi_BacklightOnActivity();
void mmi_BacklightOnActivityIfEnabled();
// The alert steps (a timed alert's start and stop; engine events 0x8041 and
// 0x8042): the tick lights the display as activity does (on, off timer
// restarted); the level step restarts the off timer without switching the
// light on, so a timed light goes dark its usual time after the alert.
void mmi_BacklightTimerTick();
void mmi_BacklightLevelStep();
void mmi_BacklightModeSet(uint32_t mode);
void mmi_BacklightToggle(uint32_t mode);
void mmi_BacklightToTimed();
void mmi_BacklightOn();
void mmi_BacklightSuspend(uint32_t bits);
void mmi_BacklightSuppress(uint32_t bits);
void mmi_BacklightUnsuppress(uint32_t bits, uint32_t restart);
// True when the request counted (a hold added or released): a caller that
// took no hold must not release one, or it ends another part's hold.
bool mmi_BacklightHold(uint32_t on);
bool mmi_BacklightHoldAdd();
bool mmi_BacklightHoldRelease();
bool mmi_BacklightLevelSet(uint32_t level, uint32_t persist);
uint32_t mmi_BacklightModeItem();
uint32_t mmi_BacklightModeFromItem(uint32_t item);
uint32_t mmi_BacklightMode();
uint32_t mmi_BacklightLevel();
uint32_t mmi_BacklightMinLevel();

const BacklightState* mmi_BacklightStateGet();
// The last output values (display, its copy, keypad).
void mmi_BacklightOutputs(uint32_t* display, uint32_t* displayCopy, uint32_t* keypad);
// Null restores the default outputs.
void mmi_BacklightOutputOpsSet(const BacklightOutputOps* ops);
// Test: posts the off timer's expiry now, as the timer does when it runs out.
void mmi_BacklightExpireNow();
// Expiries dropped because the timer was restarted or stopped after posting.
uint32_t mmi_BacklightStaleExpiries();
