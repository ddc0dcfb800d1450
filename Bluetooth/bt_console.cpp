// Bluetooth console application; see bt_console.h.
#include "Bluetooth/bt_console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Bluetooth/port/bt_gap.h"
#include "Bluetooth/port/bt_power.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/identity.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "core/text.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kStatusBad = 3;
constexpr uint32_t kStatusHelp = 2;
constexpr uint32_t kPinChars = 16;
constexpr uint32_t kModeConsole = 0;
constexpr uint32_t kModeRemote = 1;

enum : uint32_t { kAvailable, kStart, kStop, kDiscoverable, kScan, kStopScan, kPair, kUnpair, kUnpairAll, kConnect,
                  kDisconnect, kList, kNotify, kPincode, kBdaddr, kSppTx, kSppRx, kDiscover };

constexpr const char* kKeywords[BT_CONSOLE_COMMANDS + 1] = {
    "available", "start",   "stop",       "discoverable", "scan",   "stop_scan", "pair",
    "unpair",    "unpair_all", "connect", "disconnect",   "list",   "notify",    "pincode",
    "bdaddr",    "spptx",   "spprx",      "discover",     nullptr};

constexpr char kHelp[] =
    "BT commands:\ravailable\rstart\rstop\rdiscoverable\rscan\rstop_scan\rpair <device_index>\r"
    "unpair <device_index>\runpair_all\r"
    "connect <device_index> <profile (opt) 1 - HSP, 2 - SPP, 3 - HFP. default 1>\r"
    "disconnect <device_index> <profile (opt) 1 - HSP, 2 - SPP, 3 - HFP. default  1>\rlist\r"
    "notify <register=1/unregister=0>\rpincode <pincode_string>\rbdaddr\rspptx  <device_index> <data>\r"
    "spprx <register=1/unregister=0> <device_index>\rdiscover <device_index>";
static_assert(sizeof kHelp - 1 == BT_CONSOLE_HELP_LENGTH);

struct Paired {
  uint8_t valid;
  BtDeviceSummary device;
  uint8_t connected;
};

struct State {
  uint32_t mode;
  BtConsoleOutputFn output;
  uint8_t activated;
  uint8_t last;
  Paired paired[BT_PAIRED_MAX];
  uint8_t paired_count;
  BtDeviceSummary found[BT_CONSOLE_FOUND_MAX];
  uint8_t found_count;
  uint8_t pin_requested;
};
State g;
ConsoleLongTextCursor g_help;

bool Remote() {
  KernSchedLockGuard lock;
  return g.mode == kModeRemote;
}

// A formatted text of at most 340 characters.
__attribute__((format(printf, 2, 3))) void Format(char (&out)[BT_CONSOLE_TEXT], const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, sizeof out, format, args);
  va_end(args);
}

// The reply's text: in console form through "%s\n" unless plain, in remote
// form the code text.
void Answer(ConsoleReply* reply, const char* console, const char* remote, bool plain = false) {
  char text[BT_CONSOLE_TEXT];
  if (Remote()) {
    Format(text, "%s", remote);
  } else if (plain) {
    Format(text, "%s", console);
  } else {
    Format(text, "%s\n", console);
  }
  uint16_t copied = 0;
  (void)cctm_TextTrySet(&reply->value, text, &copied);
}

void Code(char (&out)[BT_CONSOLE_TEXT], uint32_t a, uint32_t b, uint32_t c) {
  Format(out, "%02x%02x%02x", static_cast<unsigned>(a), static_cast<unsigned>(b), static_cast<unsigned>(c));
}

void Help(ConsoleReply* reply) {
  reply->final = 1;
  if (Remote()) {
    char text[BT_CONSOLE_TEXT];
    uint8_t last = 0;
    {
      KernSchedLockGuard lock;
      last = g.last;
    }
    Format(text, "%02xFF%02x,%02x", static_cast<unsigned>(last), 2u, 667u);
    reply->status = kStatusHelp;
    uint16_t copied = 0;
    (void)cctm_TextTrySet(&reply->value, text, &copied);
    return;
  }
  g_help = {kHelp, 0, BT_CONSOLE_HELP_LENGTH, 0};
  cctm_ContinueLongText(reply, &g_help);
}

void Refuse(ConsoleReply* reply, uint32_t index, const char* console) {
  reply->status = kStatusBad;
  reply->final = 1;
  char code[BT_CONSOLE_TEXT];
  Format(code, "%02x00%02x", static_cast<unsigned>(index), 1u);
  Answer(reply, console, code);
}

bool Decimal(const char* text, uint32_t* out) {
  if (text == nullptr || text[0] == '\0' || std::strlen(text) > 9) return false;
  uint32_t v = 0;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint32_t>(*p - '0');
  }
  *out = v;
  return true;
}

// The address of a valid paired entry named by text.
bool PairedAddress(const char* text, uint32_t* index, uint64_t* address) {
  if (!Decimal(text, index) || *index >= BT_PAIRED_MAX) return false;
  KernSchedLockGuard lock;
  if (g.paired[*index].valid == 0) return false;
  *address = g.paired[*index].device.address;
  return true;
}

// The paired index of an address; -1 when it is not in the table.
int32_t PeerIndex(uint64_t address) {
  KernSchedLockGuard lock;
  for (uint32_t i = 0; i < BT_PAIRED_MAX; i++) {
    if (g.paired[i].valid != 0 && g.paired[i].device.address == address) return static_cast<int32_t>(i);
  }
  return -1;
}

void SetConnected(uint64_t address, uint8_t on) {
  KernSchedLockGuard lock;
  for (Paired& p : g.paired) {
    if (p.valid != 0 && p.device.address == address) p.connected = on;
  }
}

// A report in both forms: console text (through "%s\n" unless plain) or
// the remote code.
void Report(const char* console, const char* remote, bool plain = false) {
  char text[BT_CONSOLE_TEXT];
  if (Remote()) {
    bt_ConsoleReport(remote, 0);
    return;
  }
  if (plain) {
    Format(text, "%s", console);
  } else {
    Format(text, "%s\n", console);
  }
  bt_ConsoleReport(text, 0);
}

void ReportCode(const char* console, uint32_t a, uint32_t b, uint32_t c) {
  char code[BT_CONSOLE_TEXT];
  Code(code, a, b, c);
  Report(console, code);
}

void List(ConsoleReply* reply) {
  State copy;
  {
    KernSchedLockGuard lock;
    copy = g;
  }
  const bool remote = copy.mode == kModeRemote;
  bool any = false;
  for (uint32_t k = 0; k < BT_PAIRED_MAX; k++) {
    const Paired& p = copy.paired[k];
    if (p.valid == 0) continue;
    any = true;
    char line[BT_CONSOLE_TEXT];
    if (remote) {
      Format(line, p.connected != 0 ? "%02x0000,%02u,%s" : "%02x0001,%02u,%s", static_cast<unsigned>(kList),
             static_cast<unsigned>(k), p.device.name);
    } else {
      Format(line, p.connected != 0 ? "%d : %s  Connected" : "%d : %s  Disconnected", static_cast<int>(k),
             p.device.name);
    }
    bt_ConsolePrint(line);
  }
  if (!any) {
    char code[BT_CONSOLE_TEXT];
    Format(code, "%02x00%02x", static_cast<unsigned>(kList), 1u);
    Answer(reply, "BLUETOOTH: No paired devices.", code);
  }
  reply->final = 1;
}

void Bdaddr(ConsoleReply* reply) {
  uint8_t a[6] = {};
  char code[BT_CONSOLE_TEXT];
  if (!sys_BtAddressGet(a)) {
    Format(code, "%02x00%02x", static_cast<unsigned>(kBdaddr), 1u);
    Answer(reply, "\nFAILED TO RETRIEVE BLUETOOTH DEVICE ADDRESS", code);
  } else {
    char address[18];
    std::snprintf(address, sizeof address, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    char console[BT_CONSOLE_TEXT];
    Format(console, "\nLOCAL BLUETOOTH DEVICE ADDRESS: %s", address);
    Format(code, "%02x0000,%s", static_cast<unsigned>(kBdaddr), address);
    Answer(reply, console, code, true);
  }
  reply->final = 1;
}

void Connect(const BtConsoleCommand* c, ConsoleReply* reply, bool connect) {
  uint32_t i = 0;
  uint64_t address = 0;
  if (c->count < 1 || !PairedAddress(c->arg1, &i, &address)) return Help(reply);
  uint32_t profile = 1;
  if (c->count >= 2 && (!Decimal(c->arg2, &profile) || profile < 1 || profile > 3)) {
    if (!connect) return Help(reply);
    reply->status = kStatusBad;
    reply->final = 1;
    return;
  }
  if (connect) {
    bt_ApiSessionConnect(address, profile, bt_ConsoleOnRxData, bt_ConsoleOnLinkLost, bt_ConsoleOnConnect);
  } else {
    bt_ApiDisconnect(address, bt_ConsoleOnDisconnect);
  }
}

void Notify(const BtConsoleCommand* c, ConsoleReply* reply) {
  if (c->count != 1) return Refuse(reply, kNotify, "Invalid Number of Arguments");
  char code[BT_CONSOLE_TEXT];
  Format(code, "%02x00%02x", static_cast<unsigned>(kNotify), 0u);
  reply->final = 1;
  if (std::strcmp(c->arg1, "1") == 0) {
    bt_ApiPairedListNotifySet(bt_ConsoleOnPairedList);
    return Answer(reply, "Notify Events Registered", code);
  }
  if (std::strcmp(c->arg1, "0") == 0) {
    bt_ApiPairedListNotifyClear();
    return Answer(reply, "Notify Events Unregistered", code);
  }
  Refuse(reply, kNotify, "Invalid Flag Value");
}

void Pincode(const BtConsoleCommand* c, ConsoleReply* reply) {
  if (c->count != 1) return Refuse(reply, kPincode, "Invalid Number of Arguments");
  uint8_t pin[BT_PIN_REPLY_SIZE] = {};
  const size_t n = strnlen(c->arg1, kPinChars);
  std::memcpy(pin + 1, c->arg1, n);
  bt_ApiPinReply(pin);
  KernSchedLockGuard lock;
  reply->final = g.pin_requested != 0 ? 0 : 1;
  g.pin_requested = 0;
}

void SppTx(const BtConsoleCommand* c, ConsoleReply* reply) {
  if (c->count != 2) return Refuse(reply, kSppTx, "Invalid Number of Arguments");
  uint32_t i = 0;
  uint64_t address = 0;
  if (!PairedAddress(c->arg1, &i, &address)) return Help(reply);
  const auto length = static_cast<uint32_t>(std::strlen(c->arg2));
  auto* data = static_cast<uint8_t*>(sys_Malloc(length + 1));
  std::memcpy(data, c->arg2, length);
  bt_ApiSend(address, data, length, bt_ConsoleOnTxDone);
  char code[BT_CONSOLE_TEXT];
  Format(code, "%02x00%02x", static_cast<unsigned>(kSppTx), 0u);
  Answer(reply, "SPP TX Command", code);
}

void SppRx(const BtConsoleCommand* c, ConsoleReply* reply) {
  if (c->count < 1) return Refuse(reply, kSppRx, "Invalid Number of Arguments");
  uint32_t i = 0;
  uint64_t address = 0;
  const bool on = std::strcmp(c->arg1, "1") == 0 && c->count >= 2 && PairedAddress(c->arg2, &i, &address);
  const bool off = std::strcmp(c->arg1, "0") == 0;
  if (!on && !off) return Refuse(reply, kSppRx, "Invalid Flag Value");
  char code[BT_CONSOLE_TEXT];
  Code(code, kSppRx, 0, on ? 1 : 0);
  reply->final = 1;
  Answer(reply, on ? "SPP RX Registered" : "SPP RX Unegistered", code);
}

void Discover(const BtConsoleCommand* c, ConsoleReply* reply) {
  if (c->count != 1) return Refuse(reply, kDiscover, "Invalid Number of Arguments");
  uint32_t i = 0;
  uint64_t address = 0;
  if (!PairedAddress(c->arg1, &i, &address)) return Help(reply);
  bt_ApiServiceSearch(address, bt_ConsoleOnServices);
  char console[BT_CONSOLE_TEXT];
  char code[BT_CONSOLE_TEXT];
  Format(console, "Discover Device %d", static_cast<int>(i));
  Code(code, kDiscover, 0, i);
  reply->final = 1;
  Answer(reply, console, code);
}

void CopyArg(char (&dst)[BT_CONSOLE_ARG], const char* src) {
  dst[0] = '\0';
  if (src != nullptr) (void)sys_StrCopyBounded(dst, src, BT_CONSOLE_ARG_COPY);
}

struct RemoteReport {
  BtConsoleOutput output;
};

void DeliverRemote(void* args) {
  auto* r = sys_ValueOf<RemoteReport*>(args);
  BtConsoleOutputFn fn = nullptr;
  {
    KernSchedLockGuard lock;
    if (g.mode == kModeRemote) fn = g.output;
  }
  if (fn != nullptr) fn(&r->output);
  sys_Free(r);
}

void Output(uint32_t status, uint8_t final, const char* text) {
  BtConsoleOutputFn fn = nullptr;
  {
    KernSchedLockGuard lock;
    fn = g.output;
  }
  if (fn == nullptr) return;
  BtConsoleOutput o{};
  o.status = status;
  o.final = final;
  (void)sys_StrCopyBounded(o.text, text, BT_CONSOLE_TEXT - 1);
  fn(&o);
}

}  // namespace

void cctm_Cmd553(ConsoleCommand* c, ConsoleReply* reply) {
  if (!cctm_HandlerEntry(c, reply, BT_CONSOLE_ID, BT_LOG_CONSOLE_ENTRY)) return;
  {
    KernSchedLockGuard lock;
    g.mode = kModeConsole;
    g.output = nullptr;
  }
  reply->status = 0;
  reply->final = 0;
  cctm_TextSet(&reply->value, "");
  const bool line = cctm_ValueKind(&c->params) == sidata_FLAVOUR_COMMAND_LINE;
  const uint32_t tokens = line ? cctm_TokenCount(&c->params) : 0;
  if (tokens == 0) return Help(reply);
  BtConsoleCommand command{};
  command.index = static_cast<uint32_t>(cctm_TokenMatch(&c->params, kKeywords));
  if (tokens >= 2) {
    CopyArg(command.arg1, cctm_TokenGet(&c->params, 1));
    command.count = 1;
  }
  if (tokens == 3) {
    CopyArg(command.arg2, cctm_TokenGet(&c->params, 2));
    command.count = 2;
  }
  bt_ConsoleExecute(&command, reply);
}

void bt_ConsoleRemoteRequest(const BtRemoteRequest* request) {
  sys_PostValue(TASK_BLUETOOTH_MAIN, [](void* args) {
    const BtRemoteRequest r = sys_ValueOf<BtRemoteRequest>(args);
    bt_ConsoleRemoteRun(&r);
  }, *request);
}

void bt_ConsoleRemoteRun(const BtRemoteRequest* request) {
  if (request->output == nullptr) SYS_FATAL(request->index, 0);
  {
    KernSchedLockGuard lock;
    g.mode = kModeRemote;
    g.output = request->output;
  }
  char text[BT_CONSOLE_TEXT];
  const bool empty1 = request->count >= 1 && strnlen(request->arg1, BT_CONSOLE_ARG_COPY) == 0;
  const bool empty2 = request->count >= 2 && strnlen(request->arg2, BT_CONSOLE_ARG_COPY) == 0;
  if (empty1 || empty2) {
    // An announced argument that is empty never reaches the executor.
    log_Error(BT_LOG_CONSOLE_EMPTY_ARG, HAL_HERE(), request->index, request->count);
    Code(text, request->index & 0xFF, kStatusBad, 1);
    return Output(kStatusBad, 1, text);
  }
  BtConsoleCommand command{};
  command.index = request->index;
  char bounded[BT_CONSOLE_ARG_COPY + 1];
  if (request->count >= 1) {
    std::memcpy(bounded, request->arg1, BT_CONSOLE_ARG_COPY);
    bounded[BT_CONSOLE_ARG_COPY] = '\0';
    CopyArg(command.arg1, bounded);
    command.count = 1;
  }
  if (request->count > 1) {
    std::memcpy(bounded, request->arg2, BT_CONSOLE_ARG_COPY);
    bounded[BT_CONSOLE_ARG_COPY] = '\0';
    CopyArg(command.arg2, bounded);
    command.count = 2;
  }
  static ConsoleReply reply;
  cctm_ReplyInit(&reply, BT_CONSOLE_ID);
  cctm_TextSet(&reply.value, "");
  bt_ConsoleExecute(&command, &reply);
  const char* answer = cctm_TextGet(&reply.value);
  if (answer[0] != '\0') return Output(reply.status, reply.final, answer);
  Code(text, request->index & 0xFF, reply.status, reply.final);
  Output(reply.status, reply.final, text);
}

void bt_ConsoleExecute(const BtConsoleCommand* c, ConsoleReply* reply) {
  reply->status = 0;
  reply->final = 0;
  bool activated = false;
  {
    KernSchedLockGuard lock;
    g.last = static_cast<uint8_t>(c->index & 0xFF);
    activated = g.activated != 0;
  }
  if (c->index > kStart && !activated) {
    reply->status = kStatusBad;
    return;
  }
  char code[BT_CONSOLE_TEXT];
  switch (c->index) {
    case kAvailable: {
      char text[BT_CONSOLE_TEXT];
      if (c->count == 0) {
        Format(text, "BLUETOOTH AVAILABLE");
      } else {
        Format(text, "BLUETOOTH AVAILABLE: %s", bt_ChipName());
      }
      reply->final = 1;
      return Answer(reply, text, text, true);
    }
    case kStart:
      bt_ApiPowerRequest(1, bt_ConsoleOnActivation);
      return bt_ApiPairedListNotifySet(bt_ConsoleOnPairedList);
    case kStop:
      reply->status = kStatusBad;
      Format(code, "%02x00%02x", static_cast<unsigned>(kStop), 0u);
      return Answer(reply, "STOP SERVICE", code);
    case kDiscoverable:
      sys_PostCallNoArgs(TASK_BLUETOOTH_MAIN, [](void*) { bt_SetAccessible(); });
      Format(code, "%02x00%02x", static_cast<unsigned>(kDiscoverable), 0u);
      reply->final = 1;
      return Answer(reply, "BLUETOOTH: NOW DISCOVERABLE", code);
    case kScan:
      {
        KernSchedLockGuard lock;
        g.found_count = 0;
      }
      bt_ApiInquiryStart(bt_ConsoleOnFound, bt_ConsoleOnScanEnded);
      Format(code, "%02x00%02x", static_cast<unsigned>(kScan), 0u);
      reply->final = 1;
      return Answer(reply, "BLUETOOTH: SCAN STARTED", code);
    case kStopScan: return bt_ApiInquiryStop(bt_ConsoleOnScanEnded);
    case kPair: {
      uint32_t n = 0;
      uint64_t address = 0;
      bool ok = false;
      if (c->count >= 1 && Decimal(c->arg1, &n)) {
        KernSchedLockGuard lock;
        ok = n < g.found_count;
        if (ok) address = g.found[n].address;
      }
      if (!ok) return Help(reply);
      return bt_ApiPair(address, bt_ConsoleOnPairing, bt_ConsoleOnPinRequest);
    }
    case kUnpair: {
      uint32_t i = 0;
      uint64_t address = 0;
      if (c->count != 1 || !PairedAddress(c->arg1, &i, &address)) return Help(reply);
      return bt_ApiUnpair(address, bt_ConsoleOnUnpairing);
    }
    case kUnpairAll: return bt_ApiUnpairAll(bt_ConsoleOnUnpairAll);
    case kConnect: return Connect(c, reply, true);
    case kDisconnect: return Connect(c, reply, false);
    case kList: return List(reply);
    case kNotify: return Notify(c, reply);
    case kPincode: return Pincode(c, reply);
    case kBdaddr: return Bdaddr(reply);
    case kSppTx: return SppTx(c, reply);
    case kSppRx: return SppRx(c, reply);
    case kDiscover: return Discover(c, reply);
    default: return Help(reply);
  }
}

void bt_ConsolePrint(const char* text) {
  if (Remote()) return Output(0, 1, text);
  cctm_PrintText(BT_CONSOLE_ID, text);
}

void bt_ConsoleReport(const char* text, uint32_t status) {
  if (Remote()) {
    auto* r = static_cast<RemoteReport*>(sys_Malloc(sizeof(RemoteReport)));
    std::memset(r, 0, sizeof *r);
    r->output.status = status;
    r->output.final = 1;
    (void)sys_StrCopyBounded(r->output.text, text, BT_CONSOLE_TEXT - 1);
    sys_PostValue(TASK_BLUETOOTH_MAIN, DeliverRemote, r);
    return;
  }
  ConsoleReplyMessage* m = cctm_ReplyCreate(BT_CONSOLE_ID);
  if (m == nullptr) {
    log_Error(BT_LOG_CONSOLE_REPLY, HAL_HERE(), BT_CONSOLE_ID, 0);
    return;
  }
  uint16_t copied = 0;
  (void)cctm_TextTrySet(&m->body.value, text, &copied);
  m->body.status = status;
  sys_TaskDelayMs(BT_CONSOLE_REPORT_WAIT_MS);
  cctm_ReplySend(m);
  sys_TaskDelayMs(BT_CONSOLE_REPORT_WAIT_MS);
}

// ---- Reports ----------------------------------------------------------------------

void bt_ConsoleOnPairedList(uint8_t count, BtDeviceSummary* devices) {
  {
    KernSchedLockGuard lock;
    g.paired_count = 0;
    for (Paired& p : g.paired) p.valid = 0;
    for (uint32_t i = 0; i < count && i < BT_PAIRED_MAX && devices != nullptr; i++) {
      g.paired[i].valid = 1;
      g.paired[i].device = devices[i];
      g.paired_count++;
    }
  }
  sys_Free(devices);
}

void bt_ConsoleOnFound(const BtDeviceSummary* device) {
  uint8_t n = 0;
  {
    KernSchedLockGuard lock;
    if (g.found_count >= BT_CONSOLE_FOUND_MAX) return;
    n = g.found_count++;
    g.found[n] = *device;
  }
  char address[18];
  bt_AddressFormat(device->address, address);
  char text[BT_CONSOLE_TEXT];
  if (Remote()) {
    Format(text, "%02x00%02x,%02x,%s,%s", static_cast<unsigned>(kScan), 2u, static_cast<unsigned>(n), address,
           device->name);
  } else {
    Format(text, "\nBLUETOOTH DEVICE FOUND: %s DEVADDR: %s  DEVICE_ID: %d\r\n", device->name, address,
           static_cast<int>(n));
  }
  bt_ConsolePrint(text);
}

void bt_ConsoleOnScanEnded(uint32_t, uint32_t) {
  uint8_t count = 0;
  {
    KernSchedLockGuard lock;
    count = g.found_count;
  }
  char console[BT_CONSOLE_TEXT];
  char code[BT_CONSOLE_TEXT];
  const char* lead = "\nBLUETOOTH EVENT: SCANNING COMPLETED\r\n";
  if (count == 0) {
    Format(console, "%sBLUETOOTH SCAN: No Devices Found.", lead);
    Format(code, "%02x01%02x", static_cast<unsigned>(kNotify), 2u);
  } else {
    Format(console, "%sBLUETOOTH SCAN: Number of Devices Found: %d", lead, static_cast<int>(count));
    Format(code, "%02x00%02x,%02x", static_cast<unsigned>(kNotify), 2u, static_cast<unsigned>(count));
  }
  Report(console, code, true);
}

void bt_ConsoleOnActivation(uint32_t result) {
  {
    KernSchedLockGuard lock;
    for (Paired& p : g.paired) p = {};
    g.paired_count = 0;
    g.activated = result == 0 ? 1 : 0;
  }
  char console[BT_CONSOLE_TEXT];
  if (result == 0) {
    Format(console, "BLUETOOTH ACTIVATED SUCCESSFULLY");
  } else {
    Format(console, "BLUETOOTH ACTIVATION FAILED %d", static_cast<int>(result));
  }
  ReportCode(console, kStart, result == 0 ? 0 : 1, 1);
}

void bt_ConsoleOnPairing(uint64_t, uint32_t ok) {
  ReportCode(ok != 0 ? "BLUETOOTH PAIRING COMPLETED SUCCESSFULLY" : "BLUETOOTH PAIRING FAILED", kPair, ok != 0 ? 0 : 1,
             3);
}

void bt_ConsoleOnPinRequest(uint64_t) {
  {
    KernSchedLockGuard lock;
    g.pin_requested = 1;
  }
  ReportCode("BLUETOOTH EVENT: PINCODE REQUEST.\r\n Please enter pincode:", kNotify, 0, 3);
}

void bt_ConsoleOnUnpairing(uint64_t, uint32_t ok) {
  ReportCode(ok != 0 ? "BLUETOOTH UNPAIRING COMPLETED SUCCESSFULLY" : "BLUETOOTH UNPAIRING FAILED", kUnpair,
             ok != 0 ? 0 : 1, 2);
}

void bt_ConsoleOnUnpairAll(uint32_t ok) {
  ReportCode(ok != 0 ? "BLUETOOTH UNPAIR ALL SUCCESS" : "BLUETOOTH UNPAIR ALL FAILURE", kUnpairAll, ok != 0 ? 0 : 1,
             2);
}

void bt_ConsoleOnConnect(uint64_t address, uint32_t ok) {
  const int32_t peer = PeerIndex(address);
  if (peer >= 0) SetConnected(address, ok != 0 ? 1 : 0);
  char console[BT_CONSOLE_TEXT] = "";
  if (ok != 0) {
    Format(console, "BLUETOOTH CONNECTED SUCCESSFULLY");
  } else if (peer >= 0) {
    Format(console, "BLUETOOTH CONNECTION FAILED to device %u using authentication %d", static_cast<unsigned>(peer), 0);
  }
  // A failed connection to an unknown address: an empty console text, and in
  // remote form the failure code like any other (never an empty text).
  char code[BT_CONSOLE_TEXT];
  Code(code, kConnect, ok != 0 ? 0 : 1, 1);
  if (Remote()) return bt_ConsoleReport(code, 0);
  if (console[0] == '\0') return bt_ConsoleReport("", 0);
  Report(console, code);
}

void bt_ConsoleOnLinkLost(uint64_t address) {
  SetConnected(address, 0);
  ReportCode("\nBLUETOOTH EVENT: DEVICE DISCONNECTED", kNotify, 0, 0);
}

void bt_ConsoleOnDisconnect(uint64_t address, uint32_t ok) {
  SetConnected(address, ok != 0 ? 0 : 1);
  ReportCode(ok != 0 ? "BLUETOOTH DEVICE DISCONNECTED" : "BLUETOOTH DISCONNECT FAILED", kDisconnect, ok != 0 ? 0 : 1,
             0);
}

void bt_ConsoleOnTxDone(uint64_t, uint32_t ok) {
  char console[BT_CONSOLE_TEXT];
  char code[BT_CONSOLE_TEXT];
  Format(console, "\nBLUETOOTH TX DONE:%s", ok != 0 ? "SUCCESS" : "FAILED");
  Format(code, "%02x00%02x", static_cast<unsigned>(kSppTx), ok != 0 ? 0u : 1u);
  Report(console, code);
}

void bt_ConsoleOnRxData(uint64_t address, uint8_t* data, uint32_t length) {
  // Missing bytes of a short block show as 00; a sender outside the paired
  // table as peer 99.
  uint8_t b[4] = {};
  for (uint32_t i = 0; i < 4 && i < length && data != nullptr; i++) b[i] = data[i];
  const int32_t found = PeerIndex(address);
  const unsigned peer = found >= 0 ? static_cast<unsigned>(found) : 99u;
  char console[BT_CONSOLE_TEXT];
  char code[BT_CONSOLE_TEXT];
  Format(console, "\nBLUETOOTH RX DATA. DEVICE ID:%u LEN:%u \n< %02x %02x %02x %02x ...", peer,
         static_cast<unsigned>(length), b[0], b[1], b[2], b[3]);
  Format(code, "%02x0000,%02u,%02u,%02x%02x%02x%02x", static_cast<unsigned>(kSppRx), peer,
         static_cast<unsigned>(length), b[0], b[1], b[2], b[3]);
  sys_Free(data);
  Report(console, code, true);
}

void bt_ConsoleOnServices(uint64_t, uint32_t mask) {
  static constexpr struct {
    uint32_t bit;
    const char* text;
  } kProfiles[] = {{2, "Headset Profile (HSP) available"},
                   {8, "Handsfree Profile (HFP) available"},
                   {4, "Serial Port Profile (SPP) available"}};
  bool any = false;
  for (const auto& p : kProfiles) {
    if ((mask & p.bit) == 0) continue;
    any = true;
    bt_ConsolePrint(p.text);
  }
  if (!any) bt_ConsolePrint("No supported profiles are available");
  char console[BT_CONSOLE_TEXT];
  char code[BT_CONSOLE_TEXT];
  Format(console, "\nBLUETOOTH DISCOVER SERVICE MASK: 0x%02lX", static_cast<unsigned long>(mask));
  Format(code, "%02x00%02x", static_cast<unsigned>(kDiscover), 0u);
  Report(console, code);
}

void bt_ConsoleTestReset() {
  KernSchedLockGuard lock;
  g = State{};
}
