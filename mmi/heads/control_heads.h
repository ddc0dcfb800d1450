// The MMI record: the table of up to two control heads the engine serves.
//
// A head registers with its hardware variant (its node is the node-id map's
// node of the variant), a kind code and a multi-head flag; the kind code
// becomes the head kind (code 0 -> 0, 1 -> 1, 2 -> 0, 3 -> 3, 4 -> 9,
// 5 -> 4; above 5 refused). The first head's kind is the radio's head kind
// (11 until then). Kinds 0, 1 and 2 carry a head state record and, once
// the head runs as the radio's kind, a table of 16 button records.
//
//   kind   0  1  2  3  4  5  9
//   class  2  1  2  3  5  6  4     (any other kind: logged, class 0)
//
// Registration, in order: a variant already registered is logged and
// dropped; a head beside a registered one (kind codes other than 3 and 5)
// needs the multi-head flag on both, else it is not entered and the next
// start is prepared (restart argument 2 and the once-per-boot power event);
// the head takes the first free slot (both taken: fatal); a head of the
// radio's kind is activated (kinds other than 4 only while the power state
// is not idle and the heads have not settled; the first activation starts
// the 1500 ms settle timer), marks the table initialised and asks for the
// platform information (11, 3 for the current head, else 11, 4); a head of
// another kind stays in its slot, inactive, and the next start is prepared
// with argument 2 (either kind 3), 3 (either kind 4), 4 (either kind 9),
// else 2 with a log entry.
//
// Activation makes the slot current, re-evaluates the call alert (heads with
// a state record), sends request 0x1C8F (2, 0) and asks for a refresh of
// status icon slot 14. The settle timer's expiry sets headSettled and posts
// the check for the second head's start to the UIMMI_ENGINE task (a stale
// expiry is dropped); with two heads and a radio kind of 0, 1, 2 or 11 the
// second head starts.
//
// Slots are 0 and 1; a slot above 1 given to a getter is a fatal stop.
// Lookups by node find nothing before the first head was registered
// (slot 2).
//
// UIMMI_ENGINE task, except the settle timer's expiry (timer context: it
// sets headSettled and posts).
#pragma once

#include <cstdint>

#include "core/msg.h"

struct HeadState;
struct ButtonRecord;

constexpr uint32_t MMI_HEAD_SLOTS = 2;
constexpr uint8_t MMI_HEAD_NONE = 2;
constexpr uint32_t MMI_HEAD_KIND_NONE = 11;
constexpr uint32_t MMI_HEAD_LABEL_SIZE = 10;
constexpr uint32_t MMI_HEAD_SETTLE_MS = 1500;
constexpr uint32_t MMI_HEAD_INFO_TEXT = 738;
constexpr uint32_t MMI_HEAD_INFO_NO_LABEL_TEXT = 261;
constexpr uint32_t MMI_HEAD_INFO_ITEM = 147;
constexpr uint32_t MMI_HEAD_STATUS_ICON_SLOT = 14;

enum : uint32_t {
  MMI_LOG_HEAD_DUPLICATE = 1770,    // a variant registered twice (variant, node)
  MMI_LOG_HEAD_KIND_CODE = 1771,    // a kind code above 5 (code, variant)
  MMI_LOG_HEAD_KIND = 1772,         // a kind without a class or state rule (kind, 0)
  MMI_LOG_HEAD_MISMATCH = 1773,     // heads of kinds without a restart rule (kind, radio kind)
  MMI_LOG_HEAD_UNREGISTERED = 1774, // a getter before any registration (slot, 0)
};

struct ControlHead {
  uint32_t kind;
  HeadState* state;
  ButtonRecord* buttons;
  uint32_t nodeId;
  uint8_t variant;
  uint8_t active;
  char label[MMI_HEAD_LABEL_SIZE];
  uint8_t multiHeadFlag;
};

struct MmiRecord {
  ControlHead* heads[MMI_HEAD_SLOTS];
  uint8_t currentHead;
  uint8_t initialised;
  uint8_t headCount;
  // The key-27 notice word: while non-zero, key 27 (the power key's press)
  // sends the engine its key-down and key-up notices (0x8041, 0x8042) as
  // the other keys do. Nothing sets it: it keeps its start value 0.
  uint32_t key27Notice;
};

// The record as a start finds it: no head, radio kind 11, not settled.
void mmi_MmiRecordInit();
// The key-27 notice word is non-zero.
bool mmi_Key27NoticeEnabled();
bool mmi_ModeFlag();
void mmi_ModeFlagSet();
void mmi_ModeFlagClear();
// The MMI's alert flag: set while the head's alert dialog (items 216, 222)
// waits for the head's answer, cleared when the user leaves item 222.
bool mmi_AlertFlag();
void mmi_AlertFlagSet();
void mmi_AlertFlagClear();
void mmi_HeadRegister(uint8_t variant, uint32_t kindCode, uint8_t multiHeadFlag);
void mmi_HeadActivate(uint8_t slot);
// A head's lights may be driven: the head is registered and has been
// activated (served); heads above 1 never.
bool mmi_HeadLightsReady(uint32_t head);
// Non-zero with at most one head, or when every registered head has been
// activated (the ready flag of mmi_HeadLightsReady).
uint32_t mmi_AllHeadsReady();
uint8_t mmi_CurrentHeadIndex();
bool mmi_IsCurrentHead(uint8_t slot);
uint8_t mmi_CurrentHeadVariant();
uint32_t mmi_HeadCount();
bool mmi_MultiHead();
bool mmi_HeadPresent(uint8_t slot);
bool mmi_HeadIndexForNode(uint32_t node, uint8_t* slot);
bool mmi_HeadMatches(const TaskMessage* m);
bool mmi_HeadActiveNode(uint8_t* node);
bool mmi_NoHeadActive();
uint8_t mmi_HeadNodeId(uint8_t slot);
void mmi_HeadLabelCopy(char* out, uint8_t slot, uint32_t size);
uint32_t mmi_HeadKind(uint8_t slot);
uint32_t mmi_HeadKindClass(uint8_t slot);
bool mmi_HeadHasButtons(uint8_t slot);
void mmi_HeadInfoPopup();
// The kind the radio runs with (11 before the first registration) and
// whether the heads have settled (1500 ms after the first activation).
uint32_t mmi_RadioHeadKind();
bool mmi_HeadSettled();
// The head record of a slot (null while free; a slot above 1 is fatal).
ControlHead* mmi_HeadRecord(uint8_t slot);
