// Test console transport: port attach, receiving, line assembly, writing and
// the output pump.

#include "test_console/console_transport.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/power_down.h"
#include "core/reboot.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "test_console/console_dispatch.h"
#include "test_console/test_channel_commands.h"
#include "test_console/console_transport_test_hooks.h"

namespace {

constexpr ConsoleRecord kFresh = {nullptr, CCTM_PORT_NONE, CCTM_LINE_NOT_SET_UP, 0, {}, {}, {}, 0};
ConsoleRecord g_console = kFresh;

// A continuation of another command that arrived while a stream ran: it
// follows that stream, the text of its first part first.
struct Waiting {
  ConsoleContinuationRecord record;
  ConsoleOutput text;
};
Waiting g_queue[CCTM_CONTINUATION_QUEUE];
uint32_t g_queue_first;
uint32_t g_queue_count;
// The command whose parts the pump is pacing; its stream runs from the
// reply that first carries a continuation to its reply without one.
bool g_streaming;
uint32_t g_stream_id;

uint32_t g_dropped;  // bytes cut by cctm_ConsoleWrite
IoDevice* g_port_for_test;  // what cctm_ConsolePortGet answers instead, in tests
ConsoleOutputSink g_sink;
void* g_sink_ctx;

bool PortHeld(uint32_t port) { return port < IO_PORT_COUNT && io_PortIsOwnedBy(IO_PORT_OWNER_CONSOLE, static_cast<uint8_t>(port)); }

void RxReadyCall(void* arg) { cctm_RxReady(*static_cast<const uint32_t*>(arg)); }
void TxSpaceReadyCall(void* arg) { cctm_TxSpaceReady(*static_cast<const uint32_t*>(arg)); }
void PumpWhenIdle(void* arg) { cctm_OutputPump(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg))); }
void ContinuationCall(void* arg) { cctm_ContinuationRun(static_cast<const ConsoleContinuationRecord*>(arg)); }

void PostWord(DeferredFn fn, uint32_t port) {
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_PERS, fn, sizeof(uint32_t)));
  *a = port;
  sys_PostCommit(TASK_PERS);
}

void RenewRx() {
  if (g_console.device != nullptr) io_DevNotifyOnRx(g_console.device, 1, 0, cctm_RxReadyNotify);
}

void WriteStatus(uint32_t status) {
  uint16_t length = 0;
  char* text = nullptr;
  cctm_StatusText(status, &length, &text);
  cctm_ReplyWrite(text, length);
}

// The first waiting continuation becomes the stream once the last one ended.
void ReleaseWaiting() {
  if (g_streaming || g_queue_count == 0) return;
  const Waiting& w = g_queue[g_queue_first];
  g_queue_first = (g_queue_first + 1) % CCTM_CONTINUATION_QUEUE;
  g_queue_count--;
  cctm_ReplyWrite(w.text.text, w.text.length);
  g_console.pending = w.record;
  g_streaming = true;
  g_stream_id = w.record.command_id;
}

uint32_t AttachOp(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) { return cctm_ConsoleAttach(device); }
// The console follows the port it was given last: closing an earlier one
// leaves it attached.
void DetachOp(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  if (device == nullptr || device == g_console.device) cctm_ConsoleDetach();
}

}  // namespace

const PortOwnerOps cctm_PortOps = {AttachOp, DetachOp};

/// Port ///

uint32_t cctm_ConsoleAttach(IoDevice* port) {
  g_console.line_length = 0;
  g_console.output.length = 0;
  g_console.line_state = CCTM_LINE_ACCEPTING;
  const uint32_t number = io_DevGetPortNumber(port);
  if (number >= IO_PORT_COUNT) SYS_FATAL(number, IO_PORT_NONE);
  io_PortCheckIndex(static_cast<uint8_t>(number));
  g_console.device = port;
  g_console.port = number;
  // The port manager cancelled the notifications of the old owner, the
  // transmit-space one included: a wait left from an earlier attach would
  // keep the console deaf.
  g_console.tx_wait = 0;
  cctm_ConsoleWrite(CCTM_PROMPT, CCTM_PROMPT_LENGTH);
  cctm_SetReplyHook(nullptr);
  io_DevNotifyOnRx(port, 1, 0, cctm_RxReadyNotify);
  sys_SetNextBootLetter(number == 1 ? 'B' : number == 2 ? 'C' : 'A');
  return 0;
}

void cctm_ConsoleDetach() {
  g_console.device = nullptr;
  g_console.port = CCTM_PORT_NONE;
}

IoDevice* cctm_ConsolePortGet() { return g_port_for_test != nullptr ? g_port_for_test : g_console.device; }

void cctm_ConsoleWrite(const char* text, uint16_t length) {
  if (g_console.device == nullptr || !PortHeld(g_console.port) || length == 0) return;
  const uint16_t space = io_DevGetTxSpace(g_console.device);
  const uint16_t written = io_DevWrite(g_console.device, text, length < space ? length : space);
  if (written < length) {
    g_dropped += length - written;
    log_Error(CCTM_LOG_WRITE_CUT, HAL_HERE(), length, length - written);
  }
}

/// Receiving ///

void cctm_RxReadyNotify(uint32_t port) { PostWord(RxReadyCall, port); }

void cctm_RxReady(uint32_t port) {
  if (g_console.tx_wait != 0) return;  // the pump renews the notification
  if (!PortHeld(port)) return;
  if (g_console.device == nullptr || io_PortGetDevice(static_cast<uint8_t>(port)) != g_console.device) return;
  cctm_ConsoleReceive();
}

void cctm_ConsoleReceive() {
  if (g_console.device == nullptr) return;
  char chunk[CCTM_RX_CHUNK];
  const uint16_t n = io_DevRead(g_console.device, chunk, CCTM_RX_CHUNK);
  for (uint16_t i = 0; i < n; i++) {
    if (chunk[i] != CCTM_CARET) continue;
    if (io_PortFindByOwner(IO_PORT_OWNER_CONSOLE).first == 1) sys_SetNextBootLetter('B');
    path_PostPowerEventOnce();
  }
  if (n != 0) {
    ConsoleCommand command;
    uint32_t status = 0;
    switch (cctm_LineAssemble(n, chunk, &command, &status)) {
      case CCTM_ASSEMBLE_COMMAND:
        cctm_SidataDispatch(&command);
        break;
      case CCTM_ASSEMBLE_NOT_COMMAND:
        WriteStatus(CCTM_PARSE_NOT_COMMAND);
        break;
      case CCTM_ASSEMBLE_STATUS:
        WriteStatus(status);
        break;
      default:
        break;
    }
  }
  if (g_console.tx_wait == 0) RenewRx();
}

uint32_t cctm_LineAssemble(uint16_t count, const char* bytes, ConsoleCommand* command, uint32_t* status) {
  command->id = 0;
  command->params.kind = sidata_FLAVOUR_INVALID;
  *status = 0;
  ConsoleRecord& c = g_console;
  switch (c.line_state) {
    case CCTM_LINE_ACCEPTING: {
      uint16_t i = 0;
      for (; i < count && bytes[i] != CCTM_CR; i++) {
        if (c.line_length >= CCTM_LINE_MAX) {
          // The rest of this chunk, a CR in it included, is discarded.
          c.line_length = 0;
          c.line_state = CCTM_LINE_OVERFLOW;
          return CCTM_ASSEMBLE_NOTHING;
        }
        if (bytes[i] == CCTM_BACKSPACE) {
          if (c.line_length > 0) c.line_length--;
        } else {
          c.line[c.line_length++] = bytes[i];
        }
      }
      if (i == count) return CCTM_ASSEMBLE_NOTHING;
      if (c.line_length == 0) return CCTM_ASSEMBLE_STATUS;  // the prompt alone
      c.line[c.line_length] = '\0';
      const uint32_t parsed = cctm_CommandParse(c.line, command);
      c.line_length = 0;
      c.line_state = CCTM_LINE_BUSY;
      if (parsed == CCTM_PARSE_OK) return CCTM_ASSEMBLE_COMMAND;
      *status = parsed;
      return parsed == CCTM_PARSE_NOT_COMMAND ? CCTM_ASSEMBLE_NOT_COMMAND : CCTM_ASSEMBLE_STATUS;
    }
    case CCTM_LINE_BUSY:
      return CCTM_ASSEMBLE_NOTHING;
    case CCTM_LINE_OVERFLOW:
      if (memchr(bytes, CCTM_CR, count) == nullptr) return CCTM_ASSEMBLE_NOTHING;
      c.line_state = CCTM_LINE_BUSY;
      *status = 4;
      return CCTM_ASSEMBLE_STATUS;
    default:
      SYS_FATAL(c.line_state, 0);
  }
}

/// Output ///

void cctm_OutputPump(uint32_t port) {
  if (!PortHeld(port)) return;
  if (port != g_console.port || g_console.device == nullptr) SYS_FATAL(port, g_console.port);
  if (io_DevGetTxSpace(g_console.device) < CCTM_TX_THRESHOLD) {
    g_console.tx_wait = 1;
    io_DevNotifyOnTxSpace(g_console.device, CCTM_TX_THRESHOLD, cctm_TxSpaceNotify);
    return;
  }
  if (g_console.pending.fn == nullptr) ReleaseWaiting();
  if (g_console.pending.fn != nullptr) {
    const ConsoleContinuationRecord r = g_console.pending;
    g_console.pending.fn = nullptr;
    auto* a = static_cast<ConsoleContinuationRecord*>(sys_PostCall(r.task, ContinuationCall, sizeof r));
    *a = r;
    sys_PostCommit(r.task);
    return;
  }
  if (g_console.tx_wait != 0) {
    g_console.tx_wait = 0;
    RenewRx();
  }
}

void cctm_TxSpaceNotify(uint32_t port) { PostWord(TxSpaceReadyCall, port); }

void cctm_TxSpaceReady(uint32_t port) {
  sys_RunWhenIdle(PumpWhenIdle, reinterpret_cast<void*>(static_cast<uintptr_t>(port)));
}

void cctm_ContinuationRun(const ConsoleContinuationRecord* record) {
  if (record->fn == nullptr) SYS_FATAL(record->command_id, 0);
  ConsoleReplyMessage* m = cctm_ReplyCreate(record->command_id);
  record->fn(&m->body, record->arg);
  cctm_ReplySend(m);
}

/// For the reply texts ///

ConsoleOutput* cctm_OutputBegin() {
  g_console.output.length = 0;
  return &g_console.output;
}

void cctm_LineSetAccepting() { g_console.line_state = CCTM_LINE_ACCEPTING; }

bool cctm_ContinuationSave(const ConsoleReply* reply, const ConsoleOutput* out) {
  const ConsoleContinuationRecord r = {reply->owner_context, reply->continuation, reply->continuation_arg,
                                       reply->command_id};
  if (!g_streaming) {
    g_console.pending = r;
    g_streaming = true;
    g_stream_id = r.command_id;
    return true;
  }
  if (r.command_id == g_stream_id) {
    if (g_console.pending.fn != nullptr) SYS_FATAL(r.command_id, g_console.pending.command_id);
    g_console.pending = r;
    return true;
  }
  if (g_queue_count == CCTM_CONTINUATION_QUEUE) {
    log_Error(CCTM_LOG_QUEUE_FULL, HAL_HERE(), r.command_id, CCTM_CONTINUATION_QUEUE);
    return true;  // this part is written; its further parts are dropped
  }
  Waiting& w = g_queue[(g_queue_first + g_queue_count) % CCTM_CONTINUATION_QUEUE];
  w.record = r;
  w.text = *out;
  g_queue_count++;
  return false;
}

void cctm_StreamReplied(uint32_t command_id) {
  if (g_streaming && command_id == g_stream_id && g_console.pending.fn == nullptr) g_streaming = false;
}

void cctm_ReplyWrite(const char* text, uint16_t length) {
  if (length == 0) return;
  if (g_sink != nullptr) g_sink(text, length, g_sink_ctx);
  cctm_ConsoleWrite(text, length);
}

void cctm_PumpConsole() { cctm_OutputPump(g_console.port); }

void cctm_CommandRun(ConsoleHandler handler, ConsoleCommand* command) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(command->id);
  handler(command, &m->body);
  cctm_ReplySend(m);
}

/// Test support ///

const ConsoleRecord* cctm_ConsoleRecordForTest() { return &g_console; }
uint32_t cctm_ConsoleDroppedForTest() { return g_dropped; }
uint32_t cctm_ContinuationQueuedForTest() { return g_queue_count; }
void cctm_ConsolePortTestSet(IoDevice* port) { g_port_for_test = port; }

void cctm_ConsoleTestReset() {
  g_console = kFresh;
  g_queue_first = 0;
  g_queue_count = 0;
  g_streaming = false;
  g_stream_id = 0;
  g_dropped = 0;
  g_port_for_test = nullptr;
  g_sink = nullptr;
  g_sink_ctx = nullptr;
  cctm_SetReplyHook(nullptr);
  cctm_SetAdmissionHook(nullptr);
}

void cctm_SetOutputSink(ConsoleOutputSink sink, void* ctx) {
  KernSchedLockGuard lock;
  g_sink = sink;
  g_sink_ctx = ctx;
}
