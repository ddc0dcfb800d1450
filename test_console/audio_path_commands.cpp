// Audio path and routing commands; see audio_path_commands.h.
#include "test_console/audio_path_commands.h"

#include "core/post_value.h"
#include "core/task.h"
#include "cp/audio/audio_profiles.h"
#include "cp/audio/output_stage.h"
#include "drivers/volume_knob.h"
#include "radio_hw/audio_outputs.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "radio_hw/subaudible.h"
#include "test_console/command_tables.h"

namespace {

constexpr uint32_t kReportId = 131;
constexpr uint32_t kWatchId = 142;
constexpr uint32_t kStatusBad = 3;
constexpr uint32_t kResourceMask = 4;
constexpr int32_t kDefaultAction = 4;  // 74 without an action: none

uint8_t g_report;

bool Entry(const ConsoleCommand* c, const ConsoleReply* reply, uint16_t number) {
  return cctm_HandlerEntry(c, reply, cctm_IdOfNumber(number), CCTM_LOG_AUDIO_ENTRY);
}

// Exactly two integers {keyword, flag}; false (status 3) otherwise.
bool KeywordAndFlag(const ConsoleCommand* c, ConsoleReply* reply, int32_t* keyword, bool* on) {
  if (cctm_IntParamCount(c) != 2) {
    reply->status = kStatusBad;
    return false;
  }
  *keyword = cctm_IntListGet(&c->params, 0);
  *on = cctm_IntListGet(&c->params, 1) != 0;
  return true;
}

const PathListenerFn kWatch = cctm_PathOwnerCallback;

}  // namespace

void cctm_Cmd18(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 18)) cp_AudioTestOn();
}
void cctm_Cmd19(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 19)) cp_AudioTestOff();
}
void cctm_Cmd20(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 20)) path_SetMode(1);
}
void cctm_Cmd21(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 21)) path_SetMode(2);
}
void cctm_Cmd22(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 22)) cp_HwResourceAcquire(0, kResourceMask);
}
void cctm_Cmd23(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 23)) cp_HwResourceAcquire(1, kResourceMask);
}

void cctm_Cmd308(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 308)) return;
  int32_t k = 0;
  bool on = false;
  if (!KeywordAndFlag(c, reply, &k, &on)) return;
  enum : int32_t { kDe = 0, kRh = 1, kEx = 3, kAf = 4 };
  if (k == kDe || k == kAf) iotxrx_SetRoute15Or20(on);
  if (k == kRh || k == kAf) iotxrx_SetRoute13(on);
  if (k == kEx || k == kAf) iotxrx_SetRoute22(on);
}

void cctm_Cmd309(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 309)) return;
  int32_t k = 0;
  bool on = false;
  if (!KeywordAndFlag(c, reply, &k, &on)) return;
  enum : int32_t { kPe = 0, kCo = 3, kAf = 4 };
  if (k == kPe || k == kAf) iotxrx_SetRouteEntry10(on);
  if (k == kCo || k == kAf) iotxrx_SetRouteEntry0(on);
}

void cctm_Cmd321(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 321)) return;
  if (cctm_IntParamCount(c) != 1) {
    reply->status = kStatusBad;
    return;
  }
  const int32_t v = cctm_IntListGet(&c->params, 0);
  if (v == 0) return ioapas_LeavePathMode3();
  if (v == 1) return ioapas_EnterPathMode3();
  if (v >= 100 && v <= 131) return dsp_Cmd148(static_cast<uint16_t>(v - 100));
  reply->status = kStatusBad;
}

void cctm_Cmd346(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 346)) ioapas_RouteGroupLatch();
}
void cctm_Cmd347(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 347)) ioapas_RouteGroupReleaseLatch();
}
void cctm_Cmd348(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 348)) ioapas_Route21On();
}
void cctm_Cmd349(ConsoleCommand* c, ConsoleReply* reply) {
  if (Entry(c, reply, 349)) ioapas_Route21Off();
}

void cctm_Cmd381(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 381)) return;
  if (cctm_IntParamCount(c) != 1 || cctm_IntListInRange(&c->params, 0, 0, 1) == 0) {
    reply->status = kStatusBad;
    return;
  }
  cctm_PathOwnerWatchSet(cctm_IntListGet(&c->params, 0) != 0);
}

void cctm_Cmd110(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 110)) return;
  if (cctm_IntParamCount(c) != 1 || cctm_IntListInRange(&c->params, 0, 0, 255) == 0) {
    reply->status = kStatusBad;
    return;
  }
  cp_AudioVolumeSet(static_cast<uint8_t>(cctm_IntListGet(&c->params, 0)));
  io_VolumeSuppress();
}

void cctm_Cmd138(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 138)) return;
  if (cctm_IntParamCount(c) != 1 || cctm_IntListInRange(&c->params, 0, 0, 1) == 0) {
    reply->status = kStatusBad;
    return;
  }
  (void)cp_AudioProfileTypeSet(static_cast<uint32_t>(cctm_IntListGet(&c->params, 0)) + 1);
}

void cctm_Cmd74(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 74)) return;
  const int32_t n = cctm_IntParamCount(c);
  const bool ok = (n == 1 || n == 2) && cctm_IntListInRange(&c->params, 0, 0, 3) != 0 &&
                  (n == 1 || cctm_IntListInRange(&c->params, 1, 0, 4) != 0);
  if (!ok) {
    reply->status = kStatusBad;
    return;
  }
  const int32_t action = n == 2 ? cctm_IntListGet(&c->params, 1) : kDefaultAction;
  ioapas_OutputOverride(static_cast<uint32_t>(cctm_IntListGet(&c->params, 0)), static_cast<uint32_t>(action));
}

// The owner id is the call-back itself: each registration takes one more
// slot of the arbiter's owner table, each removal frees one.
void cctm_PathOwnerWatchSet(bool on) {
  if (on) {
    path_RegisterOwner(&kWatch);
  } else {
    path_UnregisterOwner(&kWatch);
  }
}

void cctm_PathOwnerCallback(const uint32_t* state) {
  sys_PostValue(TASK_CP, [](void* args) { cctm_PathOwnerReport(sys_ValueOf<uint32_t>(args)); }, *state);
}

void cctm_PathOwnerReport(uint32_t state) { cctm_PrintNumber(kWatchId, state == 1 ? 1 : 0); }

void cctm_SubaudibleReportSet(bool on) {
  g_report = on ? 1 : 0;
  sig_DecoderSetCallback(on ? cctm_SubaudibleReport : nullptr);
}

void cctm_SubaudibleReport(uint32_t) {
  if (g_report == 0) return;
  cctm_PrintNumber(kReportId, sig_DecoderGetState() == SIG_DETECT_FOUND ? 1 : 0);
}
