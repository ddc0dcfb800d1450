// The programming-mode screen (item 141) and the remote prompt (item 397).
//
// Item 141 tells what is being programmed from the engine's fault
// information: text 94 alone for kind 0, else text 424, the kind's name and
// the unit id ("TORSO ID " or "CH ID " and two digits); kind 8 shows the
// current notice record's text, kind 11 text 138.
//
// The remote prompt: another application (through the PERS task) asks the
// user a question with two answers. PromptRequest 0x1D57 (120 bytes, big-
// endian words):
//   0  head (size, id, kind)      20  title, 16 bytes (kind 5 only)
//   8  requester node             36  text, 46 bytes
//   9  requester port             82  left label, 16 bytes (8 used)
//   10 2 bytes (addresses)        98  right label, 16 bytes (8 used)
//   12 u32 promptId               114 insist (show even when busy)
//   16 u32 kind 0..5 (the icon)   115 needsAnswer (untimed)
//                                 116 alert; 117..119 0
// Every text is bounded by its field and terminated before use. A request
// shorter than 120 bytes is logged and dropped; a kind outside 0..5 is
// answered 0 (not shown) with a fault entry.
//
// Answers to the PERS task:
//   PromptAnswer 0x1D58 (20 bytes): requester node and port at 8, 9, the
//     local node at 10, 0 at 11, promptId at 12, answer at 16: 0 not shown
//     (busy), 1 shown, 2 closed without an answer, 3 left, 4 right.
//   PromptStatus 0x1D5A (24 bytes): as the answer to 15, the update's query
//     word at 16, status at 20: 0 cancelled and closed, 1 still shown,
//     2 no prompt shown.
// PromptUpdate 0x1D59 (20 bytes): requester at 8, 9, promptId at 12, query
// word at 16.
//
// The dialog keeps its own heap copy of the request (its screen's user
// data); the requester node byte of the copy becomes 12 once an answer was
// sent, which marks it answered. A request that repeats the prompt on the
// screen (same requester and promptId) is ignored: no answer, no copy.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"

struct QwWindow;

constexpr uint32_t UI_ITEM_PROG_MODE = 141;
constexpr uint32_t UI_ITEM_PROMPT = 397;
constexpr uint16_t UI_MSG_PROMPT_REQUEST = 0x1D57;
constexpr uint16_t UI_MSG_PROMPT_ANSWER = 0x1D58;
constexpr uint16_t UI_MSG_PROMPT_UPDATE = 0x1D59;
constexpr uint16_t UI_MSG_PROMPT_STATUS = 0x1D5A;
constexpr uint32_t UI_PROMPT_REQUEST_SIZE = 120;
constexpr uint32_t UI_PROMPT_ANSWER_SIZE = 20;
constexpr uint32_t UI_PROMPT_UPDATE_SIZE = 20;
constexpr uint32_t UI_PROMPT_STATUS_SIZE = 24;
constexpr uint8_t UI_PROMPT_ANSWERED = 12;

// Field offsets of PromptRequest.
enum : uint32_t {
  UI_PROMPT_AT_REQUESTER = 8,
  UI_PROMPT_AT_ID = 12,
  UI_PROMPT_AT_KIND = 16,
  UI_PROMPT_AT_TITLE = 20,
  UI_PROMPT_AT_TEXT = 36,
  UI_PROMPT_AT_LEFT = 82,
  UI_PROMPT_AT_RIGHT = 98,
  UI_PROMPT_AT_INSIST = 114,
  UI_PROMPT_AT_NEEDS_ANSWER = 115,
  UI_PROMPT_AT_ALERT = 116,
  UI_PROMPT_TITLE_BYTES = 16,
  UI_PROMPT_TEXT_BYTES = 46,
  UI_PROMPT_LABEL_BYTES = 16,
  UI_PROMPT_LABEL_CHARS = 8,
  UI_PROMPT_SHOWN_CHARS = 150,
  UI_PROMPT_KINDS = 6,
};

enum : uint32_t {
  UI_PROMPT_BUSY = 0,
  UI_PROMPT_SHOWN = 1,
  UI_PROMPT_CLOSED = 2,
  UI_PROMPT_LEFT = 3,
  UI_PROMPT_RIGHT = 4,
};

enum : uint32_t {
  UI_PROMPT_STATUS_CANCELLED = 0,
  UI_PROMPT_STATUS_SHOWN = 1,
  UI_PROMPT_STATUS_NONE = 2,
};

enum : uint32_t {
  UI_LOG_PROMPT_SHORT = 11801,  // a prompt request or update shorter than its size (id, size)
  UI_LOG_PROMPT_KIND = 11802,   // a prompt kind outside 0..5, answered 0 (kind, promptId)
};

// The text of item 141 (also rebuilt on 0x1C6B).
void ui_ProgModeText(QwWindow* dialog);
// The text ui_ProgModeText shows for a programming kind, an id kind and a
// number (kinds 8 and 11 excepted): at most 36 characters into out.
void ui_ProgModeTextFor(uint32_t kind, uint32_t idKind, uint8_t number, char* out, uint32_t size);

void ui_PromptRequest(QwWindow* focused, const TaskMessage* m);
void ui_PromptOpen(const uint8_t* request);
void ui_PromptInit(QwWindow* dialog);
void ui_PromptAnswer(uint8_t* request, uint32_t answer);
void ui_PromptStatus(const uint8_t* update, uint32_t status);
void ui_PromptAnswerNo(QwWindow* dialog);
void ui_PromptAnswerYes(QwWindow* dialog);
void ui_PromptRelease(QwWindow* dialog);
uint32_t ui_PromptUpdate(QwWindow* focused, const TaskMessage* m);
// Test hook: calls of ui_PromptInit.
uint32_t ui_PromptInitCount();
