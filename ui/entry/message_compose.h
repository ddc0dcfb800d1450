// Message compose, send and reply screens: a short text typed in the text
// editor, its destination chosen or typed, the request handed to the PERS
// task and its sending dialog.
//
// The pending text (161 characters) survives between compositions until it
// is sent or replaced; closing the editor keeps it (and hands it to the
// stored user text). A typed unit address is a number of up to 8 digits:
// the radio's own unit id and anything above 0xFFFCDF are refused with
// popup 331 and nothing is sent.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

constexpr uint32_t UI_PENDING_TEXT_CHARS = 161;
constexpr uint32_t UI_ADDRESS_CHARS = 8;
constexpr uint32_t UI_UNIT_ADDRESS_LAST = 0xFFFCDF;
constexpr uint32_t UI_ITEM_ADDRESS_ENTRY = 189;
constexpr uint32_t UI_SENDING_CALL_MS = 1200;
constexpr uint32_t UI_SENDING_MS = 10000;

enum : uint32_t {
  UI_LOG_COMPOSE_OPTION = 1181,  // an unknown destination option (option, 0)
  UI_LOG_COMPOSE_STATUS = 471,   // the status text path of the compose handler (value, 0)
  UI_LOG_COMPOSE_NO_VIEW = 151,  // a reply without a message view (0, 0)
  UI_LOG_COMPOSE_DEST = 1204,    // a destination kind that cannot send (kind, 0)
};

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
void ui_MessageDestinationChoice(QwWindow* editor, uint32_t option);
QwWindow* ui_AddressEntryOpen();
uint32_t ui_UnitAddressHandler(QwWindow* screen, const char* text, uint8_t selectActive, uint8_t selectionMode,
                               uint8_t modified, uint32_t event, uint8_t* out);
uint32_t ui_GroupAddressHandler(QwWindow* screen, const char* text, uint8_t selectActive, uint8_t selectionMode,
                                uint8_t modified, uint32_t event, uint8_t* out);
// Sends the pending text with a request code and destination value; opens
// the sending dialog (text 90) unless the head forbids it.
void ui_MessageSend(uint32_t code, uint32_t value, const char* destination);
void ui_MessageSendPost(uint32_t code, uint32_t value, const char* destination);
// The open hook of the compose items 160, 161, 356 and 357.
QwWindow* ui_MessageComposeOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
// The message list screens' update for a message (request 0 a new one, 3
// and 4 marked read).
void ui_MessageListUpdate(uint32_t request, uint16_t id);
// The option list of a received message.
void ui_MessageOptions(QwWindow* screen, uint32_t kind);
// True when a stored user text exists.
bool ui_UserTextPresent();
// A new boot's pending message.
void ui_MessageComposeBootReset();
