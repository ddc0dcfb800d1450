// Message services, presets and small text helpers of the MMI engine.
//
// Recording services: two on/off states the user switches through request
// 0x1D18 (u32 command: 0 report, 1 stop, 2 on, 3 off). Service A is the
// report of the recording (with the recorded caller and time), service B the
// recording switch. Their results come back as notification 0x1D19 (32
// bytes, big-endian): u32 kind (the command) at 12, u32 result at 16, hour,
// minute, second at 20..22. A message shorter than the fields its kind reads
// is logged and dropped. The states change only with a result.
//
// Caller text: 15 bytes, the first 14 characters of the caller's name (or
// "ID " and the alias) of the last call or message frame seen while service
// B is on, and its terminator; then the hour and minute a successful report
// brought (shown by the popup texts as "%d:" and "%02d").
//
// Presets: four slots, each two words (a fixed value and a second source),
// 2 = not set. Loaded once, when codeplug instance 2 is open, from records
// 1..4 of table 0xF8 (field 0x2F801, 8 bits: 0 -> 1, 1 -> 0, other -> 2;
// record 1 sets slot 2, record 2 slot 0, record 3 slot 1, record 4 slot 3).
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint16_t MSG_ID_MESSAGE_POPUP = 0x1D19;
constexpr uint16_t MSG_ID_RECORDING_STOPPED = 0x8014;  // event to the UIMMI_ENGINE task
constexpr uint32_t MMI_CALLER_TEXT_BYTES = 15;
constexpr uint32_t MMI_POPUP_TEXT_BYTES = 26;
constexpr uint32_t MMI_PRESET_SLOTS = 4;
constexpr uint32_t MMI_PRESET_NONE = 2;
constexpr uint32_t UI_IPV4_TEXT_BYTES = 17;  // "255.255.255.255 " and its terminator
constexpr uint32_t MMI_FORMAT_TEXT_ID = 385;

enum : uint32_t {
  MMI_LOG_MESSAGE_POPUP_SHORT = 1265,  // a 0x1D19 shorter than its kind's fields (kind, size)
  MMI_LOG_MESSAGE_VIEW_SHORT = 1266,   // a 0x1D5C shorter than its fields (size, 388)
};

// Recording services.
void mmi_ServiceASet(uint32_t on);
void mmi_ServiceAToggle();
void mmi_ServiceBSet(uint32_t on);
void mmi_ServiceBToggle();
bool mmi_ServiceAOn();
bool mmi_ServiceBOn();
void mmi_ServiceAReset();
void mmi_OnMessagePopup(const TaskMessage* m);
// A call frame 0x1C13 (call display): keeps its caller text while service B
// is on; returns the caller text.
const char* mmi_MessageCallerCapture(const TaskMessage* m);
// Each out holds MMI_POPUP_TEXT_BYTES.
void mmi_MessagePopupTexts(char* out1, char* out2, char* out3);

// Presets (for the setting toggles).
bool mmi_PresetsLoad();
uint32_t mmi_PresetValue(uint32_t slot, uint32_t fallback);
uint32_t mmi_PresetSecond(uint32_t slot, uint32_t fallback);

// One-byte persistent variables.
void mmi_NvByteWrite(uint16_t id, uint8_t value);
uint8_t mmi_NvByteRead(uint16_t id, uint8_t fallback);

// Small helpers.
void mmi_Request1D41A();
void mmi_Request1D41B();
void mmi_HeadFlagSetWithPopup(uint32_t kind, uint32_t skip, uint32_t head);
// out holds UI_IPV4_TEXT_BYTES: "a.b.c.d " (high byte first, one blank last).
void ui_FormatIpv4(uint32_t address, char* out);
uint8_t mmi_ScreenOptionGet();
void mmi_ScreenOptionSet(uint8_t value);
// The codeplug text `format` with value in its first integer conversion,
// through the safe formatter (ui_FormatText): any other % sequence is copied
// as it stands.
void mmi_TextWithNumber(const char* format, uint32_t value, char* out, uint32_t size);
void mmi_TextFormatById(char* out, uint32_t size, uint32_t value);
// The channel label of a control head for the screens; label (null: none)
// holds `size` bytes as text does.
uint8_t mmi_HeadChannelText(uint32_t head, char* text, uint32_t size, char* label, bool withNumber);

// The stored message view report 0x1D5C (388 bytes, big-endian): 12 u32
// kind (0 a new message, 1 the newest unread, 2 an entry of the received
// list, 3 of the second list), 16 u16 id, 24 u32 2 for a group message,
// 28 u16 text length, 30 the text (room 161), 192 u8 length and 45 bytes of
// sender text, 280 u8 length and 45 bytes of party text, 368 hour, minute,
// second, 372 date (day, month, u16 year since 2000, u32 weekday), 380 u8
// time known. Every kind shows the message in the message view through
// ui_MessageNotify: for a new message that is its notice (indication 78, or
// 79 from the home screen, the view over the open screen, the message
// marked read as shown, the list screens refreshed). Every text is cut to
// its field and terminated; a shorter report is logged and dropped.
void mmi_OnNotify1D5C(const TaskMessage* m);

// The engine start's fresh state: both services off, no caller text,
// presets not loaded, screen option 1.
void mmi_MessageServicesInit();
