#include "packet_data/sndcp/sndcp_contexts.h"

#include "core/fatal.h"
#include "core/heap.h"
#include "packet_data/sndcp/sndcp_users.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "packet_data/sndcp/sndcp_test_view.h"
#include "packet_data/sndcp/sndcp_trace.h"

namespace {

SndcpContext* g_table;  // SNDCP_CONTEXTS entries, or null while no context exists

// The in-use entry (inUse == 1) that matches, or null.
template <typename Match>
SndcpContext* Find(Match match) {
  if (g_table == nullptr) return nullptr;
  for (uint32_t i = 0; i < SNDCP_CONTEXTS; ++i)
    if (g_table[i].inUse == 1 && match(g_table[i])) return &g_table[i];
  return nullptr;
}
SndcpContext* ByNsapi(uint32_t nsapi) {
  return Find([nsapi](const SndcpContext& c) { return c.NSAPI == nsapi; });
}
SndcpContext* ByUser(uint8_t clId) {
  return Find([clId](const SndcpContext& c) { return c.clId == clId; });
}

}  // namespace

void sndcp_ContextTableInit() { g_table = nullptr; }

void sndcp_ContextCreate(uint32_t notify, const SndcpContext& image) {
  const SndcpContext copy = image;
  if (g_table == nullptr) {
    g_table = static_cast<SndcpContext*>(sys_Calloc(SNDCP_CONTEXTS, sizeof(SndcpContext)));
  }
  SndcpContext* entry = nullptr;
  for (uint32_t i = 0; i < SNDCP_CONTEXTS && entry == nullptr; ++i)
    if (g_table[i].inUse == 0) entry = &g_table[i];
  if (entry == nullptr) SYS_FATAL(SNDCP_CONTEXTS, copy.NSAPI);
  sndcp_TraceContextCreated(copy);
  *entry = copy;
  entry->inUse = 1;
  if (notify != 0) sndcp_ConIndUp(copy.clId, copy.IpAddr, copy.MTU);
}

void sndcp_ContextDestroy(uint32_t notify, uint32_t nsapi) {
  SndcpContext* c = ByNsapi(nsapi);
  if (c == nullptr) return;
  sndcp_TraceContextDestroyed(nsapi);
  const uint8_t clId = c->clId;
  sys_Free(c->Apn);
  c->Apn = nullptr;
  c->ApnLen = 0;
  sys_Free(c->Pco);
  c->Pco = nullptr;
  c->PcoLen = 0;
  c->inUse = 0;
  if (notify != 0) sndcp_ConIndDown(clId);
}

void sndcp_ContextDestroyAndRelease(uint32_t notify, uint32_t nsapi) {
  sndcp_ContextDestroy(notify, nsapi);
  sndcp_ContextTableRelease();
}

void sndcp_ContextDestroyAll(uint32_t notify) {
  if (g_table != nullptr) {
    for (uint32_t i = 0; i < SNDCP_CONTEXTS; ++i)
      if (g_table[i].inUse == 1) sndcp_ContextDestroy(notify, g_table[i].NSAPI);
  }
  sndcp_ContextTableRelease();
}

void sndcp_ContextDestroyForUser(uint8_t clId, uint32_t notify) {
  const SndcpContext* c = ByUser(clId);
  if (c == nullptr) return;
  sndcp_ContextDestroyAndRelease(notify, c->NSAPI);
}

void sndcp_ContextTableRelease() {
  if (sndcp_ContextAnyInUse() != 0) return;
  // The table goes before the engine hears of it: going idle destroys all
  // contexts again, which must find no table.
  sys_Free(g_table);
  g_table = nullptr;
  sndcp_StandbyToIdle();
}

void sndcp_ContextTableFree() {
  sys_Free(g_table);
  g_table = nullptr;
}

uint32_t sndcp_ContextFindByNsapi(uint32_t nsapi, uint8_t* index) {
  const SndcpContext* c = ByNsapi(nsapi);
  if (c == nullptr) return 0;
  *index = static_cast<uint8_t>(c - g_table);
  return 1;
}

uint32_t sndcp_ContextExists(uint32_t nsapi) { return ByNsapi(nsapi) != nullptr ? 1 : 0; }

uint32_t sndcp_ContextGet(uint32_t nsapi, SndcpContext** context) {
  SndcpContext* c = ByNsapi(nsapi);
  if (c == nullptr) return 0;
  *context = c;
  return 1;
}

uint32_t sndcp_ContextUserOfNsapi(uint32_t nsapi, uint8_t* clId) {
  const SndcpContext* c = ByNsapi(nsapi);
  if (c == nullptr) return 0;
  *clId = c->clId;
  return 1;
}

uint32_t sndcp_ContextNsapiOfUser(uint8_t clId, uint32_t* nsapi) {
  const SndcpContext* c = ByUser(clId);
  if (c == nullptr) return 0;
  *nsapi = c->NSAPI;
  return 1;
}

uint32_t sndcp_ContextUserHasOne(uint8_t clId) { return ByUser(clId) != nullptr ? 1 : 0; }

uint32_t sndcp_ContextPdupmOfUser(uint8_t clId, uint32_t* pdupm) {
  const SndcpContext* c = ByUser(clId);
  if (c == nullptr) return 0;
  *pdupm = c->PDUPM;
  return 1;
}

uint32_t sndcp_ContextParamsOfUser(uint8_t clId, uint32_t* nsapi, uint16_t* mtu, uint32_t* pcomp, uint32_t* dcomp,
                                   uint32_t* pdupm) {
  const SndcpContext* c = ByUser(clId);
  if (c == nullptr) return 0;
  *nsapi = c->NSAPI;
  *mtu = c->MTU;
  *pcomp = c->PComp;
  *dcomp = c->DComp;
  *pdupm = c->PDUPM;
  return 1;
}

uint32_t sndcp_ContextAnyInUse() { return sndcp_ContextCount() != 0 ? 1 : 0; }

uint32_t sndcp_ContextCount() {
  if (g_table == nullptr) return 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < SNDCP_CONTEXTS; ++i)
    if (g_table[i].inUse != 0) ++n;
  return n;
}

uint32_t sndcp_IsSupportedVersion(uint32_t version) { return version == 1 || version == 2 ? 1 : 0; }

void sndcp_ConIndUp(uint8_t clId, uint32_t ipAddr, uint16_t mtu) {
  const SndcpConInd ind{0, 1, ipAddr, mtu};
  sndcp_ConIndSend(clId, ind);
}

void sndcp_ConIndDown(uint8_t clId) {
  const SndcpConInd ind{0, 0, 0, 0};
  sndcp_ConIndSend(clId, ind);
}

SndcpContext* sndcp_ContextTableView() { return g_table; }
