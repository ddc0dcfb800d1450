// What the SNDCP engine asks of its modules not built yet: the user slots
// (sndcp_ConIndSend), the context procedures (sndcp_Proc*, the deactivation
// queue, the guard timer), the user-data transfer (sndcp_RxUserData and the
// busy tests) and the channel-access client (sndcp_AccessControlSet,
// sndcp_AccessStandby, sndcp_ChannelRelease). Stand-ins with their final
// names (marked PLACEHOLDER) that record their calls in
// sndcp_EngineStandinsFake and answer from it: by default nothing waits and
// nothing is busy, and every channel-access request completes at once with
// tag 0. Each moves to its owner's header when that module is built.
//
// PERS task only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packet_data/sndcp/sndcp_contexts.h"
#include "packet_data/sndcp/sndcp_pdu.h"

struct ByteStream;

// ---- User slots ----
void sndcp_ConIndSend(uint8_t clId, const SndcpConInd& ind);

// ---- Context procedures ----
// Deactivation job body: the completion gets the cookie back.
struct SndcpDeactivationBody {
  uint32_t notify;
  void* cookie;
  uint32_t NSAPI;
  void (*done)(void* cookie);
};
void sndcp_DeactivationQueue(const SndcpDeactivationBody& body);
uint32_t sndcp_ProcMatchAccept(uint32_t nsapi, uint32_t* version);
// Takes the APN and PCO blocks.
void sndcp_ProcAcceptApply(const SndcpAcceptParams& params);
void sndcp_ProcRejectApply(uint32_t cause);
uint32_t sndcp_ProcActive();
uint32_t sndcp_ContextWorkPending();
void sndcp_GuardTimerDelete();

// ---- User-data transfer ----
// Takes over the datagram.
void sndcp_RxUserData(ByteStream* datagram, uint32_t unconfirmed);
bool sndcp_LinkTxBusy();
bool sndcp_TxBusy();

// ---- Channel-access client ----
using SndcpTagDoneFn = void (*)(uint32_t tag);
using SndcpStandbyDoneFn = void (*)(uint32_t tag, uint32_t value, uint32_t* word);
void sndcp_AccessControlSet(uint32_t tag, SndcpTagDoneFn done, uint16_t dac);
void sndcp_AccessStandby(uint32_t tag, SndcpStandbyDoneFn done, uint8_t a, uint8_t b);
void sndcp_ChannelRelease(uint32_t tag, SndcpTagDoneFn done);

struct SndcpEngineStandinsFake {
  std::vector<std::string> calls;  // "name args" in call order (queries not recorded)
  std::vector<SndcpDeactivationBody> deactivations;
  std::vector<SndcpAcceptParams> accepts;  // blocks already freed (pointers kept only as set/unset)
  std::vector<std::vector<uint8_t>> acceptApn, acceptPco;
  uint32_t waitingNsapi = 0;  // sndcp_ProcMatchAccept answers 1 for this NSAPI (0: none)
  uint32_t procActive = 0;
  uint32_t workPending = 0;
  bool linkTxBusy = false;
  bool txBusy = false;
  uint32_t standbyValue = 0;  // the value sndcp_AccessStandby completes with
  uint32_t rxUserData = 0;    // datagrams taken by sndcp_RxUserData
};
SndcpEngineStandinsFake* sndcp_EngineStandinsFake();
void sndcp_EngineStandinsTestReset();
