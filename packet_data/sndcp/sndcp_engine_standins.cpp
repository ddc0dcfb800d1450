#include "packet_data/sndcp/sndcp_engine_standins.h"

#include "core/heap.h"
#include "cp/network/data_service.h"
#include "platform/hal/hal.h"

namespace {

SndcpEngineStandinsFake g_fake;

void Record(const std::string& s) { g_fake.calls.push_back(s); }

}  // namespace

SndcpEngineStandinsFake* sndcp_EngineStandinsFake() { return &g_fake; }
void sndcp_EngineStandinsTestReset() { g_fake = SndcpEngineStandinsFake{}; }

void sndcp_ConIndSend(uint8_t clId, const SndcpConInd& ind) {
  PLACEHOLDER("sndcp_ConIndSend");
  Record("ConInd " + std::to_string(clId) + " " + std::to_string(ind.snHdl) + " " + std::to_string(ind.connection) +
         " " + std::to_string(ind.IpAddr) + " " + std::to_string(ind.MTU));
}

void sndcp_DeactivationQueue(const SndcpDeactivationBody& body) {
  PLACEHOLDER("sndcp_DeactivationQueue");
  g_fake.deactivations.push_back(body);
  Record("DeactivationQueue " + std::to_string(body.NSAPI) + " " + std::to_string(body.notify) + " " +
         std::to_string(reinterpret_cast<uintptr_t>(body.cookie)));
}

uint32_t sndcp_ProcMatchAccept(uint32_t nsapi, uint32_t* version) {
  PLACEHOLDER("sndcp_ProcMatchAccept");
  if (g_fake.waitingNsapi == 0 || g_fake.waitingNsapi != nsapi) return 0;
  *version = 2;
  return 1;
}

void sndcp_ProcAcceptApply(const SndcpAcceptParams& params) {
  PLACEHOLDER("sndcp_ProcAcceptApply");
  g_fake.accepts.push_back(params);
  g_fake.acceptApn.emplace_back(params.Apn, params.Apn + (params.Apn != nullptr ? params.ApnLen : 0));
  g_fake.acceptPco.emplace_back(params.Pco, params.Pco + (params.Pco != nullptr ? params.PcoLen : 0));
  sys_Free(params.Apn);
  sys_Free(params.Pco);
  Record("ProcAcceptApply " + std::to_string(params.NAT) + " " + std::to_string(params.IpAddr) + " " +
         std::to_string(params.MTU) + " " + std::to_string(params.PComp));
}

void sndcp_ProcRejectApply(uint32_t cause) {
  PLACEHOLDER("sndcp_ProcRejectApply");
  Record("ProcRejectApply " + std::to_string(cause));
}

uint32_t sndcp_ProcActive() {
  PLACEHOLDER("sndcp_ProcActive");
  return g_fake.procActive;
}

uint32_t sndcp_ContextWorkPending() {
  PLACEHOLDER("sndcp_ContextWorkPending");
  return g_fake.workPending;
}

void sndcp_GuardTimerDelete() {
  PLACEHOLDER("sndcp_GuardTimerDelete");
  Record("GuardTimerDelete");
}

void sndcp_RxUserData(ByteStream* datagram, uint32_t unconfirmed) {
  PLACEHOLDER("sndcp_RxUserData");
  ++g_fake.rxUserData;
  Record("RxUserData " + std::to_string(unconfirmed));
  pd_DatagramRelease(datagram, 0);
}

bool sndcp_LinkTxBusy() {
  PLACEHOLDER("sndcp_LinkTxBusy");
  return g_fake.linkTxBusy;
}

bool sndcp_TxBusy() {
  PLACEHOLDER("sndcp_TxBusy");
  return g_fake.txBusy;
}

void sndcp_AccessControlSet(uint32_t tag, SndcpTagDoneFn done, uint16_t dac) {
  PLACEHOLDER("sndcp_AccessControlSet");
  Record("AccessControlSet " + std::to_string(dac));
  if (done != nullptr) done(tag);
}

void sndcp_AccessStandby(uint32_t tag, SndcpStandbyDoneFn done, uint8_t a, uint8_t b) {
  PLACEHOLDER("sndcp_AccessStandby");
  Record("AccessStandby " + std::to_string(a) + " " + std::to_string(b));
  uint32_t word = 0;
  if (done != nullptr) done(tag, g_fake.standbyValue, &word);
}

void sndcp_ChannelRelease(uint32_t tag, SndcpTagDoneFn done) {
  PLACEHOLDER("sndcp_ChannelRelease");
  Record("ChannelRelease");
  if (done != nullptr) done(tag);
}
