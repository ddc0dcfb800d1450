// The supervision timer's user interface and the PERS task's digital I/O
// requests.
//
// Per head (HeadState::supervision, filled by 0x1C63 unless said):
//   [0] available  +12 (0 absent, 2 requests may be sent)
//   [1] mode       +20 (2: missed reactions count)
//   [2] state      0x1C62 +12 (0..7)
//   [3] enabled    byte +29; 0x1C60 kinds 0 (off) and 1 (on)
//   [4] alert      byte +28
//   [5] word       +24
//   [6] selectable 0x1C60 kind 5 sets 1, kind 6 sets 0
//   [7] phase      +32
//
// Messages (12-byte head first, big-endian; a message shorter than its last
// field is logged and dropped):
//   0x1C5E out  20 bytes, local node and port both ways: u8 on +12, u32 +16
//   0x1C5D out  16 bytes, as 0x1C5E: u32 state +12
//   0x1C9F out  20 bytes: sender local node, port 0; receiver local node and
//               port: u32 pin +12, u32 level +16 (1 when the input reads 1)
//   0x1C5F in   u16 progress +12
//   0x1C60 in   u32 kind +12, u32 code +16
//   0x1C62 in   u32 state +12
//   0x1C63 in   +12 available, +20 mode, +24 word, byte +28 alert, byte +29
//               enabled, +32 phase
//   0x1C9A in   u32 pin +12 (connector number), u32 setting +16, u8 option
//               +20, u32 operation +24 (0 input, 1 output, 2 release)
//   0x1C9D in   u32 pin +12, u8 level +16
//   0x1C9E in   u32 kind +12, u8 on +16
//
// A failed I/O operation asked by a peer is logged with the driver's result
// and configures or reports nothing; only the head switch's re-drive of a
// line this module configured as an output stops on failure.
//
// UIMMI_ENGINE task; the input change call-back (I/O service context) only
// sends 0x1C9F.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint32_t MMI_SUPERVISION_PROGRESS_FULL = 1000;
constexpr uint32_t MMI_SUPERVISION_ITEM_POPUP = 227;
constexpr uint32_t MMI_SUPERVISION_CHOICE_ITEM = 229;
constexpr uint32_t MMI_SUPERVISION_CHOICE_TITLE = 142;

enum : uint32_t {
  MMI_LOG_SUPERVISION_SHORT = 2170,  // a supervision or I/O message shorter than its fields (id, size)
  MMI_LOG_OPTION_KIND = 2171,        // 0x1C9E with a kind it does not know (kind, 0)
  MMI_LOG_DIO_FAILED = 2172,         // an I/O request the driver refused (pin, result)
};

// Head predicates.
bool mmi_SupervisionPresent();
bool mmi_SupervisionActive(uint8_t slot);
bool mmi_SupervisionActiveCurrent();
bool mmi_AnySupervisionActive();
uint32_t mmi_AnySupervisionAlert();
uint32_t mmi_AnySupervisionPhase();
bool mmi_AnySupervisionRunning();
bool mmi_SupervisionSelectable();
bool mmi_SupervisionReady();

// Requests and the user's switches.
bool mmi_SupervisionSend(uint32_t on, uint32_t value);
void mmi_SupervisionStateSet(uint32_t state);
bool mmi_SupervisionToggle();
void mmi_SupervisionOn(uint32_t value);
void mmi_SupervisionOff(uint32_t value);
void mmi_SupervisionMenu();
// The choice list's select call-back (2 on, 1 off).
void mmi_SupervisionChoice(uint32_t value);
void mmi_SupervisionIndicator();

// Notifications.
void mmi_SupervisionProgressNotify(const TaskMessage* m);  // 0x1C5F
void mmi_SupervisionSwitchNotify(const TaskMessage* m);    // 0x1C60
void mmi_SupervisionStateNotify(const TaskMessage* m);     // 0x1C62
void mmi_SupervisionHeadNotify(const TaskMessage* m);      // 0x1C63
void mmi_SupervisionResult(uint32_t kind, uint32_t code);
bool mmi_SupervisionAlertShown();
void mmi_SupervisionMissed(bool reacted);
uint32_t mmi_SupervisionLastState();
uint32_t mmi_SupervisionProgress();
uint32_t mmi_SupervisionMissedCount();
void mmi_SupervisionNotice(uint32_t on);
void mmi_SupervisionNoticeRepeat(uint32_t on, uint32_t value);
void mmi_OptionNotify(const TaskMessage* m);

// Digital I/O.
void mmi_DioRequest(const TaskMessage* m);
// Drives a known pin's line (a peer's request: a failure is logged).
void mmi_DioSetOutput(uint32_t pin, uint8_t level);
// The head switch's re-drive of the head's stored pin: a failure stops only
// for a line configured here as an output (else it is logged).
void mmi_DioRedrive(uint32_t pin, uint8_t level);

// Engine start: the module's variables as a start finds them.
void mmi_SupervisionReset();
