// Test console dispatch, reply delivery and reply texts.

#include "test_console/console_dispatch.h"

#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "test_console/console_transport.h"
#include "test_console/sidata_table.h"
#include "test_console/test_mode_table.h"

namespace {

constexpr uint32_t kValueTextMax = 497;  // a value text leaves room for CR and the prompt
constexpr char kNotImplemented[] = "Command Not Implemented; Parameters: ";

ConsoleReplyHook g_reply_hook;
ConsoleAdmissionHook g_admission;

void Put(ConsoleOutput* out, const char* s, uint32_t n) {
  const uint32_t room = CCTM_OUTPUT_MAX - out->length;
  const uint32_t take = n < room ? n : room;
  memcpy(out->text + out->length, s, take);
  out->length = static_cast<uint16_t>(out->length + take);
}
void PutChar(ConsoleOutput* out, char c) { Put(out, &c, 1); }

// Runs handler with a fresh reply (status 1 until it answers) and sends it.
// The handler gets a copy whose command-line tokens point into the copy.
void Serve(ConsoleHandler handler, const ConsoleCommand* command) {
  ConsoleCommand own = *command;
  cctm_CommandLineRebase(&own.params);
  ConsoleReplyMessage* m = cctm_ReplyCreate(own.id);
  m->body.status = CCTM_STATUS_PENDING;
  handler(&own, &m->body);
  // The handlers answer a value by leaving the status that cctm_ReplyCreate
  // gives a reply (0); one that set no status and returned answers so.
  if (m->body.status == CCTM_STATUS_PENDING) m->body.status = CCTM_STATUS_ANSWER;
  cctm_ReplySend(m);
}

void TestModeCall(void* arg) { cctm_TestModeDispatch(static_cast<const ConsoleCommand*>(arg)); }

void ParameterText(const ConsoleCommand* command, ConsoleReply* reply) {
  reply->status = CCTM_STATUS_ANSWER;
  char text[CMD_TEXT_MAX + 1];
  size_t length = strlen(kNotImplemented);
  memcpy(text, kNotImplemented, length);
  const uint32_t count = command->params.kind == sidata_FLAVOUR_INT_32S ? cctm_IntListCount(&command->params) : 0;
  if (count == 0) {
    memcpy(text + length, "<none>", 6);
    length += 6;
  }
  for (uint32_t i = 0; i < count && length < CMD_TEXT_MAX; i++) {
    const int64_t v = cctm_IntListGet(&command->params, i);
    char field[20];
    const int n = v < 0 ? snprintf(field, sizeof field, "-%ld ", static_cast<long>(-v))
                        : snprintf(field, sizeof field, "%ld ", static_cast<long>(v));
    const size_t take = n < 0 ? 0 : static_cast<size_t>(n) < CMD_TEXT_MAX - length ? static_cast<size_t>(n)
                                                                                    : CMD_TEXT_MAX - length;
    memcpy(text + length, field, take);
    length += take;
  }
  text[length] = '\0';
  cctm_TextSet(&reply->value, text);
}

void PutValue(ConsoleOutput* out, const ConsoleReply* reply) {
  const CmdValue* v = &reply->value;
  char field[24];
  switch (v->kind) {
    case sidata_FLAVOUR_NONE:
      break;
    case sidata_FLAVOUR_INT_32S:
      for (uint32_t i = 0; i < cctm_IntListCount(v); i++) {
        const int n = snprintf(field, sizeof field, " %ld\r", static_cast<long>(cctm_IntListGet(v, i)));
        Put(out, field, static_cast<uint32_t>(n));
      }
      break;
    case sidata_FLAVOUR_INT_32U:
      for (uint32_t i = 0; i < cctm_UIntListCount(v); i++) {
        const int n = snprintf(field, sizeof field, " %lu\r", static_cast<unsigned long>(cctm_UIntListGet(v, i)));
        Put(out, field, static_cast<uint32_t>(n));
      }
      break;
    case sidata_FLAVOUR_INT_8U: {
      static constexpr char kHex[] = "0123456789ABCDEF";
      for (uint32_t i = 0; i < cctm_ByteListCount(v); i++) {
        const uint8_t b = cctm_ByteListGet(v, i);
        PutChar(out, kHex[b >> 4]);
        PutChar(out, kHex[b & 0x0F]);
      }
      PutChar(out, '\r');
      break;
    }
    case sidata_FLAVOUR_STRING: {
      // LF, CR and CR LF each end a line with one CR.
      const size_t n = strnlen(v->u.text, CMD_TEXT_MAX);
      for (size_t i = 0; i < n; i++) {
        const char c = v->u.text[i];
        if (c != '\n') {
          PutChar(out, c);
        } else if (i == 0 || v->u.text[i - 1] != '\r') {
          PutChar(out, '\r');
        }
      }
      break;
    }
    default:
      SYS_FATAL(v->kind, reply->command_id);
  }
  if (out->length > kValueTextMax) SYS_FATAL(out->length, v->kind);
}

}  // namespace

/// Dispatch ///

void cctm_SidataDispatch(const ConsoleCommand* command) {
  if (g_admission != nullptr && !g_admission(command->id)) {
    ConsoleReplyMessage* m = cctm_ReplyCreate(command->id);
    m->body.status = CCTM_STATUS_REFUSED;
    cctm_ReplySend(m);
    return;
  }
  const ConsoleHandler handler = cctm_SidataHandler(command->id);
  if (handler != nullptr) {
    Serve(handler, command);
    return;
  }
  cctm_ForwardToCp(command);
}

void cctm_ForwardToCp(const ConsoleCommand* command) {
  auto* copy = static_cast<ConsoleCommand*>(sys_PostCall(TASK_CP, TestModeCall, sizeof(ConsoleCommand)));
  memcpy(static_cast<void*>(copy), command, sizeof(ConsoleCommand));
  sys_PostCommit(TASK_CP);
}

void cctm_TestModeDispatch(const ConsoleCommand* command) {
  const ConsoleHandler handler = cctm_TestModeHandler(command->id);
  Serve(handler != nullptr ? handler : cctm_ParameterPrintCp, command);
}

/// Delivery ///

void cctm_ReplyDeliver(TaskMessage* m) {
  if (m->size != sizeof(ConsoleReplyMessage)) {
    log_Error(CCTM_LOG_REPLY_SIZE, HAL_HERE(), m->size, sizeof(ConsoleReplyMessage));
    return;
  }
  ConsoleReply* r = &reinterpret_cast<ConsoleReplyMessage*>(m)->body;
  if (g_reply_hook != nullptr) {
    g_reply_hook(r);
    return;
  }
  uint16_t length = 0;
  char* text = nullptr;
  if (r->status != CCTM_STATUS_ANSWER) {
    if (r->status < CCTM_STATUS_TEXT_FIRST || r->status > CCTM_STATUS_TEXT_LAST) SYS_FATAL(r->status, r->command_id);
    cctm_StreamReplied(r->command_id);
    cctm_StatusText(r->status, &length, &text);
  } else {
    cctm_ReplyFormat(r, &length, &text);
  }
  cctm_ReplyWrite(text, length);
  cctm_PumpConsole();
}

void cctm_SetReplyHook(ConsoleReplyHook hook) { g_reply_hook = hook; }

void cctm_SetAdmissionHook(ConsoleAdmissionHook hook) {
  if (hook != nullptr && g_admission != nullptr && hook != g_admission) {
    log_Error(CCTM_LOG_ADMISSION_HOOK, HAL_HERE(), 0, 0);
  }
  g_admission = hook;
}

ConsoleAdmissionHook cctm_GetAdmissionHook() { return g_admission; }

/// Texts ///

void cctm_StatusText(uint32_t status, uint16_t* length, char** text) {
  static constexpr const char* kTexts[] = {"{C01}", "{C02}", "{C03}", "{C04}", "{C05}", "{C06}"};
  static_assert(sizeof kTexts / sizeof kTexts[0] == CCTM_STATUS_TEXT_LAST - CCTM_STATUS_TEXT_FIRST + 1);
  if (status != CCTM_STATUS_ANSWER && (status < CCTM_STATUS_TEXT_FIRST || status > CCTM_STATUS_TEXT_LAST)) {
    SYS_FATAL(status, 0);
  }
  ConsoleOutput* out = cctm_OutputBegin();
  cctm_LineSetAccepting();
  if (status != CCTM_STATUS_ANSWER) Put(out, kTexts[status - CCTM_STATUS_TEXT_FIRST], 5);
  Put(out, CCTM_PROMPT, CCTM_PROMPT_LENGTH);
  *length = out->length;
  *text = out->text;
}

void cctm_ReplyFormat(const ConsoleReply* reply, uint16_t* length, char** text) {
  ConsoleOutput* out = cctm_OutputBegin();
  PutValue(out, reply);
  if (reply->continuation != nullptr) {
    if (!cctm_ContinuationSave(reply, out)) out->length = 0;  // waits behind another stream
  } else {
    cctm_StreamReplied(reply->command_id);
    const bool ends_line = out->length > 0 && out->text[out->length - 1] == '\r';
    if (out->length > 0 ? !ends_line : reply->final != 0) PutChar(out, '\r');
    if (reply->final != 0) {
      PutChar(out, '-');
      cctm_LineSetAccepting();
    }
  }
  *length = out->length;
  *text = out->text;
}

void cctm_ParameterPrint(ConsoleCommand* command, ConsoleReply* reply) { ParameterText(command, reply); }
void cctm_ParameterPrintCp(ConsoleCommand* command, ConsoleReply* reply) { ParameterText(command, reply); }
