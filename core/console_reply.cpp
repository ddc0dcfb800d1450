// Console replies: building, sending and streaming answers in parts.

#include "core/console_reply.h"

#include "core/capacities.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

// The one listing cctm_PrintLines may have in progress.
ConsoleLinesCursor g_lines_cursor;

// Printed lines dropped since the last one that got through (any task
// prints: changed under the scheduler lock).
uint32_t g_dropped;

uint32_t TakeDropped() {
  KernSchedLockGuard lock;
  const uint32_t n = g_dropped;
  g_dropped = 0;
  return n;
}

void CountDropped(uint32_t n) {
  KernSchedLockGuard lock;
  g_dropped += n;
}

bool TrySend(ConsoleReplyMessage* m) {
  return sys_TrySendMessage(TASK_PERS, CCTM_MSG_REPLY, &m->head, SYS_CONSOLE_KEEP_FREE);
}

// Sends a printed line while the PERS ring keeps room for its other
// senders; a line that finds it full is dropped and counted. The next line
// that gets through is preceded by a line of its own with the count, so the
// reader sees where the output has a gap.
void SendLine(ConsoleReplyMessage* m) {
  const uint32_t dropped = TakeDropped();
  if (dropped != 0) {
    ConsoleReplyMessage* note = cctm_ReplyCreate(m->body.command_id);
    (void)cctm_TextFormat(&note->body.value, "[%lu console lines dropped]", static_cast<unsigned long>(dropped));
    note->body.final = 0;
    if (!TrySend(note)) {
      sys_Free(m);
      CountDropped(dropped + 1);
      return;
    }
  }
  if (!TrySend(m)) CountDropped(1);
}

}  // namespace

/// Replies ///

ConsoleReplyMessage* cctm_ReplyCreate(uint32_t command_id) {
  auto* m = static_cast<ConsoleReplyMessage*>(sys_Malloc(sizeof(ConsoleReplyMessage)));
  m->head.size = sizeof(ConsoleReplyMessage);
  m->head.id = CCTM_MSG_REPLY;
  m->head.kind = MSG_KIND_HEAP_BUILT;
  cctm_ReplyInit(&m->body, command_id);
  return m;
}

void cctm_ReplyInit(ConsoleReply* body, uint32_t command_id) {
  body->status = CCTM_STATUS_ANSWER;
  cctm_ValueInit(&body->value, sidata_FLAVOUR_NONE);
  body->final = 1;
  body->owner_context = SYS_CONTEXT_NONE;
  body->continuation = nullptr;
  body->continuation_arg = nullptr;
  body->command_id = command_id;
}

void cctm_ReplySetContinuation(ConsoleReply* body, ConsoleContinuation fn, void* arg) {
  body->final = 0;
  body->continuation = fn;
  body->continuation_arg = arg;
  body->owner_context = sys_CurrentContextId();
}

void cctm_ReplySend(ConsoleReplyMessage* message) { sys_SendMessage(TASK_PERS, CCTM_MSG_REPLY, &message->head); }

/// Printing ///

void cctm_PrintNumber(uint32_t command_id, int32_t number) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(command_id);
  // sys_Malloc stops the system rather than return null; kept for a heap that may fail.
  if (m == nullptr) {
    log_Error(CCTM_LOG_PRINT_NUMBER_ALLOC, HAL_CALLER(), command_id, 0);
    return;
  }
  cctm_ValueInit(&m->body.value, sidata_FLAVOUR_INT_32S);
  cctm_IntListAppend(&m->body.value, number);
  m->body.final = 0;
  SendLine(m);
}

void cctm_PrintText(uint32_t command_id, const char* text) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(command_id);
  if (m == nullptr) {
    log_Error(CCTM_LOG_PRINT_TEXT_ALLOC, HAL_CALLER(), command_id, 0);
    return;
  }
  cctm_TextSet(&m->body.value, text);
  m->body.final = 0;
  SendLine(m);
}

void cctm_PrintLines(uint32_t command_id, const char* const* lines, uint32_t count) {
  g_lines_cursor = {lines, 0, count};
  ConsoleReplyMessage* m = cctm_ReplyCreate(command_id);
  cctm_ContinueLines(&m->body, &g_lines_cursor);
  cctm_ReplySend(m);
}

/// Continuations ///

void cctm_ContinueLines(ConsoleReply* body, void* cursor) {
  auto* c = static_cast<ConsoleLinesCursor*>(cursor);
  // An empty listing (or a cursor already at its end) leaves the reply as it
  // came, so the output is the prompt alone rather than a read past the array.
  if (c->next >= c->count) {
    return;
  }
  cctm_TextSet(&body->value, c->lines[c->next]);
  c->next++;
  (void)cctm_TextAppendChar(&body->value, '\r');  // a 340-character line goes without its CR
  if (c->next < c->count) {
    cctm_ReplySetContinuation(body, cctm_ContinueLines, c);
  }
}

void cctm_ContinueLongText(ConsoleReply* body, void* cursor) {
  auto* c = static_cast<ConsoleLongTextCursor*>(cursor);
  const uint32_t pc = HAL_CALLER();
  if (c->position > c->length) {
    sys_Fatal(c->position, c->length, pc);
  }
  uint16_t copied = 0;
  if (cctm_TextTrySet(&body->value, c->text + c->position, &copied) != 0) {
    if (c->release != 0) {
      sys_Free(const_cast<char*>(c->text));
    }
    c->text = nullptr;
    return;
  }
  c->position += copied;
  if (c->position > c->length) {
    sys_Fatal(c->position, c->length, pc);
  }
  cctm_ReplySetContinuation(body, cctm_ContinueLongText, c);
}
