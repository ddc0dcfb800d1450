// Small dialogs whose whole behaviour lives here: the identity popup (item
// 83) and the head text entry (item 84: a dialog showing the head's stored
// text, whose right key opens a text editor that sends a new text to the
// PERS task). Items 40, 42, 226, 244 and 405 have hooks but no screen
// of their own: they open a dialog with their menu record's title and the
// "not available" text.
//
// Message 0x1D4A to the PERS task (48 bytes, request head): u8 12 kind (0
// send the text, 1 clear it), u8 13 text length, 14..45 the text (32
// characters, zero-filled), 46, 47 0. Example, kind 0 text "Ab" from node 1:
//   00 30 1D 4A | 00 00 00 7E | 01 00 01 00 | 00 02 41 62 | 00 .. 00
// Reply 0x1D4B (at least 14 bytes): u8 12 stored, u8 13 done.
//
// The identity popup shows the head's identity number, the number its slot
// text starts with (mmi_HeadNameNumber), and the identity state is the
// head's name byte 0 (0x1D4B byte 13).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"

struct QwWindow;

constexpr uint16_t UI_MSG_HEAD_TEXT = 0x1D4A;
constexpr uint16_t UI_MSG_HEAD_TEXT_REPLY = 0x1D4B;
constexpr uint32_t UI_HEAD_TEXT_SIZE = 48;
constexpr uint32_t UI_HEAD_TEXT_CHARS = 32;
constexpr uint32_t UI_HEAD_TEXT_REPLY_SIZE = 14;
constexpr uint32_t UI_ITEM_HEAD_TEXT = 84;
constexpr uint32_t UI_ITEM_HEAD_TEXT_EDIT = 227;
constexpr uint32_t UI_ITEM_HEAD_TEXT_OPTIONS = 394;
constexpr uint32_t UI_ITEM_IDENTITY = 83;

enum : uint32_t {
  UI_LOG_HEAD_TEXT_OPTION = 12910,  // an option of the head text list that is not offered (option, 0)
};

// Options of the head text list (item 394).
enum : uint32_t {
  UI_HEAD_TEXT_CLEAR_EDIT = 40,  // empties the editor
  UI_HEAD_TEXT_CLEAR = 63,       // clears the head's text
  UI_HEAD_TEXT_SEND = 65,        // sends the editor's text
  UI_HEAD_TEXT_CLOSE = 66,       // closes the head text dialog
};

// ---- Identity popup (item 83) ----
QwWindow* ui_Item83Show();

// ---- Head text entry (item 84) ----
void ui_Item84Init(QwWindow* dialog);
// Opens the editor with the head's text (the dialog closes after it).
void ui_Item84Apply(uint32_t code);
// The editor's option list (its right key).
void ui_Item84Options(QwWindow* editor, const char* text, bool modified);
uint32_t ui_Item84OptionSelect(QwWindow* list, uint32_t option);
void ui_Item84Reply(QwWindow* editor, const TaskMessage* m);

// ---- Open hooks of the screen item table ----
QwWindow* ui_OpenItem83(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
// A dialog titled by the item's menu record, showing text 209.
QwWindow* ui_ItemNoticeOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem40(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem42(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem226(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem244(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem405(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
