// Head switching and head control.
//
// With two control heads registered the user moves the user interface from
// one to the other (mmi_HeadSwitch: the next registered slot after the
// active one, wrapping; none active: slot 1; one head: nothing). The control
// machine lets a head take exclusive control and give it back:
//
//   controlState 0 none, 1 shared, 2 held; every change in NV 93 (4 bytes)
//   the control key: 0 -> 1 -> 2 -> 1 -> 2 ...; one head or a head event:
//   reject feedback; a release in state 0: reject feedback
//
// NV 91 (1 byte) the variant of the head made current, NV 96 (4 bytes) the
// control scope (0 off, 1 one head, 2 several).
//
// 0x1CF9 to the PERS task (16 bytes, kind 126): local node port 0 as
// sender, local node and port as receiver; u8 12 control held, u8 13 the
// first non-zero first option byte of the present heads.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint16_t MMI_NV_HEAD_VARIANT = 91;
constexpr uint16_t MMI_NV_CONTROL_STATE = 93;
constexpr uint16_t MMI_NV_CONTROL_SCOPE = 96;
constexpr uint32_t MMI_HEAD_CONTROL_SIZE = ENGINE_BYTES_BYTES;
// The three option bytes of a head's notification (bytes 12..14).
constexpr uint32_t MMI_HEAD_OPTIONS_SIZE = 15;

enum : uint32_t {
  MMI_LOG_HEAD_SWITCH_EARLY = 810,  // a head switch before the head table is set up (0, 0)
  MMI_LOG_HEAD_LABEL_EARLY = 1114,  // a label before the head table is set up (node, 0)
  MMI_LOG_HEAD_NOTIFY_EARLY = 1148, // the inactive heads told before the table is set up (flag, 0)
  MMI_LOG_HEAD_OPTIONS_SHORT = 1149, // a head's option notification shorter than 15 bytes (size, 0)
  MMI_LOG_HEAD_SHOW_KIND = 1216,        // a head of a kind the engine cannot show (kind, slot)
  MMI_LOG_HEAD_EVENT_SHORT = 1217,   // a head event notification shorter than 16 bytes (size, 0)
};

constexpr uint16_t MMI_EVENT_HEAD_SWITCH = 0x8031;
constexpr uint32_t MMI_INDICATION_HEAD_EVENT = 0xBC;
constexpr uint32_t MMI_HEAD_EVENT_ITEM = 267;
constexpr uint32_t MMI_HEAD_EVENT_TEXT = 615;

// The start-up of the second control head, once the first has settled.
void mmi_HeadSecondStart();
// The head's link quality is 3 or 4.
bool mmi_HeadLinkIsThreeOrFour(uint8_t slot);
// The label (up to 10 characters) of the head with the given node.
void mmi_HeadLabelSet(const uint8_t* text, uint8_t node);
void mmi_HeadsNotifyInactive(uint32_t flag);
void mmi_HeadSwitch();
void mmi_HeadSwitchTo(uint8_t slot);
// Rejects with a head event shown or a single head; else posts 0x8031.
void mmi_HeadSwitchRequest();
// A head switch may run now: what mmi_HeadSwitchRequest accepts.
bool mmi_HeadSwitchAllowed();
// Shows the head of the slot by its kind; true once the refresh is posted.
bool mmi_HeadShow(uint8_t slot);
// A head event notification: u32 12 = 1 indication 0xBC on and popup 615
// (item 267); another value the indication off.
void mmi_HeadEventNotify(const TaskMessage* m);
void mmi_HeadOptionsSet(const TaskMessage* m);
uint8_t mmi_HeadFirstOption();
// The third option byte of head 0, or of head 1 when head 0's is 0.
uint8_t mmi_HeadThirdOption();
// Every present head has a non-zero second option byte.
bool mmi_HeadsAllSecondOption();
// The current head's link quality is 2..4.
bool mmi_SettingKind46Get();
// Link quality 3 or 4: the first option byte; otherwise control held.
uint8_t mmi_Slot14Mode();
// With every present head's second option: the current head's link is not usable; else true.
bool mmi_HeadOptionLinkCheck();
void mmi_HeadControlReport();
void mmi_HeadControlTake();
void mmi_HeadControlShare();
void mmi_HeadControlRelease();
void mmi_HeadControlKey();
void mmi_HeadControlRefresh();
void mmi_HeadControlRestore();
bool mmi_HeadControlActive();
bool mmi_HeadControlHeld();
uint32_t mmi_HeadControlState();
void mmi_HeadControlScopeSave(uint32_t on);
void mmi_HeadVariantSave(uint8_t variant);
void mmi_HeadRequestLocal();
// The head lights through request 0x1CC1 (2, 0) and (2, 1).
void mmi_HeadLightOff();
void mmi_HeadLightOn();
// The state a start finds (no control, no options).
void mmi_HeadControlInit();
