// Test console: running handlers and writing replies on the PERS task.

#include "test_console/console_transport.h"

#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr const char* kStatusTexts[] = {"{C01}", "{C02}", "{C03}", "{C04}", "{C05}", "{C06}"};
static_assert(sizeof kStatusTexts / sizeof kStatusTexts[0] ==
              CCTM_STATUS_TEXT_LAST - CCTM_STATUS_TEXT_FIRST + 1);

ConsoleOutputSink g_sink;
void* g_sink_ctx;

// One output part under construction. Pieces that do not fit are cut; the
// largest part a value can make (128 bytes as hex) is far below the bound.
struct Part {
  char text[CCTM_PART_MAX];
  uint32_t length;
};
Part g_part;  // the PERS task's only; static so the task's stack stays small

void put(Part* p, const char* s, uint32_t n) {
  const uint32_t room = CCTM_PART_MAX - p->length;
  const uint32_t take = n < room ? n : room;
  memcpy(p->text + p->length, s, take);
  p->length += take;
}

void put_text(Part* p, const char* s) { put(p, s, static_cast<uint32_t>(strlen(s))); }

void put_signed(Part* p, int32_t v) {
  char buf[12];  // "-2147483648"
  const int n = snprintf(buf, sizeof buf, "%ld", static_cast<long>(v));
  put(p, buf, static_cast<uint32_t>(n));
}

void put_unsigned(Part* p, uint32_t v) {
  char buf[11];  // "4294967295"
  const int n = snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(v));
  put(p, buf, static_cast<uint32_t>(n));
}

void put_hex_byte(Part* p, uint8_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char buf[2] = {kHex[v >> 4], kHex[v & 0x0F]};
  put(p, buf, 2);
}

void put_blank(Part* p, uint32_t i) {
  if (i != 0) {
    put(p, " ", 1);
  }
}

uint32_t bounded(uint32_t count, uint32_t capacity) { return count < capacity ? count : capacity; }

// Formats the value from its own fields: the copy in the ring is a byte-wise
// copy, so a kind-8 value's token pointers lead to the freed original. Its
// tokens are found again by walking the text, where each ends in a terminator.
void put_value(Part* p, const CmdValue& v) {
  switch (v.kind) {
    case sidata_FLAVOUR_INT_32S:
      for (uint32_t i = 0; i < bounded(v.u.ints.count, CMD_INT_MAX_COUNT); i++) {
        put_blank(p, i);
        put_signed(p, v.u.ints.items[i]);
      }
      break;
    case sidata_FLAVOUR_INT_32U:
      for (uint32_t i = 0; i < bounded(v.u.uints.count, CMD_INT_MAX_COUNT); i++) {
        put_blank(p, i);
        put_unsigned(p, v.u.uints.items[i]);
      }
      break;
    case sidata_FLAVOUR_INT_8U:
      for (uint32_t i = 0; i < bounded(v.u.bytes.count, CMD_BYTE_MAX_COUNT); i++) {
        put_blank(p, i);
        put_hex_byte(p, v.u.bytes.bytes[i]);
      }
      break;
    case sidata_FLAVOUR_STRING:
      put(p, v.u.text, static_cast<uint32_t>(strnlen(v.u.text, CMD_TEXT_MAX)));
      break;
    case sidata_FLAVOUR_INT_16S_WITH_PREFIX:
      put_unsigned(p, v.u.prefixed.prefix);
      for (uint32_t i = 0; i < bounded(v.u.prefixed.count, CMD_INT_MAX_COUNT); i++) {
        put(p, " ", 1);
        put_signed(p, v.u.prefixed.items[i]);
      }
      break;
    case sidata_FLAVOUR_STRING_WITH_TWO_INT_16S:
      put_signed(p, v.u.pair.first);
      put(p, " ", 1);
      put_signed(p, v.u.pair.second);
      put(p, " ", 1);
      put(p, v.u.pair.text, static_cast<uint32_t>(strnlen(v.u.pair.text, CMD_PAIR_TEXT_MAX)));
      break;
    case sidata_FLAVOUR_COMMAND_LINE: {
      const uint32_t count = bounded(v.u.line.count, CMD_TOKEN_MAX_COUNT);
      uint32_t found = 0;
      for (uint32_t i = 0; i < CMD_TEXT_MAX && found < count; i++) {
        const bool starts = v.u.line.text[i] != '\0' && (i == 0 || v.u.line.text[i - 1] == '\0');
        if (starts) {
          const uint32_t n = static_cast<uint32_t>(strnlen(&v.u.line.text[i], CMD_TEXT_MAX - i));
          put_blank(p, found);
          put(p, &v.u.line.text[i], n);
          found++;
          i += n;
        }
      }
      break;
    }
    default:
      break;  // kinds 0, 1 and unknown kinds print nothing
  }
}

}  // namespace

void cctm_SetOutputSink(ConsoleOutputSink sink, void* ctx) {
  kern_SchedLock();
  g_sink = sink;
  g_sink_ctx = ctx;
  kern_SchedUnlock();
}

void cctm_CommandRun(ConsoleHandler handler, ConsoleCommand* command) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(command->id);
  handler(command, &m->body);
  cctm_ReplySend(m);
}

void cctm_ReplyReceive(TaskMessage* m) {
  if (m->size != sizeof(ConsoleReplyMessage)) {
    log_Error(CCTM_LOG_REPLY_SIZE, HAL_HERE(), m->size, sizeof(ConsoleReplyMessage));
    return;
  }
  const ConsoleReply& r = reinterpret_cast<const ConsoleReplyMessage*>(m)->body;

  Part* p = &g_part;
  p->length = 0;
  if (r.status == CCTM_STATUS_ANSWER) {
    put_value(p, r.value);
  } else if (r.status >= CCTM_STATUS_TEXT_FIRST && r.status <= CCTM_STATUS_TEXT_LAST) {
    put_text(p, kStatusTexts[r.status - CCTM_STATUS_TEXT_FIRST]);
  }
  if (r.final != 0) {
    put(p, "\r", 1);
    put_text(p, CCTM_PROMPT);
  }
  if (g_sink != nullptr) {
    g_sink(p->text, p->length, g_sink_ctx);
  }

  // The next part is made where the continuation was armed: its cursor and
  // whatever it reads belong to that task.
  if (r.final == 0 && r.continuation != nullptr) {
    auto* call = static_cast<ConsoleContinueCall*>(
        sys_PostCall(r.owner_context, cctm_ReplyContinue, sizeof(ConsoleContinueCall)));
    call->continuation = r.continuation;
    call->arg = r.continuation_arg;
    call->command_id = r.command_id;
    sys_PostCommit(r.owner_context);
  }
}

void cctm_ReplyContinue(void* call) {
  const auto* c = static_cast<const ConsoleContinueCall*>(call);
  if (c->continuation == nullptr) {
    SYS_FATAL(c->command_id, 0);
  }
  ConsoleReplyMessage* m = cctm_ReplyCreate(c->command_id);
  c->continuation(&m->body, c->arg);
  cctm_ReplySend(m);
}
