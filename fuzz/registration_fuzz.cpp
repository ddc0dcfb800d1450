// Fuzz target: the registration answers and authentication demands heard on
// a trunked control channel (events 0x20, 0x24, 0x27, 0x28, 0x2A, 0x2B,
// 0x2C, 0x2D, 0x2F, 0x31, 0x38 with payloads from the input) to the
// registration request service of a radio in its alternate state, on a known
// site of its own system, with an authentication key stored. The request
// queue's sends go to a tap that answers them as sent.
#include <cstring>

#include "core/msg.h"
#include "core/task.h"
#include "cp/core/shared_state.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "keymgmt/kmm_auth_keys.h"
#include "platform/testkit/machine.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "trunking/isp_queue.h"
#include "trunking/registration_requests.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_site.h"

namespace {

constexpr uint16_t kTrunkedChannel = 2;  // the factory codeplug's trunked channel
constexpr uint32_t kIds[] = {0x20, 0x24, 0x27, 0x28, 0x2A, 0x2B, 0x2C, 0x2D, 0x2F, 0x31, 0x38};
constexpr uint32_t kIdCount = sizeof kIds / sizeof kIds[0];
constexpr uint32_t kPayloadBytes = 28;  // offsets 36..63: every field the service reads

struct Run {
  bool ready;
  bool code;
  bool response;
  uint32_t wacn, unit;
  uint16_t system;
};
Run g_run;

void Result(const RegResult*) { g_run.code = true; }
void Done(uint32_t, uint32_t) {}

void Link(const uint8_t* m) {
  if ((m[13] & 0x3F) == 0x38) g_run.response = true;
  trk_InboundSignallingDone(nullptr);
}

void Setup(void*) {
  const uint64_t s = cfg_GetNetworkOwnSuid(cfg_GetChannelNetworkRaw(kTrunkedChannel));
  g_run.wacn = static_cast<uint32_t>(s >> 36);
  g_run.system = static_cast<uint16_t>(s >> 24 & 0xFFF);
  g_run.unit = static_cast<uint32_t>(s & 0xFFFFFF);
  RadioSharedState* st = cp_SharedStateModify();
  st->NetworkType = TRK_NETWORK_P25_TRUNKED;
  trk_NetworkSetupTestSetHome({g_run.wacn, g_run.system, 1, 0});
  SiteRecord r = trk_SiteTestCurrent();
  r.wacn = g_run.wacn;
  r.systemId = g_run.system;
  r.rfssId = 2;
  r.siteId = 3;
  r.lra = 1;
  r.networkActive = 1;
  r.nac = st->RxNac;
  trk_SiteApplyNetworkStatus(&r);
  trk_SiteApplyRfssStatus(&r);
  trk_EventSetOwnUnitId(g_run.unit);
  trk_EventSetOwnSuid(g_run.wacn, g_run.system, g_run.unit);
  uint8_t key[KMM_AUTH_KEY_BYTES];
  for (uint32_t i = 0; i < sizeof key; ++i) key[i] = static_cast<uint8_t>(0x40 + i);
  (void)kmm_AuthKeyStore(key, {g_run.unit, g_run.system, g_run.wacn});
  trk_AuthChannelChanged(kTrunkedChannel);
  trk_RegInstall(Result);
  g_run.ready = true;
}

void SetupPers(void*) {
  ChannelContext* c = trk_ChannelContextTestEdit();
  c->networkType = TRK_NETWORK_P25_TRUNKED;
  c->ownSuid = {g_run.unit, g_run.system, g_run.wacn};
  trk_IspSetLinkTap(Link);
}

// Input: records of a kind byte k and 28 payload bytes (event offsets
// 36..63). k mod 12 below 11: the event kIds[k mod 12], addressed to the
// radio (target and full identity its own) when k bit 7 is set, else to the
// target the payload's first bytes give; 11: a request of the service
// (kind: the first payload byte mod 5). The machine runs (k >> 4 & 7) x 100
// + 10 ms after each record.
void RunInput(const uint8_t* data, size_t size) {
  g_run = Run{};
  try {
    sys_PostCallNoArgs(TASK_CP, Setup);
    tk::RunUntil([] { return g_run.ready; }, 1'000);
    sys_PostCallNoArgs(TASK_PERS, SetupPers);
    tk::RunFor(20);
    size_t at = 0;
    while (at < size) {
      const uint8_t k = data[at++];
      uint8_t p[kPayloadBytes] = {};
      for (uint32_t i = 0; i < kPayloadBytes && at < size; ++i) p[i] = data[at++];
      const uint32_t kind = k % 12;
      if (kind < kIdCount) {
        TrkEvent e{};
        trk_EventWrite(&e, TRK_EV_ID, 4, kIds[kind]);
        std::memcpy(e.bytes + TRK_EV_PAYLOAD, p, sizeof p);
        if ((k & 0x80) != 0) {
          trk_EventWrite(&e, TRK_EV_TARGET, 4, g_run.unit);
          trk_EventWrite(&e, TRK_EV_REG_WACN, 4, g_run.wacn);
          trk_EventWrite(&e, TRK_EV_REG_SYSTEM, 2, g_run.system);
          trk_EventWrite(&e, TRK_EV_REG_UNIT, 4, g_run.unit);
        } else {
          trk_EventWrite(&e, TRK_EV_TARGET, 4, static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]));
        }
        trk_EventPublish(&e);
      } else {
        void* args = sys_PostCall(
            TASK_CP,
            [](void* a) {
              const OwnSuid own{g_run.unit, g_run.system, g_run.wacn};
              const TrkHomeIdentity tg{0x1234, 0, 0};
              switch (*static_cast<uint8_t*>(a) % 5) {
                case 0:
                  trk_RegSendUnitRegistration(Done, own);
                  break;
                case 1:
                  trk_RegSendGroupAffiliation(Done, own.unitId, tg);
                  break;
                case 2:
                  trk_RegSendAffiliationQueryResponse(Done, own.unitId, 0x1234, 0x5678);
                  break;
                case 3:
                  trk_RegSendLocationRegistration(Done, own, own.unitId, 0x1234, 1, 2, 0);
                  break;
                default:
                  trk_RegSendDeregistration(Done, own);
                  break;
              }
            },
            1);
        std::memcpy(args, p, 1);
        sys_PostCommit(TASK_CP);
      }
      tk::RunFor((k >> 4 & 7) * 100 + 10);
    }
    tk::RunFor(16'000);  // the authentication's supervision
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("registration_events", "events", stop);
  }
  if (g_run.code) fz::Reach("registration: result code");
  if (g_run.response) fz::Reach("registration: authentication response sent");
}

}  // namespace

int kr_FuzzRegistrationEvents(const uint8_t* data, size_t size) {
  fz::RunOnCopy("registration_events", fz::kRadioAlternate, RunInput, data, size);
  return 0;
}
