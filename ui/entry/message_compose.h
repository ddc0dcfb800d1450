// Message compose, send and reply screens: a short text typed in the text
// editor, its destination chosen or typed, the request handed to the PERS
// task, its sending dialog with the service's result, the delivered dialog,
// and the options of a received message (reply, call back, forward, mark).
//
// The pending text (161 characters) survives between compositions until it
// is sent or replaced; closing the editor keeps it (and hands it to the
// stored user text). A typed unit address is a number of up to 8 digits:
// the radio's own unit id and anything above 0xFFFCDF are refused with
// popup 331 and nothing is sent.
//
// The request goes to the PERS task as its channel query 0x1D54, built in a
// heap block (kind 0x7E) that the PERS task then owns; the last request's
// 196 bytes after its size and id are kept for a resend until the sending
// dialog closes. Layout (fields from 12 on big-endian):
//
//   OFFSET SIZE FIELD
//   0      8    the message head (the radio's own: size 200, id, kind 0x7E)
//   8      1    sender node (the local node)   9  1  sender port 0
//   10     1    receiver node (local node)     11 1  receiver port 0
//   12     2    channel
//   14     2    0
//   16     4    request code: 1 reply, 2, 3 a typed unit, 4 a group
//   20     4    destination value (a unit or group id)
//   24     4    0
//   28     161  the text, NUL-terminated (at most 160 characters)
//   189    9    the destination text, NUL-terminated (at most 8 characters)
//   198    2    0
//
// Example: a typed unit 77 with "Hi" on channel 5, from byte 12: 00 05 00 00
// 00 00 00 03 00 00 00 4D 00 00 00 00 48 69 00 ... and "77" at 189. The
// PERS task reads up to 198 bytes; nothing shorter is ever sent, so its
// fixed-offset reads stay inside the message.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "pers/core/service_result.h"

struct QwWindow;

constexpr uint32_t UI_PENDING_TEXT_CHARS = 161;
constexpr uint32_t UI_ADDRESS_CHARS = 8;
constexpr uint32_t UI_UNIT_ADDRESS_LAST = 0xFFFCDF;
constexpr uint32_t UI_ITEM_ADDRESS_ENTRY = 189;
constexpr uint32_t UI_ITEM_MESSAGE_SENDING = 361;
constexpr uint32_t UI_SENDING_CALL_MS = 1200;
constexpr uint32_t UI_SENDING_MS = 10000;
constexpr uint32_t UI_SENT_MS = 2100;

constexpr uint16_t UI_MSG_MESSAGE_SEND = MSG_ID_CHANNEL_QUERY;  // layout: messages/pers.h
constexpr uint16_t UI_MSG_MESSAGE_RESULT = 0x1C48;  // layout: pers/core/service_result.h
constexpr uint32_t UI_MESSAGE_SEND_BYTES = CHANNEL_QUERY_BYTES;
constexpr uint32_t UI_MESSAGE_REQUEST_BYTES = 196;  // the message after its size and id
constexpr uint32_t UI_MESSAGE_REPLY_BYTES = 88;     // the result's bytes 28..115
constexpr uint32_t UI_MESSAGE_DEST_CHARS = CHANNEL_QUERY_DEST_ROOM;  // the destination text's room

// Offsets of the request message (messages/pers.h's channel query).
enum : uint32_t {
  UI_MSGREQ_CHANNEL = CHANNEL_QUERY_AT_CHANNEL,
  UI_MSGREQ_CODE = CHANNEL_QUERY_AT_KIND,
  UI_MSGREQ_VALUE = CHANNEL_QUERY_AT_VALUE,
  UI_MSGREQ_TEXT = CHANNEL_QUERY_AT_TEXT,
  UI_MSGREQ_DEST = CHANNEL_QUERY_AT_DEST,
};
static_assert(UI_PENDING_TEXT_CHARS == CHANNEL_QUERY_TEXT_ROOM, "the pending text fills the request's text");
static_assert(UI_MSGREQ_DEST == 189, "the destination text follows the 161-byte text");
static_assert(UI_MSGREQ_DEST + UI_MESSAGE_DEST_CHARS + 2 == UI_MESSAGE_SEND_BYTES, "the message ends after its pad");
static_assert(UI_MESSAGE_SEND_BYTES - 4 == UI_MESSAGE_REQUEST_BYTES, "the kept request is the message after its head");

enum : uint32_t {
  UI_LOG_COMPOSE_OPTIONS = 167,   // an unknown option of a received message (option, 0)
  UI_LOG_COMPOSE_OPTION = 1181,   // an unknown destination option (option, 0)
  UI_LOG_COMPOSE_STATUS = 471,    // the status text path of the compose handler (value, 0)
  UI_LOG_COMPOSE_NO_VIEW = 151,   // a reply without a message view (option, 0)
  UI_LOG_COMPOSE_DEST = 1204,     // a destination kind that cannot send (kind, 0)
  UI_LOG_COMPOSE_RESULT = 617,    // a send result 0 or a sub-code 0 (result, sub-code)
  UI_LOG_COMPOSE_NO_REQUEST = 945,  // a resend without a kept request (0, 0)
  UI_LOG_COMPOSE_SHORT = 946,     // a send result shorter than the fields read (id, size)
};

// A message request as the screens fill it.
struct MessageSendRequest {
  uint16_t channel;
  uint32_t code;
  uint32_t value;
  char text[UI_PENDING_TEXT_CHARS];
  char destination[UI_MESSAGE_DEST_CHARS];
};

// The request's fields into out (UI_MESSAGE_SEND_BYTES; the head and the
// address, bytes 0..11, left as they are); texts are cut to their room and
// terminated.
void ui_MessageRequestEncode(const MessageSendRequest& request, uint8_t* out);

// Compose kinds: 1 the stored user text, 2 and 3 the kept pending text.
QwWindow* ui_MessageCompose(uint32_t kind, uint32_t option, uint32_t item, uint32_t titleId);
QwWindow* ui_MessageComposeItem(uint32_t item);
QwWindow* ui_MessageEditPending(uint32_t item, const char* text, uint32_t option, uint32_t titleId);
QwWindow* ui_MessageEditCurrent();
void ui_MessagePendingCopy(char* out, uint32_t size);
// The editor's owner handler of a composition.
uint32_t ui_MessageComposeHandler(QwWindow* screen, const char* text, uint8_t selectActive, uint8_t selectionMode,
                                  uint8_t modified, uint32_t event, uint8_t* out);
// The destination choice's options: 75 send, 76 home, 77 clear the text.
void ui_MessageDestinationChoice(QwWindow* list, uint32_t option);
// Sends the pending text: kind 7 replies, 8 forwards, 5 and 6 are faults,
// any other opens the address entry for the destination the user types.
void ui_MessageSendTo(uint16_t channel, uint32_t kind);
// Replies to (7) or forwards (8) the message of the open message view.
void ui_MessageReplySend(uint32_t kind);
QwWindow* ui_AddressEntryOpen();
uint32_t ui_UnitAddressHandler(QwWindow* screen, const char* text, uint8_t selectActive, uint8_t selectionMode,
                               uint8_t modified, uint32_t event, uint8_t* out);
uint32_t ui_GroupAddressHandler(QwWindow* screen, const char* text, uint8_t selectActive, uint8_t selectionMode,
                                uint8_t modified, uint32_t event, uint8_t* out);
void ui_MessageSendGroup(const char* text);
// Sends the pending text with a request code and destination value; opens
// the sending dialog (text 90) unless the head forbids it.
void ui_MessageSend(uint16_t channel, uint32_t code, uint32_t value, const char* destination);
void ui_MessageSendPost(const MessageSendRequest& request);
// The sending dialog's handler and its reaction to the service's result
// (0x1C48) and to a call frame (0x1C13); -1 when the message is not its.
uint32_t ui_MessageSendingHandler(QwWindow* dialog, uint32_t event, uint8_t* out);
int ui_MessageSendingEvent(QwWindow* dialog, const TaskMessage* m);
// The delivered dialog's handler.
uint32_t ui_MessageSentHandler(QwWindow* dialog, uint32_t event, uint8_t* out);
// The open hook of the compose items 160, 161, 356 and 357.
QwWindow* ui_MessageComposeOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
// The stored message list's update for a message: request 0 (a new one)
// refreshes the list screens; others go to the list service (1 delete, 3
// mark read, 4 mark).
void ui_MessageListUpdate(uint32_t request, uint16_t id);
// Opens the message list (item 414 for kinds 7 and 8, else 156).
void ui_MessageListOpen(uint32_t kind);
// The option list of a received message, and its options' actions.
void ui_MessageOptions(QwWindow* screen, uint32_t kind);
void ui_MessageOptionAction(QwWindow* list, uint32_t option);
void ui_MessageViewOption(QwWindow* screen, uint32_t option);
void ui_MessageListOption(QwWindow* screen, uint32_t option);
// True when a stored user text exists.
bool ui_UserTextPresent();
// A new boot's pending message and send state.
void ui_MessageComposeBootReset();
