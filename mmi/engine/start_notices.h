// Three start/end notices, each raised by a start code and ended by an end
// code of the user notices, in this order:
//   start  end  indication  text
//   10     11   191         839
//   7      8    189         676
//   13     14   190         840
// Each entry is active from its start to its end; of the active ones only
// the first keeps its shown mark, so one notice text is on screen at a time.
// A start without the flag raises the indication and opens a timed dialog
// (item 147, label 4, 2100 ms, the entry's text) whose handler is
// mmi_NoticeDialogEvent.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

constexpr uint32_t MMI_START_NOTICES = 3;
constexpr uint32_t MMI_NOTICE_DIALOG_ITEM = 147;
constexpr uint32_t MMI_NOTICE_DIALOG_LABEL = 4;
constexpr uint32_t MMI_NOTICE_DIALOG_MS = 2100;

void mmi_NoticeCode(uint32_t code, uint32_t flag);
uint32_t mmi_NoticeDialogEvent(QwWindow* dialog, uint32_t event, uint8_t* out);
// The first active entry's text when it is shown (its indication in out),
// else 0 (and 0).
uint32_t mmi_NoticeShownText(uint32_t* out);
// The first active entry's text when it is not shown, else 0.
uint32_t mmi_NoticePendingText();
void mmi_NoticeReset();

struct StartNoticeState {
  uint8_t active;
  uint8_t shown;
};
StartNoticeState mmi_StartNoticeGet(uint32_t entry);
void mmi_StartNoticesTestReset();
