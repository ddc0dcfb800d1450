// P25 test-mode commands; see test_commands.h.
#include "p25/diag/test_commands.h"

#include <cstdarg>
#include <cstdio>

#include "core/console_reply.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_requests.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/radio_owner.h"
#include "cp/core/shared_state.h"
#include "drivers/adc.h"
#include "drivers/dev_object.h"
#include "p25/diag/link_log.h"
#include "p25/diag/link_override.h"
#include "p25/diag/measurement_log.h"
#include "p25/diag/test_owner.h"
#include "p25/link/link_settings.h"
#include "p25/link/rx_path.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/iotxrx_control.h"
#include "test_console/cctm_cp_handlers.h"
#include "trunking/channel_table.h"
#include "trunking/trk_config.h"
#include "trunking/trk_cp_handlers.h"
#include "trunking/trk_quality.h"

namespace {

constexpr uint32_t kBadParameters = 3;
constexpr uint32_t kRefused = 4;
constexpr uint32_t kLine = 80;         // line buffers
constexpr uint32_t kOptionLine = 100;  // the 713 option dump
constexpr uint32_t kTableLine = 341;   // the trunked channel table
constexpr uint32_t kOwnerKindPhase2 = 0;
constexpr uint32_t kOwnerKindTest = 2;
constexpr uint32_t kChannelNone = P25_TEST_CHANNEL_NONE;
constexpr uint32_t kChannelNoneShown = 9;  // how 713 shows and takes "none"
constexpr uint16_t kTxWordMic = 0x38;
constexpr uint32_t kClearAlgorithm = 0x80;
constexpr uint16_t kTestPatternFlag = 1u << 8;  // StateFlags
constexpr uint32_t kConsoleRate = 7;            // rate code for logging on the console port
constexpr uint32_t kRfResourceTx = 4;
constexpr uint32_t kHwFlagTestAudio = 3;
constexpr uint32_t kHwFlagTestInhibit = 4;
constexpr uint32_t kUpcallContextPh2 = 2;
// The call event the test channel's mode receives: request code 0x2A, flags
// 0x10 (a voice request).
constexpr uint8_t kCallEvent[6] = {0, 0, 0, 0, 0x2A, 0x10};

P25TestOptions g_opt;

// ---- Common handler steps -------------------------------------------------

// The records are checked first: without them nothing can be read or answered.
bool Enter(const ConsoleCommand* c, const ConsoleReply* r, uint32_t id) {
  if (c == nullptr || r == nullptr) {
    log_Error(P25_TEST_LOG_NO_RECORD_ARG, HAL_HERE(), (c == nullptr ? 1u : 0u) | (r == nullptr ? 2u : 0u), id);
    return false;
  }
  if (c->id != id) log_Error(P25_TEST_LOG_WRONG_ID, HAL_HERE(), c->id, id);
  return true;
}

// The parameter count: 0 for none, the list's count for integers, -1 for any
// other kind.
int32_t Count(const ConsoleCommand* c) {
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_NONE) != 0) return 0;
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_INT_32S) == 0) return -1;
  return static_cast<int32_t>(cctm_IntListCount(&c->params));
}

int32_t Arg(const ConsoleCommand* c, uint32_t i) { return cctm_IntListGet(&c->params, i); }

// Exactly one integer parameter within lo..hi.
bool One(const ConsoleCommand* c, int32_t lo, int32_t hi) {
  return Count(c) == 1 && cctm_IntListInRange(&c->params, 0, lo, hi) != 0;
}

bool InRange(const ConsoleCommand* c, uint32_t i, int32_t lo, int32_t hi) {
  return cctm_IntListInRange(&c->params, i, lo, hi) != 0;
}

void Bad(ConsoleReply* r) { r->status = kBadParameters; }

void Result(ConsoleReply* r, int32_t value) {
  cctm_ValueInit(&r->value, sidata_FLAVOUR_INT_32S);
  cctm_IntListAppend(&r->value, value);
}

void EmptyResult(ConsoleReply* r) { cctm_ValueInit(&r->value, sidata_FLAVOUR_INT_32S); }

// One line of at most size - 1 characters under the command's id.
void PrintV(uint32_t id, char* line, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));
void PrintV(uint32_t id, char* line, size_t size, const char* format, va_list args) {
  (void)vsnprintf(line, size, format, args);
  cctm_PrintText(id, line);
}

void Print(uint32_t id, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Print(uint32_t id, const char* format, ...) {
  char line[kLine];
  va_list args;
  va_start(args, format);
  PrintV(id, line, sizeof line, format, args);
  va_end(args);
}

void SendFinal(uint32_t id) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(id);
  m->body.status = CCTM_STATUS_ANSWER;
  cctm_ReplySend(m);
}

// Holds the final reply while the owner registration is pending; a refused
// registration (its completion already cleared) is answered at once.
void HoldUntilRunning(ConsoleReply* r, uint32_t answer) {
  if (answer != 0) {
    log_Error(P25_TEST_LOG_OWNER_REFUSED, HAL_HERE(), answer, r->command_id);
    r->status = kRefused;
    return;
  }
  r->final = 0;
}

// ---- 702, 703, 762, 763: link logging -------------------------------------

// none / 0 / 1 / (n, 0..1) with n in 0..last, for the filter and TSBK menus.
struct SwitchMenu {
  void (*show)();
  void (*all_off)();
  void (*all_on)();
  uint32_t (*set)(uint32_t, uint32_t);
  int32_t last;  // highest switch number the form takes, -1: the setter decides
};

void SwitchCommand(const ConsoleCommand* c, ConsoleReply* r, const SwitchMenu& m) {
  const int32_t n = Count(c);
  if (n == 0) return m.show();
  if (n == 1 && InRange(c, 0, 0, 1)) return Arg(c, 0) == 0 ? m.all_off() : m.all_on();
  if (n != 2 || !InRange(c, 1, 0, 1)) return Bad(r);
  if (m.last >= 0 && !InRange(c, 0, 0, m.last)) return Bad(r);
  if (Arg(c, 0) < 0 || m.set(static_cast<uint32_t>(Arg(c, 0)), static_cast<uint32_t>(Arg(c, 1))) == 0) Bad(r);
}

constexpr int32_t kLastOpcode = 63;

// ---- 713: Phase 2 layer 2 debug -------------------------------------------

const char* const kHelp713[] = {
    "APCO PHASE2 L2 DEBUG COMMAND",
    "1st parameter selects test, others are test specific data.",
    "   713 0       - Deselect AP2 Channel",
    "   713 1 T R C - Select   AP2 channel (optional frequencies and logical channel)",
    "   713 2 n     - Select   Logical channel (n-> 0,1, 9=None)",
    "   713 3 n t   - TX Voice Active (n -> 0 = off, 1 = on)",
    "                 t: 0  = Mic audio",
    "                    1  = 1031 Test tone",
    "                    10 - 13: STTP-IB-1031-0/1 and alternate 0/1",
    "                    14,15:   symmetrical STTP-IB-1031-0/1",
    "                    20 - 23: STTP-IB-0-0/1  and alternate 0/1",
    "   713 4 n t   - RX Audio Active (n -> 0 = off, 1 = on)",
    "                 t: 0 = use configure settings (713 5)",
    "                    10,11:   STTP-IB-1031-0/1",
    "   713 5 n  d..- Set option 'n' to value 'd' (Use 715 5 to see options)",
};
constexpr uint32_t kHelp713Lines = sizeof kHelp713 / sizeof kHelp713[0];
static_assert(kHelp713Lines == 15);

// Test patterns of 713 3 1 t: code, source, group, logical channel.
struct Pattern {
  int32_t t;
  uint8_t code;
  uint8_t source;
  uint8_t group;
  uint8_t channel;
};
constexpr Pattern kPatterns[] = {
    {10, 1, 1, 1, 0},    {11, 1, 1, 1, 1}, {12, 1, 2, 2, 0}, {13, 1, 2, 2, 1}, {14, 0xC1, 1, 1, 0},
    {15, 0xC1, 1, 1, 1}, {20, 3, 1, 1, 0}, {21, 3, 1, 1, 1}, {22, 3, 2, 2, 0}, {23, 3, 2, 2, 1},
};

const Pattern* FindPattern(int32_t t) {
  for (const Pattern& p : kPatterns)
    if (p.t == t) return &p;
  return nullptr;
}

uint32_t ChannelSetting(int32_t n) { return n == 0 || n == 1 ? static_cast<uint32_t>(n) : kChannelNone; }

uint16_t OptionBits() {
  return static_cast<uint16_t>((g_opt.tx_offset << 3) + (g_opt.tx_without_sync != 0 ? 0x40 : 0) +
                               (g_opt.tx_symmetrical != 0 ? 0x80 : 0));
}

// Passes the Phase 2 channel link's reports that trunking handles on to it.
void TestUpcall(uint32_t context, uint32_t kind, uint32_t data) {
  if (context != kUpcallContextPh2) return;
  switch (kind) {
    case 7:
      return trk_Ph2TxDecision(data);
    case 8:
      return trk_Ph2TxOver(data);
    case 9:
      return trk_Ph2CryptoReceived(data);
    case 10:
      return trk_Ph2Status(data);
    default:
      return;
  }
}

void FlagSteps() {
  cp_HwFlagsUpdate(kHwFlagTestAudio, 1);
  cp_HwFlagsUpdateInhibit(kHwFlagTestInhibit, 0);
  cp_HwFlagsEvaluate();
}

// The call the test transmits: clear, a group call from the source address.
void SetClearCall() {
  RadioSharedState* s = cp_SharedStateModify();
  s->AlgorithmId = kClearAlgorithm;
  s->KeyId = 0;
}

void ForwardTestCall() {
  SetClearCall();
  RadioSharedState* s = cp_SharedStateModify();
  s->TxCallType = 1;
  s->OwnUnitId = g_opt.source;
  s->TxTalkgroup = static_cast<uint16_t>(g_opt.group);
  cp_ForwardChannelEvent(kCallEvent);
}

void SelectDone() {
  FlagSteps();
  cctm_PrintText(P25_CMD_PH2_DEBUG, "Select Physical Channel Request (713) OK");
  SendFinal(P25_CMD_PH2_DEBUG);
}

void PatternDone() {
  FlagSteps();
  dsp_Cmd141(g_opt.tx_word);
  ForwardTestCall();
  iotxrx_TxAudioOn();
  cctm_PrintText(P25_CMD_PH2_DEBUG, "TX Test Tone Started");
  SendFinal(P25_CMD_PH2_DEBUG);
}

void RxPatternDone() {
  FlagSteps();
  iotxrx_RxAudioOn();
  cctm_PrintText(P25_CMD_PH2_DEBUG, "RX Audio On");
  SendFinal(P25_CMD_PH2_DEBUG);
}

void DeselectDone() {
  cp_ConvNotifyCallbackSet(nullptr);
  cctm_PrintText(P25_CMD_PH2_DEBUG, "Deselect Physical Channel Request (713) OK - now in FM mode");
  SendFinal(P25_CMD_PH2_DEBUG);
}

// Takes the channel as the Phase 2 test owner with the saved frequencies and
// the logical channel setting; done runs when the channel is up.
void Select(ConsoleReply* r, P25TestCompletion done) {
  p25_TestState().logical_channel = g_opt.channel;
  (void)cp_SetLinkUpcall(&TestUpcall);
  HoldUntilRunning(r, p25_TestOwnerRegister(kOwnerKindPhase2, p25_TestOwnerPhase2Ops(), P25_TEST_OWNER_SELECTED, done));
}

void SaveCurrentFrequencies() {
  P25TestState& s = p25_TestState();
  s.tx_hz = cp_GetTxFrequency();
  s.rx_hz = cp_GetRxFrequency();
}

void SetTestIdentity() {
  P25TestState& s = p25_TestState();
  s.wacn = 1;
  s.system_id = 1;
  s.colour_code = 1;
}

void Deselect713(ConsoleReply* r) {
  p25_TestState().logical_channel = 0;
  HoldUntilRunning(r,
                   p25_TestOwnerRegister(kOwnerKindTest, p25_TestOwnerConvOps(), P25_TEST_OWNER_NONE, &DeselectDone));
}

void Select713(const ConsoleCommand* c, ConsoleReply* r, int32_t n) {
  const uint32_t t = n > 1 ? static_cast<uint32_t>(Arg(c, 1)) : 0;
  const uint32_t rx = n > 2 ? static_cast<uint32_t>(Arg(c, 2)) : 0;
  P25TestState& s = p25_TestState();
  s.tx_hz = t != 0 ? t : cp_GetTxFrequency();
  s.rx_hz = rx != 0 ? rx : cp_GetRxFrequency();
  g_opt.channel = n > 3 ? ChannelSetting(Arg(c, 3)) : kChannelNone;
  Select(r, &SelectDone);
}

void TxPattern(ConsoleReply* r, const Pattern& p) {
  g_opt.pattern = p.code;
  g_opt.source = p.source;
  g_opt.group = p.group;
  g_opt.channel = p.channel;
  SetTestIdentity();
  SetClearCall();
  cp_SharedStateModify()->StateFlags |= kTestPatternFlag;
  SaveCurrentFrequencies();
  g_opt.tx_word =
      static_cast<uint16_t>(p.code | (g_opt.tx_without_sync != 0 ? 0x40 : 0) | (g_opt.tx_symmetrical != 0 ? 0x80 : 0));
  Select(r, &PatternDone);
}

// Typed input must not stop the radio: the channel modes stop it for a stop
// or call event that the active mode has no slot for (an event only while the
// link is idle). The Phase 2 test channel takes both; the conventional mode
// neither, so TX audio outside the test channel is refused.
bool ActiveModeTakes(bool stop) {
  const ChannelModeOps* t = cp_GetChannelModeOps(cp_GetActiveChannelMode());
  if (stop) return t != nullptr && t->stop != nullptr;
  return (t != nullptr && t->event != nullptr) || cp_IsChannelLinkBusy();
}

void TxAudio713(const ConsoleCommand* c, ConsoleReply* r, int32_t n) {
  if (n < 2) return Bad(r);
  if (Arg(c, 1) == 0) {
    if (!ActiveModeTakes(true)) {
      r->status = kRefused;
      return;
    }
    cp_StopActiveChannelMode(kCallEvent);
    cctm_PrintText(P25_CMD_PH2_DEBUG, "TX Audio Off");
    iotxrx_TxAudioOff();
    g_opt.tx_word = kTxWordMic;
    dsp_Cmd141(kTxWordMic);
    return;
  }
  if (Arg(c, 1) != 1) return;
  if (n < 3) return Bad(r);
  const int32_t t = Arg(c, 2);
  if (const Pattern* p = FindPattern(t)) return TxPattern(r, *p);
  if (!ActiveModeTakes(false)) {
    r->status = kRefused;
    return;
  }
  if (t == 1) {
    dsp_Cmd141(static_cast<uint16_t>(OptionBits() | 1));
  } else {
    dsp_Cmd141(t == 0 ? static_cast<uint16_t>(OptionBits() | kTxWordMic) : kTxWordMic);
    cp_HwResourceAcquire(1, kRfResourceTx);
  }
  ForwardTestCall();
  cctm_PrintText(P25_CMD_PH2_DEBUG, "TX Audio On");
  iotxrx_TxAudioOn();
}

void RxAudio713(const ConsoleCommand* c, ConsoleReply* r, int32_t n) {
  if (n < 2) return Bad(r);
  if (Arg(c, 1) == 0) {
    iotxrx_RxAudioOff();
    cctm_PrintText(P25_CMD_PH2_DEBUG, "RX Audio Off");
    return;
  }
  if (Arg(c, 1) != 1) return;
  if (n < 3) return Bad(r);
  const int32_t t = Arg(c, 2);
  if (t == 0) {
    iotxrx_RxAudioOn();
    cctm_PrintText(P25_CMD_PH2_DEBUG, "RX Audio On");
    return;
  }
  if (t != 10 && t != 11) return;
  g_opt.channel = static_cast<uint32_t>(t - 10);
  SetTestIdentity();
  SetClearCall();
  SaveCurrentFrequencies();
  Select(r, &RxPatternDone);
}

void PrintOption(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintOption(const char* format, ...) {
  char line[kOptionLine];
  va_list args;
  va_start(args, format);
  PrintV(P25_CMD_PH2_DEBUG, line, sizeof line, format, args);
  va_end(args);
}

char Flag(uint8_t on) { return on != 0 ? 'T' : 'F'; }

void ShowOptions() {
  const RadioSharedState* s = cp_SharedStateGet();
  const P25TestState& t = p25_TestState();
  PrintOption("   [ 0] sourceAddress  = %d", static_cast<int>(g_opt.source));
  PrintOption("   [ 1] groupAddress   = %d", static_cast<int>(g_opt.group));
  PrintOption("   [ 2] algorithmId    = %d", static_cast<int>(s->AlgorithmId));
  PrintOption("   [ 3] keyId          = %d", static_cast<int>(s->KeyId));
  PrintOption("   [ 4] tx symmetrical = %d", static_cast<int>(g_opt.tx_symmetrical));
  PrintOption("   [ 5] tx without sync= %d", static_cast<int>(g_opt.tx_without_sync));
  PrintOption("   [ 6] tx offset      = %d", static_cast<int>(g_opt.tx_offset));
  PrintOption("   [ 7] Talker Validation Limit  = %d", static_cast<int>(t.talker_limit));
  PrintOption("   [ 8] Channel Has Birdie = %c", Flag(g_opt.birdie));
  PrintOption("   [10] Wacn = %d; SysId = %d; Colour Code = %d", static_cast<int>(t.wacn),
              static_cast<int>(t.system_id), static_cast<int>(t.colour_code));
  PrintOption("   [11] logicalChannel = %d",
              static_cast<int>(g_opt.channel == kChannelNone ? kChannelNoneShown : g_opt.channel));
  PrintOption("   [12] resetOldData on open MAC = %c", Flag(t.reset_old_data));
  PrintOption("   (TX Freq = %d; RX Freq = %d; Logical Chan = %d", static_cast<int>(cp_GetTxFrequency()),
              static_cast<int>(cp_GetRxFrequency()), static_cast<int>(t.logical_channel));
}

void Options713(const ConsoleCommand* c, ConsoleReply* r, int32_t n) {
  if (n == 1) return ShowOptions();
  if (n < 3) return Bad(r);
  const int32_t d = Arg(c, 2);
  const auto v = static_cast<uint32_t>(d);
  const uint8_t on = d != 0 ? 1 : 0;
  RadioSharedState* s = cp_SharedStateModify();
  P25TestState& t = p25_TestState();
  switch (Arg(c, 1)) {
    case 0:
      g_opt.source = v;
      return;
    case 1:
      g_opt.group = v;
      return;
    case 2:
      s->AlgorithmId = static_cast<uint16_t>(v);
      return;
    case 3:
      s->KeyId = static_cast<uint16_t>(v);
      return;
    case 4:
      g_opt.tx_symmetrical = on;
      return;
    case 5:
      g_opt.tx_without_sync = on;
      return;
    case 6:
      g_opt.tx_offset = v;
      return;
    case 7:
      t.talker_limit = v;
      return;
    case 8:
      g_opt.birdie = on;
      return;
    case 10:
      if (n < 5) return Bad(r);
      t.wacn = v;
      t.system_id = static_cast<uint32_t>(Arg(c, 3));
      t.colour_code = static_cast<uint32_t>(Arg(c, 4));
      return Select(r, &SelectDone);
    case 11:
      g_opt.channel = ChannelSetting(d);
      return Select(r, &SelectDone);
    case 12:
      t.reset_old_data = on;
      return;
    default:
      cctm_PrintText(P25_CMD_PH2_DEBUG, "Invalid Data Set");
      return;
  }
}

// ---- 760: the trunked channel table, one entry per tick ------------------

struct Listing {
  SwTimer* timer;  // made at the first listing and kept
  uint32_t next;
  uint32_t count;
};
Listing g_list;

uint32_t TableCount() {
  const uint32_t n = trk_ChannelTableCount();
  return n < TRK_CHANNEL_TABLE_MAX ? n : TRK_CHANNEL_TABLE_MAX;
}

void ListNext(void*) {
  if (g_list.next < g_list.count) {
    const uint32_t i = g_list.next++;
    const TrunkedChannelEntry e = trk_GetChannelTableEntry(i);
    char line[kTableLine];
    (void)snprintf(line, sizeof line, "(%2d) 0x%03x 0x%05x %03d  0x%02x     (%2d %4d)     (%2d %4d) %6d   %1d     %1d",
                   static_cast<int>(i), static_cast<unsigned>(e.system_id), static_cast<unsigned>(e.wacn),
                   static_cast<int>(e.site), static_cast<unsigned>(e.rfss), static_cast<int>(e.rx_identifier),
                   static_cast<int>(e.rx_number), static_cast<int>(e.tx_identifier), static_cast<int>(e.tx_number),
                   static_cast<int>(e.uses), static_cast<int>(e.valid), static_cast<int>(e.cch_type));
    cctm_PrintText(P25_CMD_CHANNEL_TABLE, line);
  }
  if (g_list.next < g_list.count) return;
  (void)sys_TimerStop(g_list.timer);
  SendFinal(P25_CMD_CHANNEL_TABLE);
}

// Timer context: the line is printed on the CP task.
void ListTick() { sys_PostCallNoArgs(TASK_CP, &ListNext); }

void ListTable(ConsoleReply* r) {
  const TrkSystemId id = trk_SystemIdGet();
  Print(P25_CMD_CHANNEL_TABLE, "WACN(0x%0x) SYS(0x%0x)", static_cast<unsigned>(id.wacn),
        static_cast<unsigned>(id.system_id));
  g_list.count = TableCount();
  g_list.next = 0;
  if (g_list.count == 0) {
    cctm_PrintText(P25_CMD_CHANNEL_TABLE, "No Trunked Channels available");
    return;
  }
  cctm_PrintText(P25_CMD_CHANNEL_TABLE,
                 "Num  SysId WacnId  Site RFSS RxCh(Id  Num) TxCh(Id  Num) NoOfUses Valid CCHType");
  r->final = 0;
  sys_TimerStartPeriodic(sys_TimerEnsureFn(&g_list.timer, &ListTick), P25_TEST_LIST_TICK_MS);
}

void SetSystemId(uint32_t wacn, uint32_t system_id) {
  TrkSystemId id{};
  id.wacn = wacn;
  id.system_id = static_cast<uint16_t>(system_id);
  trk_SystemIdSet(id);
}

// 731, 733..735: none -> (0, 0) and an empty list; v in 0..last -> (1, v).
void LinkSetting(const ConsoleCommand* c, ConsoleReply* r, int32_t last, void (*apply)(uint32_t, uint32_t)) {
  const int32_t n = Count(c);
  if (n == 0) {
    apply(0, 0);
    return EmptyResult(r);
  }
  if (!One(c, 0, last)) return Bad(r);
  apply(1, static_cast<uint32_t>(Arg(c, 0)));
}

}  // namespace

// ---- Handlers ---------------------------------------------------------------

void p25_TestCmd702(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_LINK_LOG)) return;
  if (Count(c) == 0) return Result(r, static_cast<int32_t>(p25_LinkLogMode()));
  if (!One(c, 0, 9)) return Bad(r);
  const auto mode = static_cast<uint32_t>(Arg(c, 0));
  p25_LinkLogSetMode(mode);
  if (mode == 4) dsp_Cmd83(1);
}

void p25_TestCmd703(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_LOG_FILTERS)) return;
  static const SwitchMenu kFilters{&p25_LinkLogShowFilters, &p25_LinkLogFiltersAllOff, &p25_LinkLogFiltersAllOn,
                                   &p25_LinkLogFilterSet, -1};
  SwitchCommand(c, r, kFilters);
}

void cctm_Cmd702(ConsoleCommand* c, ConsoleReply* r) { p25_TestCmd702(c, r); }
void cctm_Cmd703(ConsoleCommand* c, ConsoleReply* r) { p25_TestCmd703(c, r); }

void cctm_Cmd705(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_DSP83)) return;
  if (!One(c, 0, 1)) return Bad(r);
  dsp_Cmd83(static_cast<uint16_t>(Arg(c, 0)));
}

void cctm_Cmd707(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_STATS)) return;
  if (Count(c) == 0) return Result(r, trk_CountersEnabled());
  if (!One(c, 0, 8)) return Bad(r);
  const int32_t k = Arg(c, 0);
  switch (k) {
    case 0:
      p25_TxStatsDisable();
      return trk_CountersDisable();
    case 1:
      p25_TxStatsEnable();
      trk_CountersEnable();
      return trk_CountersReset();
    case 2:
      return Result(r, static_cast<int32_t>(trk_GetTrafficEvents()));
    case 3:
      return Result(r, static_cast<int32_t>(trk_GetTrafficEventsPlain()));
    case 4:
      return Result(r, static_cast<int32_t>(trk_GetFirstTrafficEvents()));
    case 5:
      return Result(r, static_cast<int32_t>(trk_GetFirstTrafficEventsPlain()));
    case 6:
      return Result(r, trk_GetSignalStrength());
    case 7: {
      const TxStatistics s = p25_TxStatsRead();
      return Print(P25_CMD_STATS, "RESET(%d) TSBK(%d) GRP(%d) UU(%d) DP(%d)", static_cast<int>(s.link_inits),
                   static_cast<int>(s.signalling), static_cast<int>(s.voice_class1), static_cast<int>(s.voice_other),
                   static_cast<int>(s.data));
    }
    default:
      return p25_TxStatsReset();
  }
}

void cctm_Cmd708(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_DSP127)) return;
  if (!One(c, 0, 5)) return Bad(r);
  dsp_Cmd127(static_cast<uint16_t>(Arg(c, 0)));
}

void cctm_Cmd709(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_QUALITY)) return;
  if (!One(c, 1, 2)) return Bad(r);
  const bool second = Arg(c, 0) == 1;
  const uint16_t v = second ? trk_GetQualityParamB() : trk_GetQualityLimit(9999);
  if (v == (second ? TRK_QUALITY_B_UNKNOWN : TRK_QUALITY_UNKNOWN)) return cctm_PrintText(P25_CMD_QUALITY, "?");
  Print(P25_CMD_QUALITY, "%3d", static_cast<int>(static_cast<int16_t>(v)));
}

void cctm_Cmd710(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_MEAS_TEST)) return;
  if (!One(c, 0, 14)) return Bad(r);
  const auto v = static_cast<uint32_t>(Arg(c, 0));
  P25TestState& s = p25_TestState();
  P25TestCompletion done = &p25_MeasTestStop;
  uint32_t state = P25_TEST_OWNER_NONE;
  if (v != 0) {
    if (iotxrx_RfBusy()) {
      r->status = kRefused;
      return;
    }
    s.dsp_test = v;
    cp_RadioOwnerFlagSet();
    done = &p25_MeasTestStart;
    state = P25_TEST_OWNER_SELECTED;
  }
  dsp_Cmd139(0);
  s.logical_channel = 0;
  const uint32_t answer = p25_TestOwnerRegister(kOwnerKindTest, p25_TestOwnerConvOps(), state, done);
  // A refused start must not leave its test number for a later one.
  if (answer != 0) s.dsp_test = P25_TEST_DSP_NONE;
  HoldUntilRunning(r, answer);
}

void cctm_Cmd713(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_PH2_DEBUG)) return;
  const int32_t n = Count(c);
  if (n == 0) {
    r->final = 0;
    return cctm_PrintLines(P25_CMD_PH2_DEBUG, kHelp713, kHelp713Lines);
  }
  if (n < 0 || n > 5) return Bad(r);
  const int32_t s = Arg(c, 0);
  if (s < 0 || s > 5) {
    cctm_PrintText(P25_CMD_PH2_DEBUG, "Invalid Test request");
    cctm_PrintNumber(P25_CMD_PH2_DEBUG, s);
    cctm_PrintNumber(P25_CMD_PH2_DEBUG, n > 1 ? Arg(c, 1) : 0);
    cctm_PrintNumber(P25_CMD_PH2_DEBUG, n > 2 ? Arg(c, 2) : 0);
    return;
  }
  switch (s) {
    case 0:
      return Deselect713(r);
    case 1:
      return Select713(c, r, n);
    case 2:
      if (n < 2) return Bad(r);
      g_opt.channel = ChannelSetting(Arg(c, 1));
      return Select(r, &SelectDone);
    case 3:
      return TxAudio713(c, r, n);
    case 4:
      return RxAudio713(c, r, n);
    default:
      return Options713(c, r, n);
  }
}

void cctm_Cmd715(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_DSP_MODE)) return;
  if (!One(c, 0, 6)) return Bad(r);
  const int32_t v = Arg(c, 0);
  switch (v) {
    case 0:
      return dsp_Cmd124(0);
    case 1:
      return dsp_Cmd124(2);
    case 5:
      return dsp_Cmd123(3);
    case 6:
      return dsp_Cmd124(3);
    default:
      cp_SharedStateModify()->ForcedMode = static_cast<uint32_t>(v - 2);
      return trk_SetForcedModeRequest(1);
  }
}

void cctm_Cmd716(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_MEAS_LOG)) return;
  if (Count(c) != 1) return Bad(r);
  const int32_t v = Arg(c, 0);
  switch (v) {
    case 0:
      return p25_MeasLogStop();
    case 1:
      if (iotxrx_RfBusy()) {
        r->status = kRefused;
        return;
      }
      return p25_MeasLogStart();
    case 11:
    case 12: {
      IoDevice* port = cctm_ConsolePortGet();
      if (port == nullptr) {
        r->status = kRefused;
        return;
      }
      SerialPortConfig config{};
      io_DevGetConfig(port, &config);
      config.rate = kConsoleRate;
      io_DevSetConfig(port, &config);
    }
      [[fallthrough]];
    case 10:
      (void)p25_MeasLogSetOutput(static_cast<uint32_t>(v - 10));
      return;
    case 20:
    case 21:
    case 22:
      (void)p25_MeasLogSetColumns(static_cast<uint32_t>(v - 20));
      return;
    default:
      return Bad(r);
  }
}

void cctm_Cmd720(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_RX_CALL)) return;
  if (Count(c) != 0) return Bad(r);
  const RadioSharedState* s = cp_SharedStateGet();
  if (s->ChannelKind != 2) return cctm_PrintText(P25_CMD_RX_CALL, "Not an APCO Channel");
  const auto nac = static_cast<unsigned>(s->CallNac);
  const auto mfid = static_cast<unsigned>(s->RxMfid);
  const auto alg = static_cast<unsigned>(s->RxAlgorithmId);
  const auto lsd = static_cast<unsigned>(p25_RxGetLowSpeedData());
  const auto src = static_cast<unsigned long>(s->RxSourceUnit);
  switch (s->CallType) {
    case 1:
      return Print(P25_CMD_RX_CALL, "NAC(%3x) TG(%4x) SRC(%6lx) MFID(%2x) ALGID(%2x) LSD(%2x)", nac,
                   static_cast<unsigned>(s->RxTalkgroup), src, mfid, alg, lsd);
    case 2:
      return Print(P25_CMD_RX_CALL, "NAC(%3x) TRG(%6lx) SRC(%6lx) MFID(%2x) ALGID(%2x) LSD(%2x)", nac,
                   static_cast<unsigned long>(s->RxTargetUnit), src, mfid, alg, lsd);
    case 3:
      return Print(P25_CMD_RX_CALL, "TSBK: NAC(%3x) SRC(%lx)", nac, src);
    default:
      return cctm_PrintText(P25_CMD_RX_CALL, "INVALID Call Type");
  }
}

void cctm_Cmd721(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_TX_PARAMS)) return;
  const int32_t n = Count(c);
  if (n == 0) {
    const RadioSharedState* s = cp_SharedStateGet();
    return Print(P25_CMD_TX_PARAMS, "0:NAC(%3x) 1:TG(%4x) 2:TRG(%6x) 3:MFID(%2x) 4:ALGID(%2x) 5:LSD(%2x)",
                 static_cast<unsigned>(s->TxNac), static_cast<unsigned>(p25_TxTalkgroupGet()),
                 static_cast<unsigned>(s->TxTargetUnit), static_cast<unsigned>(s->TxMfid),
                 static_cast<unsigned>(s->AlgorithmId), static_cast<unsigned>(p25_TxGetLowSpeedData()));
  }
  if (n != 2 || !InRange(c, 0, 0, 6)) return Bad(r);
  const auto d = static_cast<uint32_t>(Arg(c, 1));
  RadioSharedState* s = cp_SharedStateModify();
  switch (Arg(c, 0)) {
    case 0:
      s->TxNac = static_cast<uint16_t>(d);
      return;
    case 1:
      s->TxTalkgroup = static_cast<uint16_t>(d);
      return;
    case 2:
      s->TxTargetUnit = d;
      return;
    case 3:
      s->TxMfid = static_cast<uint16_t>(d);
      return;
    case 4:
      s->AlgorithmId = static_cast<uint16_t>(d);
      return;
    case 5:
      return p25_TxSetLowSpeedData(static_cast<uint16_t>(d));
    default:
      return;  // 6: accepted, nothing to set
  }
}

void cctm_Cmd731(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_220)) return;
  LinkSetting(c, r, 1000, &p25_TestCmd220Apply);
}

void cctm_Cmd732(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_221)) return;
  const int32_t n = Count(c);
  if (n == 0) {
    p25_TestCmd221Apply(0);
    return EmptyResult(r);
  }
  if (!One(c, 0, 3)) return Bad(r);
  p25_TestCmd221Apply(static_cast<uint32_t>(Arg(c, 0)));
}

void cctm_Cmd733(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_222)) return;
  LinkSetting(c, r, 0xFFFF, &p25_TestCmd222Apply);
}

void cctm_Cmd734(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_223)) return;
  LinkSetting(c, r, 0xFFFF, &p25_TestCmd223Apply);
}

void cctm_Cmd735(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_224)) return;
  LinkSetting(c, r, 0xFFFF, &p25_TestCmd224Apply);
}

void cctm_Cmd750(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_STATUS_LINES)) return;
  if (Count(c) != 1) return Bad(r);
  const auto mode = static_cast<unsigned>(cp_SharedStateGet()->ChannelKind & 0xFF);
  const auto rx = static_cast<unsigned>(cp_GetRxFrequency());
  const auto modem = static_cast<unsigned>(cp_GetModemConfigIndex());
  switch (Arg(c, 0)) {
    case 0:
      return Print(P25_CMD_STATUS_LINES, "T%08x%02x%02x%02x", rx, static_cast<unsigned>(cp_GetTxLevel()), modem, mode);
    case 1: {
      uint8_t level = 0;
      if (!io_ReadVolumeKnob(&level)) level = 0;
      return Print(P25_CMD_STATUS_LINES, "R%08x%02x%02x%02x", rx, static_cast<unsigned>(level), modem, mode);
    }
    case 2:
      return Print(P25_CMD_STATUS_LINES, "Tx=%09d  Rx=%09d", static_cast<int>(cp_GetTxFrequency()),
                   static_cast<int>(cp_GetRxFrequency()));
    case 4:
      p25_LinkLogShowIdentifiers(P25_CMD_STATUS_LINES);
      return cctm_PrintText(P25_CMD_STATUS_LINES, " ");
    default:
      return Bad(r);
  }
}

void cctm_Cmd751(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_IDENTITY)) return;
  const int32_t n = Count(c);
  if (n == 0) {
    const RadioSharedState* s = cp_SharedStateGet();
    return Print(P25_CMD_IDENTITY, "%03x%04x%08lx%08lx%02x%04x%2x%04x%02x", static_cast<unsigned>(s->TxNac),
                 static_cast<unsigned>(s->TxTalkgroup), static_cast<unsigned long>(s->TxTargetUnit),
                 static_cast<unsigned long>(s->OwnUnitId), static_cast<unsigned>(s->TxMfid),
                 static_cast<unsigned>(p25_TxGetLowSpeedData()), static_cast<unsigned>(s->AlgorithmId),
                 static_cast<unsigned>(s->KeyId), static_cast<unsigned>(s->LinkWord));
  }
  if (n != 8 && n != 9) return Bad(r);
  RadioSharedState* s = cp_SharedStateModify();
  s->TxNac = static_cast<uint16_t>(Arg(c, 0));
  s->TxTalkgroup = static_cast<uint16_t>(Arg(c, 1));
  s->TxTargetUnit = static_cast<uint32_t>(Arg(c, 2));
  s->OwnUnitId = static_cast<uint32_t>(Arg(c, 3));
  s->TxMfid = static_cast<uint16_t>(Arg(c, 4));
  p25_TxSetLowSpeedData(static_cast<uint16_t>(Arg(c, 5)));
  s->AlgorithmId = static_cast<uint16_t>(Arg(c, 6));
  s->KeyId = static_cast<uint16_t>(Arg(c, 7));
  if (n == 9) s->LinkMode = static_cast<uint32_t>(Arg(c, 8));
}

void cctm_Cmd753(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_LINK_CONTROL)) return;
  const int32_t n = Count(c);
  if (n == 0) return;
  if (n != static_cast<int32_t>(P25_LC_BYTES)) return Bad(r);
  uint8_t lc[P25_LC_BYTES];
  for (uint32_t i = 0; i < P25_LC_BYTES; ++i) lc[i] = static_cast<uint8_t>(Arg(c, i));
  p25_TxSetLinkControl(lc);
}

void cctm_Cmd760(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_CHANNEL_TABLE)) return;
  const int32_t n = Count(c);
  if (n == 0) return ListTable(r);
  if (n == 2) {
    SetSystemId(static_cast<uint32_t>(Arg(c, 0)), static_cast<uint32_t>(Arg(c, 1)));
    return cctm_PrintText(P25_CMD_CHANNEL_TABLE, "Config Set");
  }
  if (n != 1) return Bad(r);
  switch (Arg(c, 0)) {
    case 0:
      trk_ChannelTableReset();
      return cctm_PrintText(P25_CMD_CHANNEL_TABLE, "All Erased");
    case 1:
      trk_ChannelTableReset();  // the default image is the empty table
      return cctm_PrintText(P25_CMD_CHANNEL_TABLE, "All Default");
    case 2:
      SetSystemId(0, 0);
      return cctm_PrintText(P25_CMD_CHANNEL_TABLE, "Config Erased");
    default:
      return;
  }
}

void cctm_Cmd761(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_OVERRIDE)) return;
  const int32_t n = Count(c);
  if (n == 0) return p25_LinkOverrideShow();
  if (n == 1 && InRange(c, 0, 0, 1)) {
    if (Arg(c, 0) == 0) return p25_LinkOverrideStop();
    if (p25_LinkOverrideApply() == 0) r->status = kRefused;
    return;
  }
  // Lengths 3 (control channel), 5 (traffic, following grants), 7 (traffic,
  // fixed channel identifier and number).
  const bool shape_ok = n == 3 || n == 5 || n == 7;
  if (!shape_ok) return Bad(r);
  for (uint32_t i = 0; i < 4 && i < static_cast<uint32_t>(n); ++i)
    if (!InRange(c, i, 0, 1)) return Bad(r);
  const int32_t p1 = Arg(c, 0);
  const int32_t p4 = n > 3 ? Arg(c, 3) : 0;
  if ((n == 3) != (p1 == 0) || (n == 5 && p4 != 0) || (n == 7 && p4 != 1)) return Bad(r);
  if (n == 7 && (!InRange(c, 5, 0, 15) || !InRange(c, 6, 0, 4095))) return Bad(r);
  const auto p2 = static_cast<uint8_t>(Arg(c, 1));
  const auto p3 = static_cast<uint8_t>(Arg(c, 2));
  const auto p5 = static_cast<uint8_t>(n > 5 ? Arg(c, 5) : 0);
  const auto p6 = static_cast<uint16_t>(n > 6 ? Arg(c, 6) : 0);
  if (p25_LinkOverrideSet(p2 == 0, p1 == 0, p3, static_cast<uint8_t>(p4), p5, p6) == 0) r->status = kRefused;
}

void cctm_Cmd762(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_OSP_LOG)) return;
  static const SwitchMenu kOsp{&p25_LinkLogShowOsp, &p25_LinkLogOspAllOff, &p25_LinkLogOspAllOn, &p25_LinkLogOspSet,
                               kLastOpcode};
  SwitchCommand(c, r, kOsp);
}

void cctm_Cmd763(ConsoleCommand* c, ConsoleReply* r) {
  if (!Enter(c, r, P25_CMD_ISP_LOG)) return;
  static const SwitchMenu kIsp{&p25_LinkLogShowIsp, &p25_LinkLogIspAllOff, &p25_LinkLogIspAllOn, &p25_LinkLogIspSet,
                               kLastOpcode};
  SwitchCommand(c, r, kIsp);
}

const P25TestCommandRow p25_kTestCommands[P25_TEST_COMMAND_COUNT] = {
    {P25_CMD_LINK_LOG, &cctm_Cmd702},  {P25_CMD_LOG_FILTERS, &cctm_Cmd703},  {P25_CMD_DSP83, &cctm_Cmd705},
    {P25_CMD_STATS, &cctm_Cmd707},     {P25_CMD_DSP127, &cctm_Cmd708},       {P25_CMD_QUALITY, &cctm_Cmd709},
    {P25_CMD_MEAS_TEST, &cctm_Cmd710}, {P25_CMD_PH2_DEBUG, &cctm_Cmd713},    {P25_CMD_DSP_MODE, &cctm_Cmd715},
    {P25_CMD_MEAS_LOG, &cctm_Cmd716},  {P25_CMD_RX_CALL, &cctm_Cmd720},      {P25_CMD_TX_PARAMS, &cctm_Cmd721},
    {P25_CMD_220, &cctm_Cmd731},       {P25_CMD_221, &cctm_Cmd732},          {P25_CMD_222, &cctm_Cmd733},
    {P25_CMD_223, &cctm_Cmd734},       {P25_CMD_224, &cctm_Cmd735},          {P25_CMD_STATUS_LINES, &cctm_Cmd750},
    {P25_CMD_IDENTITY, &cctm_Cmd751},  {P25_CMD_LINK_CONTROL, &cctm_Cmd753}, {P25_CMD_CHANNEL_TABLE, &cctm_Cmd760},
    {P25_CMD_OVERRIDE, &cctm_Cmd761},  {P25_CMD_OSP_LOG, &cctm_Cmd762},      {P25_CMD_ISP_LOG, &cctm_Cmd763},
};

const P25TestOptions& p25_TestOptions() { return g_opt; }

void p25_TestCommandsTestReset() {
  g_opt = P25TestOptions{};
  g_list = Listing{};
}
