#include "location/gps/gps_console.h"

#include <cstdio>
#include <cstring>

#include "core/cmd_value.h"
#include "core/console_reply.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "drivers/gps_receiver_lines.h"
#include "drivers/gps_ubx.h"
#include "platform/hal/hal.h"

namespace gps_console {
namespace {

constexpr uint32_t kStatusBadParameters = 3;
constexpr uint32_t kStatusBusy = 4;

// ---- Prepared frames ----------------------------------------------------------------

constexpr uint8_t kPowerOff[] = {0xB5, 0x62, 0x02, 0x41, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x4B, 0x33, 0xB5, 0x62, 0x02, 0x41, 0x08, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x4D, 0x3B};
constexpr uint8_t kPowerOn[] = {0xB5, 0x62, 0x02, 0x41, 0x08, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4B, 0x33};
constexpr uint8_t kPowerSave[] = {0xB5, 0x62, 0x06, 0x11, 0x02, 0x00, 0x00, 0x01, 0x1A, 0x82, 0xB5, 0x62,
                                  0x06, 0x09, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x07, 0x21, 0xAF};
constexpr uint8_t kMaxPerformance[] = {0xB5, 0x62, 0x06, 0x11, 0x02, 0x00, 0x00, 0x00, 0x19, 0x81};
constexpr uint8_t kEco[] = {0xB5, 0x62, 0x06, 0x11, 0x02, 0x00, 0x00, 0x04, 0x1D, 0x85, 0xB5, 0x62,
                            0x06, 0x09, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x07, 0x21, 0xAF};
constexpr uint8_t kHotStart[] = {0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0F, 0x66};
constexpr uint8_t kWarmStart[] = {0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0x01, 0x00, 0x01, 0x00, 0x10, 0x6A};
constexpr uint8_t kColdStart[] = {0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x0D, 0x5F};
constexpr uint8_t kPeriod10[] = {0xB5, 0x62, 0x06, 0x32, 0x18, 0x00, 0x00, 0x06, 0x00, 0x00, 0x04, 0x90,
                                 0x00, 0x00, 0x10, 0x27, 0x00, 0x00, 0x10, 0x27, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x5A, 0xA6};
constexpr uint8_t kPeriod1[] = {0xB5, 0x62, 0x06, 0x32, 0x18, 0x00, 0x00, 0x06, 0x00, 0x00, 0x04, 0x90,
                                0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x10, 0x27, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0E, 0x0A};
constexpr uint8_t kCyclic10[] = {0xB5, 0x62, 0x06, 0x3B, 0x2C, 0x00, 0x01, 0x06, 0x00, 0x00, 0x00, 0x90, 0x03,
                                 0x00, 0x10, 0x27, 0x00, 0x00, 0x10, 0x27, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x01, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x4F, 0xC1, 0x03, 0x00, 0x86,
                                 0x02, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x64, 0x40, 0x01, 0x00, 0xE1, 0x5F};
constexpr uint8_t kOnOff20[] = {0xB5, 0x62, 0x06, 0x3B, 0x2C, 0x00, 0x01, 0x06, 0x00, 0x00, 0x00, 0x90, 0x01,
                                0x00, 0x20, 0x4E, 0x00, 0x00, 0x10, 0x27, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0x01, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x4F, 0xC1, 0x03, 0x00, 0x86,
                                0x02, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x64, 0x40, 0x01, 0x00, 0x16, 0xA8};
constexpr uint8_t kNavSol[] = {0xB5, 0x62, 0x06, 0x01, 0x03, 0x00, 0x01, 0x06, 0x01, 0x12, 0x4F};
constexpr uint8_t kNav5Poll[] = {0xB5, 0x62, 0x06, 0x24, 0x00, 0x00, 0x2A, 0x84};
// The GPS function's CFG-NAV5 (pDop 120, pAcc 60) and CFG-NAVX5 (minCNO 15).
constexpr uint8_t kDefaults[] = {
    0xB5, 0x62, 0x06, 0x24, 0x24, 0x00, 0x10, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x78, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0xEF, 0xB5, 0x62, 0x06, 0x23, 0x28, 0x00, 0x00, 0x00, 0x08, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x68, 0x4D};
constexpr uint8_t kAidIniPoll[] = {0xB5, 0x62, 0x0B, 0x01, 0x00, 0x00, 0x0C, 0x2F};
constexpr uint8_t kGnssSetUp[] = {0xB5, 0x62, 0x06, 0x41, 0x0C, 0x00, 0x00, 0x00, 0x03, 0x1F,
                                  0x51, 0x6D, 0x61, 0x49, 0xFF, 0x7F, 0xEB, 0xFF, 0x45, 0x90};
constexpr uint8_t kMonHwPoll[] = {0xB5, 0x62, 0x0A, 0x09, 0x00, 0x00, 0x13, 0x43};

#define UBX_ROW(help, frame) {help, frame, static_cast<uint8_t>(sizeof frame)}
constexpr UbxTestCommand kCommands[GPS_UBX_TEST_COMMANDS] = {
    UBX_ROW("0   Power Off (Backup) ", kPowerOff),
    UBX_ROW("1   Power On", kPowerOn),
    UBX_ROW("2   Power Save Mode", kPowerSave),
    UBX_ROW("3   Max Performance", kMaxPerformance),
    UBX_ROW("4   Eco Mode", kEco),
    UBX_ROW("5   Hot Start", kHotStart),
    UBX_ROW("6   Warm Start", kWarmStart),
    UBX_ROW("7   Cold Start", kColdStart),
    UBX_ROW("8   Update Period = 10 Secs", kPeriod10),
    UBX_ROW("9   Update Period = 1 Sec (Default)", kPeriod1),
    UBX_ROW("10  Set 10 Sec Cyclic (PM2 Reg)", kCyclic10),
    UBX_ROW("11  Set 20 Sec On/Off (PM2 Reg)", kOnOff20),
    UBX_ROW("12  Enable NAV-SOL output periodically", kNavSol),
    UBX_ROW("13  Read CFG-NAV settings", kNav5Poll),
    UBX_ROW("14  Send default set up commands", kDefaults),
    UBX_ROW("15  Poll AID-INI message", kAidIniPoll),
    UBX_ROW("16  Send VAVA3 Ublox set up commands", kGnssSetUp),
    UBX_ROW("17  Read MON_HW values for Ublox 7 (NoisePerMS, AgcCnt & JamInd)", kMonHwPoll),
};
#undef UBX_ROW

const char* const kHelp343[] = {
    "343 <option>",
    "",
    "0   Switch GPS com port to original application. ",
    "1   Switch GPS com port to CCTM console. ",
    "2   Switch GPS com port to CCTM console with ublox only. ",
    "",
};

// The CFG-NAV5 fields 342 names: label, frame offset, size, signedness.
struct Nav5Parameter {
  const char* label;
  uint8_t offset;
  uint8_t size;
  bool is_signed;
};
constexpr Nav5Parameter kNav5[] = {
    {"mask", 6, 2, false},     {"dynModel", 8, 1, false},  {"fixMode", 9, 1, false},
    {"fixedAlt", 10, 4, true}, {"fixedAltVar", 14, 4, false}, {"minElev", 18, 1, true},
    {"drLimit", 19, 1, false}, {"pDop", 20, 2, false},     {"tDop", 22, 2, false},
    {"pAcc", 24, 2, false},    {"tAcc", 26, 2, false},     {"StaticHoldThresh", 28, 1, false},
    {"dgpsTimeOut", 29, 1, false},
};
constexpr uint32_t kNav5Count = sizeof kNav5 / sizeof kNav5[0];

const char* const kHelp342[] = {
    "342 [Parameter Index] [Value]", "0 report", "1 mask", "2 dynModel", "3 fixMode", "4 fixedAlt",
    "5 fixedAltVar", "6 minElev", "7 drLimit", "8 pDop", "9 tDop", "10 pAcc", "11 tAcc",
    "12 StaticHoldThresh", "13 dgpsTimeOut",
};

// ---- State ----------------------------------------------------------------------------

enum class Mode : uint8_t { kNmea, kUbx };

struct Forwarding {
  ConsoleReplyMessage* reply;
  uint16_t index;
  bool in_message;
  Mode mode;
  bool sync;
  uint16_t class_id;
  uint16_t position;  // of the byte in its frame (a frame may span replies)
  uint8_t length_low;
  uint16_t remaining;
  bool length_known;
  uint8_t mon_hw[GPS_CONSOLE_MON_HW];
};

struct Console {
  IoDevice* device;
  SerialPortConfig saved_config;
  uint32_t previous_owner;
  const PortOwnerOps* previous_ops;
  uint8_t pending;
  uint32_t pending_command;  // the command whose reply the completion sends
  const uint8_t* frame;
  uint8_t frame_length;
  uint8_t raw[GPS_CONSOLE_RAW_MAX];
  uint8_t nav5[GPS_NAV5_FRAME];
  uint8_t completion_final;
  bool capturing;
  uint8_t capture[GPS_CONSOLE_CAPTURE];
  bool report_request;
  bool set_request;
  uint8_t set_parameter;
  uint32_t set_value;
  bool ublox_only;
  Forwarding fwd;
};

Console g;

void ResetState() {
  g = Console{};
  g.previous_owner = IO_PORT_OWNER_FREE;
  g.pending = GPS_CONSOLE_PENDING_NONE;
}

struct Init {
  Init() { ResetState(); }
} g_init;

bool ConsoleOwnsPort() { return io_PortIsOwnedBy(GPS_CONSOLE_OWNER, GPS_CONSOLE_PORT); }

bool NullArguments(const ConsoleCommand* c, const ConsoleReply* r) {
  if (c != nullptr && r != nullptr) return false;
  log_Error(GPS_CONSOLE_LOG_NULL, HAL_CALLER(), c == nullptr ? 1u : 0u, r == nullptr ? 1u : 0u);
  return true;
}

void ReplyText(ConsoleReply* r, const char* text) {
  cctm_ValueInit(&r->value, sidata_FLAVOUR_STRING);
  cctm_TextSet(&r->value, text);
}

void Help(ConsoleReply* r, uint32_t id, const char* const* lines, uint32_t count) {
  r->final = 0;
  cctm_PrintLines(id, lines, count);
}

// Notifications: the work goes to the PERS task.
void RxNotified(uint32_t) { sys_PostValue(TASK_PERS, [](void* a) { cctm_GpsForward(sys_ValueOf<uint32_t>(a)); },
                                          GPS_CONSOLE_NOTIFY_READY); }
void TxNotified(uint32_t) {
  sys_PostValue(TASK_PERS, [](void* a) { cctm_UbxSendComplete(sys_ValueOf<uint32_t>(a)); }, GPS_CONSOLE_NOTIFY_READY);
}

void AskForReceive() { io_DevNotifyOnRx(g.device, GPS_CONSOLE_RX_MIN, GPS_CONSOLE_RX_MS, RxNotified); }
void AskForSpace() { io_DevNotifyOnTxSpace(g.device, g.frame_length, TxNotified); }

// A pending command's frame goes out when the port has room for it; without
// the port the technician is told how to get it.
void SendWhenOwned(ConsoleReply* r) {
  if (!ConsoleOwnsPort() || g.device == nullptr) return ReplyText(r, GPS_CONSOLE_SWITCH_HINT);
  AskForSpace();
  r->final = 0;
}

// ---- Forwarding ------------------------------------------------------------------------

// The hand-overs of port 2 run once the command's reply is on its way: the
// port manager's task, above this one, answers at once, and its reply (with
// the prompt) must follow the command's.
void AfterReply(DeferredFn fn) { sys_PostCallNoArgs(TASK_PERS, fn); }

void TakePort(void*) {
  g.previous_owner = io_PortGetOwner(GPS_CONSOLE_PORT);
  if (g.previous_owner != IO_PORT_OWNER_FREE) {
    g.previous_ops = io_PortGetOwnerOps(GPS_CONSOLE_PORT);
    io_PortPostEvent(GPS_CONSOLE_PORT);
  }
  io_PortPostAssign(GPS_CONSOLE_PORT, GPS_CONSOLE_OWNER, &cctm_GpsPortOps);
}

void GivePortBack(void*) {
  if (g.device == nullptr) return;
  io_DevCancelNotify(g.device);
  // What was forwarded of a message still open goes out before the port.
  if (g.fwd.reply != nullptr) {
    cctm_ReplySend(g.fwd.reply);
    g.fwd = Forwarding{};
  }
  g.pending = GPS_CONSOLE_PENDING_NONE;
  g.frame = nullptr;
  g.frame_length = 0;
  IoDevice* dev = g.device;
  io_PortPostEvent(GPS_CONSOLE_PORT);
  io_DevSetConfig(dev, &g.saved_config);
  (void)io_DevDiscardRx(dev);
  if (g.previous_owner != IO_PORT_OWNER_FREE) {
    io_PortPostAssign(GPS_CONSOLE_PORT, g.previous_owner, g.previous_ops);
    g.previous_owner = IO_PORT_OWNER_FREE;
    g.previous_ops = nullptr;
  }
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void UbxFrameEnded() {
  g.fwd.in_message = false;
  g.fwd.index = GPS_CONSOLE_REPLY_BYTES;
  if (!g.capturing) return;
  // Only a CFG-NAV5 answer is what 342 waits for; another frame leaves the
  // capture open for the next one.
  if (g.fwd.class_id != (uint16_t{IO_UBX_CLASS_CFG} << 8 | IO_UBX_ID_CFG_NAV5)) return;
  g.capturing = false;
  if (g.set_request) {
    g.set_request = false;
    sys_PostCallNoArgs(TASK_PERS, [](void*) { cctm_Nav5Set(); });
  } else if (g.report_request) {
    g.report_request = false;
    sys_PostCallNoArgs(TASK_PERS, [](void*) { cctm_Nav5Report(); });
  }
}

// One byte of a UBX frame: into the reply, the capture and the MON-HW copy.
void UbxByte(CmdValue* v, uint8_t b) {
  const uint16_t at = g.fwd.position;
  if (g.capturing && at < GPS_CONSOLE_CAPTURE) g.capture[at] = b;
  if (at == 2) g.fwd.class_id = static_cast<uint16_t>(b << 8);
  if (at == 3) g.fwd.class_id = static_cast<uint16_t>(g.fwd.class_id | b);
  if (g.fwd.class_id == 0x0A09 && at < GPS_CONSOLE_MON_HW) g.fwd.mon_hw[at] = b;
  (void)cctm_ByteListTryAppend(v, b);
  g.fwd.position = static_cast<uint16_t>(at + 1);
  g.fwd.index = static_cast<uint16_t>(g.fwd.index + 1);
  if (g.fwd.length_known) {
    if (--g.fwd.remaining == 0) UbxFrameEnded();
  } else if (at == 4) {
    g.fwd.length_low = b;
  } else if (at == 5) {
    g.fwd.remaining = static_cast<uint16_t>((g.fwd.length_low | b << 8) + 2);
    g.fwd.length_known = true;
  }
}

void NmeaByte(CmdValue* v, uint8_t b) {
  if (b == '\r') {
    g.fwd.in_message = false;
    g.fwd.index = GPS_CONSOLE_REPLY_BYTES;
    return;
  }
  if (g.ublox_only) return;
  if (cctm_TextAppendChar(v, static_cast<char>(b)) != 0) {
    log_Error(GPS_CONSOLE_LOG_TEXT_FULL, HAL_HERE(), b, g.fwd.index);
    return;
  }
  g.fwd.index = static_cast<uint16_t>(g.fwd.index + 1);
}

void OutsideByte(CmdValue* v, uint8_t b) {
  if (b == '$') {
    g.fwd.in_message = true;
    g.fwd.mode = Mode::kNmea;
    g.fwd.sync = false;
    if (cctm_ValueKindIs(v, sidata_FLAVOUR_STRING) == 0) cctm_ValueInit(v, sidata_FLAVOUR_STRING);
    return;
  }
  if (b == 0x62 && g.fwd.sync) {
    g.fwd.in_message = true;
    g.fwd.mode = Mode::kUbx;
    g.fwd.sync = false;
    cctm_ValueInit(v, sidata_FLAVOUR_INT_8U);
    g.fwd.class_id = 0;
    g.fwd.length_known = false;
    g.fwd.remaining = 0;
    g.fwd.position = 0;
    UbxByte(v, 0xB5);
    UbxByte(v, 0x62);
    return;
  }
  g.fwd.sync = b == 0xB5;
}

void PrintMonHw() {
  const uint8_t* f = g.fwd.mon_hw;
  const struct {
    const char* format;
    uint32_t value;
  } lines[] = {
      {"NoisePerMS:%12u    0x%04x", Le16(f + 22)},
      {"AgcCnt:    %12u    0x%04x", Le16(f + 24)},
      {"JamInd:    %12u    0x%04x", f[51]},
  };
  for (const auto& l : lines) {
    char text[48];
    (void)snprintf(text, sizeof text, l.format, static_cast<unsigned>(l.value), static_cast<unsigned>(l.value));
    cctm_PrintText(GPS_CMD_UBX, text);
  }
}

void SendForwarded() {
  ConsoleReplyMessage* m = g.fwd.reply;
  g.fwd.reply = nullptr;
  g.fwd.index = 0;
  cctm_ReplySend(m);
  // A frame that spans replies keeps its class and id until it ends.
  if (g.fwd.in_message) return;
  if (g.fwd.class_id == 0x0A09) PrintMonHw();
  g.fwd.class_id = 0;
}

uint32_t Nav5Field(const uint8_t* frame, const Nav5Parameter& p) {
  uint32_t v = 0;
  for (uint8_t i = 0; i < p.size; ++i) v |= static_cast<uint32_t>(frame[p.offset + i]) << (8 * i);
  return v;
}

}  // namespace
}  // namespace gps_console

using gps_console::g;
namespace gc = gps_console;

const UbxTestCommand* gps_UbxTestCommand(uint32_t option) {
  return option < GPS_UBX_TEST_COMMANDS ? &gc::kCommands[option] : nullptr;
}

const PortOwnerOps cctm_GpsPortOps = {cctm_GpsPortOpen, cctm_GpsPortClose};

void cctm_Cmd343(ConsoleCommand* c, ConsoleReply* r) {
  if (gc::NullArguments(c, r)) return;
  if (c->id != GPS_CMD_FORWARD) SYS_FATAL(c->id, GPS_CMD_FORWARD);
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_NONE) != 0) {
    return gc::Help(r, GPS_CMD_FORWARD, gc::kHelp343, sizeof gc::kHelp343 / sizeof gc::kHelp343[0]);
  }
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_INT_32S) == 0 || cctm_IntListCount(&c->params) != 1 ||
      cctm_IntListInRange(&c->params, 0, 0, 2) == 0) {
    r->status = gc::kStatusBadParameters;
    return;
  }
  const auto option = static_cast<uint32_t>(cctm_IntListGet(&c->params, 0));
  cctm_ValueInit(&r->value, sidata_FLAVOUR_STRING);
  cctm_TextSet(&r->value, "FWD GPS ");
  r->final = 0;
  const bool owned = gc::ConsoleOwnsPort();
  g.ublox_only = option == 2;
  if (owned && option != 0) {
    cctm_TextAppend(&r->value, "ALRDY ENA");
    r->final = 1;
    return;
  }
  if (option != 0) {
    cctm_TextAppend(&r->value, "ENA");
    return gc::AfterReply(gc::TakePort);
  }
  cctm_TextAppend(&r->value, "DIS");
  if (!owned || g.device == nullptr) {
    // The port is not the console's: whoever holds it keeps it.
    r->final = 1;
    return;
  }
  gc::AfterReply(gc::GivePortBack);
}

uint32_t cctm_GpsPortOpen(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(GPS_CMD_FORWARD);
  if (device == nullptr) {
    log_Error(GPS_CONSOLE_LOG_NO_DEVICE, HAL_HERE(), 1, 0);
    m->body.status = gc::kStatusBusy;
    cctm_ReplySend(m);
    return 0;
  }
  g.device = device;
  io_PeripheralVoteRaise();
  io_GpsControlLineHigh();
  io_DevGetConfig(device, &g.saved_config);
  SerialPortConfig config = g.saved_config;
  config.rate = GPS_CONSOLE_RATE;
  config.flow = 0;
  io_DevSetConfig(device, &config);
  (void)io_DevDiscardRx(device);
  g.fwd = gc::Forwarding{};
  gc::AskForReceive();
  if (g.pending != GPS_CONSOLE_PENDING_NONE && g.frame_length != 0) {
    gc::AskForSpace();
    m->body.final = 0;
  }
  cctm_ReplySend(m);
  return 0;
}

void cctm_GpsPortClose(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(GPS_CMD_FORWARD);
  if (device != nullptr && device == g.device) {
    g.device = nullptr;
    io_GpsControlLineLow();
    io_PeripheralVoteDrop();
  } else {
    log_Error(GPS_CONSOLE_LOG_NO_DEVICE, HAL_HERE(), 2, 0);
    m->body.status = gc::kStatusBusy;
  }
  cctm_ReplySend(m);
}

void cctm_GpsForward(uint32_t status) {
  if (status != GPS_CONSOLE_NOTIFY_READY) log_Error(GPS_CONSOLE_LOG_STATUS, HAL_HERE(), status, 0);
  IoDevice* dev = g.device;
  if (!gc::ConsoleOwnsPort() || dev == nullptr) return;
  if (io_DevGetRxCount(dev) > 0 && g.fwd.reply == nullptr) {
    g.fwd.reply = cctm_ReplyCreate(GPS_CMD_FORWARD);
    g.fwd.reply->body.final = 0;
    // A frame that spans replies goes on as bytes.
    const bool bytes = g.fwd.in_message && g.fwd.mode == gc::Mode::kUbx;
    cctm_ValueInit(&g.fwd.reply->body.value, bytes ? sidata_FLAVOUR_INT_8U : sidata_FLAVOUR_STRING);
    g.fwd.index = 0;
  }
  // At most one reply's worth per notification.
  uint8_t b = 0;
  while (g.fwd.reply != nullptr && g.fwd.index < GPS_CONSOLE_REPLY_BYTES && io_DevRead(dev, &b, 1) == 1) {
    CmdValue* v = &g.fwd.reply->body.value;
    if (!g.fwd.in_message) {
      gc::OutsideByte(v, b);
    } else if (g.fwd.mode == gc::Mode::kNmea) {
      gc::NmeaByte(v, b);
    } else {
      gc::UbxByte(v, b);
    }
  }
  if (g.fwd.reply != nullptr && g.fwd.index >= GPS_CONSOLE_REPLY_BYTES) gc::SendForwarded();
  gc::AskForReceive();
}

void cctm_Cmd344(ConsoleCommand* c, ConsoleReply* r) {
  if (gc::NullArguments(c, r)) return;
  if (c->id != GPS_CMD_UBX) SYS_FATAL(c->id, GPS_CMD_UBX);
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_NONE) != 0) {
    static const char* lines[GPS_UBX_TEST_COMMANDS + 3];
    lines[0] = "344 <u-blox command>";
    lines[1] = "";
    for (uint32_t i = 0; i < GPS_UBX_TEST_COMMANDS; ++i) lines[2 + i] = gc::kCommands[i].help;
    lines[GPS_UBX_TEST_COMMANDS + 2] = "";
    return gc::Help(r, GPS_CMD_UBX, lines, GPS_UBX_TEST_COMMANDS + 3);
  }
  if (g.pending != GPS_CONSOLE_PENDING_NONE) {
    r->status = gc::kStatusBusy;
    return;
  }
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_INT_32S) != 0) {
    if (cctm_IntListCount(&c->params) != 1 ||
        cctm_IntListInRange(&c->params, 0, 0, static_cast<int32_t>(GPS_UBX_TEST_COMMANDS) - 1) == 0) {
      r->status = gc::kStatusBadParameters;
      return;
    }
    g.pending = static_cast<uint8_t>(cctm_IntListGet(&c->params, 0));
    g.frame = gc::kCommands[g.pending].bytes;
    g.frame_length = gc::kCommands[g.pending].length;
  } else if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_INT_8U) != 0) {
    g.pending = GPS_CONSOLE_PENDING_RAW;
    const uint32_t n = cctm_ByteListCount(&c->params);
    for (uint32_t i = 0; i < n && i < GPS_CONSOLE_RAW_MAX; ++i) g.raw[i] = cctm_ByteListGet(&c->params, i);
    g.frame = g.raw;
    g.frame_length = static_cast<uint8_t>(n < GPS_CONSOLE_RAW_MAX ? n : GPS_CONSOLE_RAW_MAX);
  } else {
    r->status = gc::kStatusBadParameters;
    return;
  }
  if (g.frame == nullptr || g.frame_length == 0) {
    log_Error(GPS_CONSOLE_LOG_EMPTY_FRAME, HAL_HERE(), g.pending, 0);
    g.pending = GPS_CONSOLE_PENDING_NONE;
    r->status = gc::kStatusBadParameters;
    return;
  }
  g.pending_command = GPS_CMD_UBX;
  g.completion_final = 1;
  gc::SendWhenOwned(r);
}

void cctm_UbxSendComplete(uint32_t status) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(g.pending_command == 0 ? GPS_CMD_UBX : g.pending_command);
  if (status == GPS_CONSOLE_NOTIFY_READY && gc::ConsoleOwnsPort() && g.device != nullptr &&
      g.pending != GPS_CONSOLE_PENDING_NONE) {
    if (g.frame == nullptr || g.frame_length == 0) {
      log_Error(GPS_CONSOLE_LOG_EMPTY_FRAME, HAL_HERE(), g.pending, 1);
      m->body.status = gc::kStatusBadParameters;
    } else {
      const uint16_t written = io_DevWrite(g.device, g.frame, g.frame_length);
      if (written != g.frame_length) log_Error(GPS_CONSOLE_LOG_SHORT_WRITE, HAL_HERE(), written, g.frame_length);
      m->body.final = g.completion_final;
    }
  } else {
    m->body.status = gc::kStatusBusy;
  }
  g.pending = GPS_CONSOLE_PENDING_NONE;
  cctm_ReplySend(m);
}

void cctm_Cmd342(ConsoleCommand* c, ConsoleReply* r) {
  if (gc::NullArguments(c, r)) return;
  if (c->id != GPS_CMD_NAV5) SYS_FATAL(c->id, GPS_CMD_NAV5);
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_NONE) != 0) {
    return gc::Help(r, GPS_CMD_NAV5, gc::kHelp342, sizeof gc::kHelp342 / sizeof gc::kHelp342[0]);
  }
  const uint32_t count = cctm_ValueKindIs(&c->params, sidata_FLAVOUR_INT_32S) != 0 ? cctm_IntListCount(&c->params) : 0;
  if (count != 1 && count != 2) {
    r->status = gc::kStatusBadParameters;
    return;
  }
  if (g.pending != GPS_CONSOLE_PENDING_NONE) {
    r->status = gc::kStatusBusy;
    return;
  }
  g.pending = GPS_CONSOLE_NAV5_POLL;
  g.pending_command = GPS_CMD_NAV5;
  g.frame = gc::kNav5Poll;
  g.frame_length = sizeof gc::kNav5Poll;
  // The capture is armed now, so that a 342 waiting for the port completes
  // once the console has it.
  g.capturing = true;
  g.completion_final = 0;
  g.report_request = count == 1;
  g.set_request = count == 2;
  g.set_parameter = static_cast<uint8_t>(cctm_IntListGet(&c->params, 0));
  g.set_value = count == 2 ? static_cast<uint32_t>(cctm_IntListGet(&c->params, 1)) : 0;
  gc::SendWhenOwned(r);
}

void cctm_Nav5Report() {
  for (const gc::Nav5Parameter& p : gc::kNav5) {
    const uint32_t v = gc::Nav5Field(g.capture, p);
    char line[41];
    if (p.size == 4) {
      if (p.is_signed) {
        (void)snprintf(line, sizeof line, "%s: %ld                 ", p.label, static_cast<long>(static_cast<int32_t>(v)));
      } else {
        (void)snprintf(line, sizeof line, "%s: %lu                 ", p.label, static_cast<unsigned long>(v));
      }
    } else if (p.is_signed) {
      const int32_t s = p.size == 1 ? static_cast<int8_t>(v) : static_cast<int16_t>(v);
      (void)snprintf(line, sizeof line, "%s: %d                 ", p.label, static_cast<int>(s));
    } else {
      (void)snprintf(line, sizeof line, "%s: %u                 ", p.label, static_cast<unsigned>(v));
    }
    cctm_PrintText(GPS_CMD_NAV5, line);
  }
  ConsoleReplyMessage* m = cctm_ReplyCreate(GPS_CMD_NAV5);
  cctm_ReplySend(m);
}

void cctm_Nav5Set() {
  g.pending = GPS_CONSOLE_NAV5_POLL;
  g.pending_command = GPS_CMD_NAV5;
  std::memcpy(g.nav5, g.capture, GPS_NAV5_FRAME);
  if (g.set_parameter >= 1 && g.set_parameter <= gc::kNav5Count) {
    const gc::Nav5Parameter& p = gc::kNav5[g.set_parameter - 1];
    for (uint8_t i = 0; i < p.size; ++i) g.nav5[p.offset + i] = static_cast<uint8_t>(g.set_value >> (8 * i));
  }
  (void)gps_UbxAppendChecksum(g.nav5, GPS_NAV5_FRAME - 2);
  g.frame = g.nav5;
  g.frame_length = GPS_NAV5_FRAME;
  g.completion_final = 1;
  ConsoleReplyMessage* m = cctm_ReplyCreate(GPS_CMD_NAV5);
  m->body.final = 0;
  cctm_ValueInit(&m->body.value, sidata_FLAVOUR_INT_8U);
  for (uint8_t b : g.nav5) cctm_ByteListAppend(&m->body.value, b);
  if (g.device != nullptr) gc::AskForSpace();
  cctm_ReplySend(m);
}

uint8_t cctm_GpsPending() { return g.pending; }
void cctm_GpsConsoleTestReset() { gc::ResetState(); }
