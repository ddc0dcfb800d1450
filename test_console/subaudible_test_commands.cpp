// Subaudible signalling test commands; see subaudible_test_commands.h.
#include "test_console/subaudible_test_commands.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "cp/channel/conv_machine.h"
#include "cp/network/channel_signalling.h"
#include "radio_hw/subaudible.h"
#include "radio_hw/upcalls.h"
#include "test_console/audio_path_commands.h"
#include "test_console/command_tables.h"

namespace {

constexpr uint32_t kStatusBad = 3;
constexpr uint32_t kStatusRefused = 4;

uint32_t (*g_state_source)() = nullptr;

bool Entry(const ConsoleCommand* c, const ConsoleReply* reply, uint16_t number) {
  return cctm_HandlerEntry(c, reply, cctm_IdOfNumber(number), CCTM_LOG_SUBAUD_ENTRY);
}
uint16_t U16(const ConsoleCommand* c, uint32_t i) { return static_cast<uint16_t>(cctm_IntListGet(&c->params, i)); }
bool Transmitting() { return cp_ConvModeGet() != 0; }

// 0 off, 1 on with `on_count` integers; anything else (-1) is refused.
int32_t Form(const ConsoleCommand* c, int32_t on_count) {
  const int32_t n = cctm_IntParamCount(c);
  if (n == 1 && cctm_IntListGet(&c->params, 0) == 0) return 0;
  if (n == on_count && cctm_IntListGet(&c->params, 0) == 1) return 1;
  return -1;
}

SubaudibleSetup Setup(uint32_t mode) {
  SubaudibleSetup s;
  std::memset(s.bytes, 0, sizeof s.bytes);
  sys_PutBe32(s.bytes, mode);
  return s;
}

void EncoderOff() {
  // Opcode 56/57 stops the encoder; with its DSP service slot not active
  // there is nothing running to stop.
  if (sig_EncoderReady()) sig_EncoderBegin();
  const SubaudibleSetup none = Setup(SIG_MODE_NONE);
  sig_EncoderSetup(&none);
}

// The start (opcode 54/55) needs the encoder's DSP service slot, which the
// set-up asks for: while it is not active yet the start is refused
// (status 4) and the set-up stays held.
uint32_t EncoderOn(const SubaudibleSetup& s, void (*route_on)()) {
  route_on();
  sig_EncoderSetup(&s);
  if (!sig_EncoderReady()) return kStatusRefused;
  sig_EncoderEnd(cp_SubaudibleEncodeDone);
  return 0;
}

void DecoderOff(void (*route_off)()) {
  sig_DecoderStop();
  route_off();
  const SubaudibleSetup none = Setup(SIG_MODE_NONE);
  sig_DecoderSetup(&none);
}

uint32_t DecoderOn(const SubaudibleSetup& s, void (*route_on)()) {
  route_on();
  sig_DecoderSetup(&s);
  if (!sig_DecoderReady()) return kStatusRefused;
  sig_DecoderStart();
  return 0;
}

}  // namespace

void cctm_Cmd15(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 15)) sig_Suppress();
}

void cctm_Cmd16(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 16)) return;
  uint32_t code = cp_ConvStateCode();
  if (code < 1 || code > 3) code = 0;
  if (sig_Unsuppress(static_cast<uint8_t>(code)) == 1) cp_SubaudibleEncodeResume();
}

void cctm_Cmd17(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 17)) return;
  const uint32_t state = g_state_source != nullptr ? g_state_source() : sig_DecoderGetState();
  if (state > SIG_DETECT_LOST) SYS_FATAL(state, 17);
  cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S);
  cctm_IntListAppend(&reply->value, state == SIG_DETECT_FOUND ? 1 : 0);
}

void cctm_Cmd366(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 366)) return;
  const int32_t form = Form(c, 5);
  if (form == 0) return EncoderOff();
  if (form < 0 || !Transmitting()) {
    reply->status = kStatusBad;
    return;
  }
  SubaudibleSetup s = Setup(SIG_MODE_TONE);
  for (uint32_t i = 0; i < 4; i++) sys_PutBe16(s.bytes + 4 + 2 * i, U16(c, i + 1));
  reply->status = EncoderOn(s, sig_ToneEncoderRouteOn);
}

void cctm_Cmd367(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 367)) return;
  const int32_t form = Form(c, 5);
  if (form == 0) return EncoderOff();
  if (form < 0 || !Transmitting()) {
    reply->status = kStatusBad;
    return;
  }
  SubaudibleSetup s = Setup(SIG_MODE_CODE);
  sys_PutBe32(s.bytes + 4, U16(c, 1));
  for (uint32_t i = 0; i < 3; i++) sys_PutBe16(s.bytes + 8 + 2 * i, U16(c, i + 2));
  reply->status = EncoderOn(s, sig_CodeEncoderRouteOn);
}

void cctm_Cmd368(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 368)) return;
  const int32_t form = Form(c, 4);
  if (form == 0) return DecoderOff(sig_ToneDecoderRouteOff);
  if (form < 0 || Transmitting()) {
    reply->status = kStatusBad;
    return;
  }
  SubaudibleSetup s = Setup(SIG_MODE_TONE);
  sys_PutBe32(s.bytes + 8, U16(c, 1));
  sys_PutBe16(s.bytes + 12, U16(c, 2));
  s.bytes[14] = static_cast<uint8_t>(U16(c, 3));
  reply->status = DecoderOn(s, sig_ToneDecoderRouteOn);
}

void cctm_Cmd369(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 369)) return;
  const int32_t form = Form(c, 4);
  if (form == 0) return DecoderOff(sig_CodeDecoderRouteOff);
  if (form < 0 || Transmitting()) {
    reply->status = kStatusBad;
    return;
  }
  SubaudibleSetup s = Setup(SIG_MODE_CODE);
  sys_PutBe32(s.bytes + 8, U16(c, 1));
  sys_PutBe16(s.bytes + 12, U16(c, 2));
  sys_PutBe16(s.bytes + 14, U16(c, 3));
  reply->status = DecoderOn(s, sig_CodeDecoderRouteOn);
}

void cctm_Cmd370(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 370)) return;
  if (cctm_IntParamCount(c) != 1 || cctm_IntListInRange(&c->params, 0, 0, 1) == 0) {
    reply->status = kStatusBad;
    return;
  }
  cctm_SubaudibleReportSet(cctm_IntListGet(&c->params, 0) != 0);
}

void cctm_SubaudibleStateSourceForTest(uint32_t (*source)()) { g_state_source = source; }
