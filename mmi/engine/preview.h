// Channel preview snapshot: the details of a channel other than the one in
// use, for the screens.
//
// The engine asks the PERS task for a preview (0x1C10); the PERS side arms it
// (0x1C12 from this unit, word 0 = 2, the channel a u16 at +16) and then sends the
// usual channel notifications for the previewed channel. While armed, those
// (0x1C18, 0x1C3F, 0x1C40, 0x1C46, 0x1C84 for a configured head) are copied
// into five snapshot buffers instead of being dispatched. The result 0x1C11
// from this unit makes the snapshot active; the getters then serve the
// snapshot's values instead of the current head's record, until the end.
//
// State: idle -> armed (0x1C12) -> active (0x1C11 while armed with a
// channel) -> idle (mmi_PreviewEnd, mmi_PreviewEndNow, a call's end). The
// end also disarms: an armed preview whose result never came would else keep
// swallowing the live channel's notifications.
//
// PreviewRequest 0x1C10 (36 bytes, heap kind 0x7E, to the PERS task,
// big-endian): the address (local node, port 0 both ways), then u8 0 at 12,
// 3 pad bytes, u32 2 at 16, u32 value1 at 20, u32 0 at 24, u32 channel at
// 28, u32 value2 at 32. Example, channel 0x0102, values 5 and 6, node 1:
//   00 24 1C 10 | 00 00 00 7E | 01 00 01 00 | 00 00 00 00 | 00 00 00 02 |
//   00 00 00 05 | 00 00 00 00 | 00 00 01 02 | 00 00 00 06
//
// Snapshot copies: each buffer holds a whole notification from its first
// byte; a longer message (another node's, say) is cut to the buffer, a
// shorter one leaves the rest zero. The getters read payload offsets (from
// byte 12) of the copies; the status word is 0x1C84's (pers/pers_post.h).
//
// 0x1C11 and 0x1C12 reach this module through the notification dispatch,
// whose rows refuse them shorter than the words read here (3 and 2).
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"

constexpr uint32_t MMI_PREVIEW_REQUEST_SIZE = PREVIEW_REQUEST_BYTES;
constexpr uint16_t MMI_PREVIEW_NONE = 0xFFFF;
constexpr uint32_t MMI_PREVIEW_GROUP_ENTRIES = 11;  // entries a 0x1C40 copy holds

// (message, argument) of the request, called when its result arrives.
using PreviewCallback = void (*)(const TaskMessage* m, uint32_t argument);

[[nodiscard]] bool mmi_PreviewRequest(uint32_t context, uint32_t channel, uint32_t value1, uint32_t value2,
                                      PreviewCallback callback, uint32_t argument);
void mmi_OnPreviewArm(const TaskMessage* m);
void mmi_PreviewArm(uint16_t channel);
void mmi_OnPreviewResult(const TaskMessage* m);
void mmi_PreviewActivate();
// Called for every notification of the current head before the dispatch:
// true when the message was taken into the snapshot (not dispatched further).
bool mmi_PreviewCapture(const TaskMessage* m);
void mmi_PreviewEnd(uint32_t context);
// The end without asking the screens.
void mmi_PreviewEndNow();
void mmi_PreviewReset();
bool mmi_PreviewActive();
bool mmi_PreviewBusy();
uint16_t mmi_PreviewChannel();
// The screens' temporary channel selection is the preview: in force while
// active; one may start unless a request waits for its result. The current
// channel is the previewed one while in force, else the current head's.
bool mmi_TempChannelActive();
bool mmi_ChannelSelectAllowed();
uint16_t mmi_CurrentChannel();

// Getters: the snapshot's value while active, else the current head's.
bool mmi_PvStatusBit8();
bool mmi_PvStatusBit6();
bool mmi_PvStatusBit5();
bool mmi_PvStatusBit1();
bool mmi_PvStatusBit2();
bool mmi_PvStatusBit3();
bool mmi_PvStatusBit4();
bool mmi_PvStatusBits(uint32_t bits);
uint8_t mmi_PvHeadByteA();
uint8_t mmi_PvHeadByteB();
uint16_t mmi_PvHeadWordC();
uint16_t mmi_PvHeadWordD();
bool mmi_PvHeadByteESet();
uint8_t mmi_PvHeadByteE();
uint8_t mmi_PvHeadByteF();
bool mmi_PreviewCallOption();
bool mmi_PvStatusBit8ClearF();
uint8_t mmi_PvGroupKey();
const uint8_t* mmi_PvGroupRecord();
uint32_t mmi_PvGroupValue();
uint8_t mmi_PvNetValueA();
uint8_t mmi_PvNetValueB();
uint8_t mmi_PvNetValueC();
uint8_t mmi_PvNetValueD();
bool mmi_PvNetValueDOption();
bool mmi_PvNetFlagE();
uint8_t mmi_PvNetValueL();
bool mmi_PvNetNameDiffers(const char* text);

// Tests: the snapshot copy of an id (null for other ids) with its size, and
// a reset to idle.
const uint8_t* mmi_PreviewSnapshot(uint16_t id, uint32_t* size);
bool mmi_PreviewArmed();
void mmi_PreviewTestReset();
