// Fuzz target of the stored message lists' and the serial command
// functions' outside input on a running radio: received texts of any length
// and bytes as the text service hands them over, message list requests
// (0x1D67) of any length and fields from any node, and the parameter texts
// a serial host gives functions 10 and 12 and the option settings. Function
// 15 is left out: its accepted input restarts the radio on purpose. Every
// stop is a finding: no unit, node or host may stop the radio.
#include <cstring>
#include <iterator>

#include "calls/arbiter/message_lists.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/pers_post.h"
#include "pers/trunked/serial_functions.h"
#include "tests/doubles/pers/pers_post_tap.h"

namespace {

constexpr size_t kBytesMax = 255;

// One record's copy, run on the PERS task.
struct Record {
  uint8_t kind;
  uint8_t selector;
  uint16_t length;
  uint8_t bytes[kBytesMax + 1];
};

uint32_t g_views;
uint32_t g_replies;

void RunRecord(void* args) {
  const auto* r = static_cast<const Record*>(args);
  switch (r->kind % 3) {
    case 0: {
      auto* text = static_cast<char*>(sys_Malloc(uint32_t{r->length} + 1));
      std::memcpy(text, r->bytes, r->length);
      text[r->length] = '\0';
      call_StoreReceivedMessage(text, r->selector, 0, r->selector & 1, 0xFFFFFFFF, r->selector);
      fz::Reach("msglist: text handed over");
      break;
    }
    case 1: {
      alignas(8) uint8_t m[8 + kBytesMax] = {};
      *reinterpret_cast<TaskMessage*>(m) = {static_cast<uint16_t>(8 + r->length), MSGLIST_MSG_REQUEST, 0};
      std::memcpy(m + 8, r->bytes, r->length);
      msglist_OnMsg1D67(reinterpret_cast<TaskMessage*>(m));
      break;
    }
    default: {
      const auto* text = reinterpret_cast<const char*>(r->bytes);
      uint32_t result = 0;
      switch (r->selector % 4) {
        case 0:
          result = pers_ScpPhoneList(r->length, text);
          break;
        case 1:
          result = pers_ScpSelectTalkgroup(r->length, text);
          break;
        default:
          result = pers_ScpSetOptions(nullptr, r->selector % 4 == 2 ? 4 : 7, r->selector >> 4, text);
          break;
      }
      if (result == PERS_SCP_DONE) fz::Reach("scp: function done");
      break;
    }
  }
}

// Records: u8 kind (0 received text, 1 0x1D67 body from byte 8, 2 serial
// function), u8 selector, u8 length, the bytes.
void RunInputs(const uint8_t* data, size_t size) {
  g_views = 0;
  g_replies = 0;
  pers_SetPostTap([](const TaskMessage* m) {
    if (m->id == MSGLIST_MSG_VIEW) g_views++;
    if (m->id == MSGLIST_MSG_REPLY) g_replies++;
  });
  try {
    size_t at = 0;
    while (at + 3 <= size) {
      Record r{};
      r.kind = data[at];
      r.selector = data[at + 1];
      size_t length = data[at + 2];
      at += 3;
      if (length > size - at) length = size - at;
      r.length = static_cast<uint16_t>(length);
      std::memcpy(r.bytes, data + at, length);
      at += length;
      std::memcpy(sys_PostCall(TASK_PERS, RunRecord, sizeof r), &r, sizeof r);
      sys_PostCommit(TASK_PERS);
      tk::RunFor(20);
    }
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("stored_messages", "inputs", stop);
  }
  pers_SetPostTap(nullptr);
  if (g_views != 0) fz::Reach("msglist: view sent");
  if (g_replies != 0) fz::Reach("msglist: reply sent");
}

}  // namespace

int kr_FuzzStoredMessages(const uint8_t* data, size_t size) {
  fz::RunOnCopy("stored_messages", fz::kRadioRunning, RunInputs, data, size);
  return 0;
}
