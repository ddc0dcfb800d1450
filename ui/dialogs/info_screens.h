// Icon test and radio information screens: the icon test, which makes every
// status bar icon cycle through its pictures once per second, the network
// list dialog with up to six measured sites, the signal texts the signal
// dialogs show, and the measurement flag the measurement choices set.
//
// Network list (message 0x1CE9, big-endian; the trunking's site ranking):
//   12 u16 entry count, 14 u16 the marked entry (0xFFFF none), from 16 up to
//   six records {u16 code, u16 second code, u16 level in tenths; 2000: no
//   measurement}. The count is taken at most 6 and at most the records the
//   message holds: a peer's count never reads past the message.
//
// Measurement answer 0x1CE6 (at least 24 bytes): 12 u32 measurement (11 or
//   6 for the signal dialogs), 16 u32 value (its low 16 bits), 20 u32 mode.
// Network information 0x1CE8 (40 bytes, the trunking's site report): 12 u32
//   first word (0 clears the block), 16 u32 value A, 20 u16 B, 22 u16 C,
//   24 u16 D, 26 u16 E, 28 u16 F, 30 u16 H, 32 u16 I, 34 u16 network code,
//   36 u8 flag. A shorter message is logged and dropped.
//
// UIMMI_ENGINE task; the icon test timer only posts.
#pragma once

#include <cstdint>

#include "core/msg.h"

struct QwWindow;

constexpr uint32_t UI_NETWORK_ENTRIES = 6;
constexpr uint16_t UI_NETWORK_NO_LEVEL = 2000;
constexpr uint32_t UI_ICON_TEST_MS = 1000;
constexpr uint16_t UI_SIGNAL_NO_VALUE = 0xF0FF;
constexpr uint16_t UI_RATE_NO_VALUE = 0xB0FF;
constexpr uint32_t UI_NETWORK_INFO_BYTES = 40;
constexpr uint32_t UI_NETWORK_INFO_LINES = 6;

enum : uint32_t {
  UI_LOG_NETWORK_COUNT = 10801,       // a network list count above what is kept or sent (count, records)
  UI_LOG_NETWORK_INFO_SHORT = 10802,  // a network information message shorter than its block (size, 40)
};

uint32_t ui_InfoFlagGet();
// The answers the measurement dialogs share: left soft key closes one level
// (accept), right soft key rejects, home, return home and an offered popup
// pass silently; other events are not handled (6).
uint32_t ui_MeasureDialogEvent(uint32_t event, uint8_t* out);
void ui_InfoFlagSet(uint8_t value);

// The icon test screen's step counter while the test runs, else 0 (the
// status bar draws each icon's test picture for the step).
uint32_t ui_IconTestStep();
void ui_IconTestTick();
// The next step after `step`: 1..65535, never 0.
uint16_t ui_IconTestNextStep(uint16_t step);
QwWindow* ui_IconTestOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_SignalQualityOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_SignalRateOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_HeadSignalOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_NetworkInfoOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_NetworkListOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);

// The signal level text: "%d" of a level in -140..0 while the head reports
// one, else "----".
void ui_SignalLevelText(int32_t level, bool reported, char* out, uint32_t size);
// The measured value text: "%hu.%02hu" of value / 100 and value mod 100,
// or "-----" for the no-value code.
void ui_SignalValueText(uint16_t value, uint16_t noValue, char* out, uint32_t size);

// The signal line of the current head into line n of the dialog (two lines,
// n and n + 1, in the two-line form of icon kind 15).
void ui_SignalLineFormat(QwWindow* dialog, uint32_t n);
// Lines 0..2 of a signal dialog: the signal line, the measured value in its
// text (906 while the head's measurement flag is clear) and the mode line.
void ui_SignalMeasureLines(QwWindow* dialog, uint32_t measure, uint16_t value, uint32_t mode);
void ui_HeadSignalFill(QwWindow* dialog);

struct UiNetworkInfo {
  uint32_t valueA;
  uint16_t valueB;
  uint16_t valueC;
  uint16_t valueD;
  uint16_t valueE;
  uint16_t valueF;
  uint16_t valueH;
  uint16_t valueI;
  uint16_t code;
  uint8_t flag;
};
void ui_NetworkInfoStore(const TaskMessage* m);
const UiNetworkInfo& ui_NetworkInfo();
bool ui_NetworkInfoPresent();
// The network code text, with the head's signal level and unit appended
// when the head has a signal and they fit in 35 characters.
void ui_NetworkCodeLine(char* out, uint32_t size);
void ui_NetworkInfoFill(QwWindow* dialog, int32_t scroll, bool reset);

struct UiNetworkEntry {
  uint16_t code;
  uint16_t code2;
  uint16_t level;
};
struct UiNetworkList {
  uint16_t count;
  uint16_t marked;
  uint8_t offset;
  UiNetworkEntry entries[UI_NETWORK_ENTRIES];
};
void ui_NetworkListStore(const TaskMessage* m);
const UiNetworkList& ui_NetworkList();
// The text of entry i (empty for a level of 2000 or an index past the count).
void ui_NetworkListLine(uint32_t i, char* out, uint32_t size);
// Moves the shown window by step; 2 (reject) when it would leave the list.
uint32_t ui_NetworkListFill(QwWindow* dialog, int32_t step);
