#include "otap/outgoing_transfers.h"

#include "core/fatal.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "otap/armed_timer.h"
#include "otap/otap_files.h"
#include "otap/otap_log.h"
#include "otap/otap_pdu.h"
#include "otap/outgoing_transfers_test_hooks.h"
#include "otap/pdu_transport.h"
#include "otap/receive_dispatch.h"
#include "otap/registration.h"
#include "otap/transfer_map.h"
#include "platform/hal/hal.h"

namespace {

enum : uint32_t {
  OUT_SENDING = 0,
  OUT_FINISHED = 1,
  OUT_ABORTING = 2,
};
constexpr uint16_t kAbortsSent = 11;
constexpr uint32_t kKickMs = 100;

struct Outgoing {
  Outgoing* next;
  uint32_t id;
  TransferDescriptor* descriptor;
  uint32_t state;
  uint16_t aborts_sent;
  uint64_t last_put_ms;
  uint32_t abort_reason;
  OtapArmedTimer timeout;
  OtapArmedTimer kick;
  FsFile* file;
  uint32_t file_size;
  uint8_t is_manifest;
};

Outgoing* g_list;
uint16_t g_count;
uint32_t g_next_id = 1;
uint32_t g_cursor = OTAP_NO_SUFI;

uint32_t Sufi(const Outgoing* t) { return otap_DescriptorSufi(t->descriptor); }
uint32_t Peer(const Outgoing* t) { return otap_DescriptorAddressB(t->descriptor); }

Outgoing* FindSufi(uint32_t sufi) {
  for (Outgoing* t = g_list; t != nullptr; t = t->next)
    if (Sufi(t) == sufi) return t;
  return nullptr;
}
Outgoing* FindId(uint32_t id) {
  for (Outgoing* t = g_list; t != nullptr; t = t->next)
    if (t->id == id) return t;
  return nullptr;
}

uint64_t Budget(const Outgoing* t) {
  const uint32_t m = otap_UdpBearerLinkKind() != 0 ? otap_DescriptorMissing(t->descriptor) : 0;
  return otap_OutgoingBudgetOf(m, otap_UdpBearerFullAirTimeMs(), otap_UdpBearerProfileCount());
}
uint64_t TimeoutMs(uint64_t budget) { return budget * 1000 + otap_UdpBearerProfileTimeAMs() + 2000; }

void TimeoutExpired(void* args) {
  Outgoing* t = FindId(sys_ValueOf<uint32_t>(args));
  if (t == nullptr || !otap_ArmedTake(&t->timeout) || t->state != OUT_SENDING) return;
  t->abort_reason = 0;
  t->state = OUT_ABORTING;
  t->aborts_sent = 0;
  otap_Kick();
}
void KickExpired(void* args) {
  Outgoing* t = FindId(sys_ValueOf<uint32_t>(args));
  if (t != nullptr && otap_ArmedTake(&t->kick)) otap_SendStep();
}
void TimeoutFired(uint32_t* id) { sys_PostValue(TASK_FS_CLIENT, TimeoutExpired, *id); }
void KickFired(uint32_t* id) { sys_PostValue(TASK_FS_CLIENT, KickExpired, *id); }

void End(Outgoing* t) {
  sys_TimerDelete(&t->timeout.timer);
  sys_TimerDelete(&t->kick.timer);
  if (t->file != nullptr) fs_Close(&t->file);
  for (Outgoing** at = &g_list; *at != nullptr; at = &(*at)->next) {
    if (*at == t) {
      *at = t->next;
      break;
    }
  }
  --g_count;
  otap_RaiseTransferEvent(t->descriptor, t->state == OUT_FINISHED ? 7 : 8);
  otap_DescriptorFree(t->descriptor);
  sys_Free(t);
}

void Queued(uint8_t) { otap_Kick(); }

// ---- Sending --------------------------------------------------------------------

bool SendPutFile(Outgoing* t, const OtapEndpoint* to) {
  const uint8_t kind = otap_UdpBearerLinkKind();
  const bool missing = otap_DescriptorMissing(t->descriptor) != 0;
  const uint64_t budget = Budget(t);
  Datagram* d = otap_DatagramCreate(OTAP_PUT_FILE_COMMAND);
  if (d == nullptr) {
    otap_ArmedStart(&t->kick, kKickMs);
    return false;
  }
  const bool r = !(kind != 0 && missing);
  otap_DatagramSetNs(d, otap_NextSequenceNumber());
  otap_DatagramSetT(d, Peer(t));
  otap_DatagramSetSufi(d, Sufi(t));
  otap_DatagramSetManifest(d, t->is_manifest != 0);
  otap_DatagramSetBlockCount(d, otap_DescriptorBlocks(t->descriptor));
  otap_DatagramSetBlockSize(d, otap_DescriptorBlockSize(t->descriptor));
  otap_DatagramSetTime(d, budget > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(budget));
  otap_DatagramSetR(d, r);
  if (!r) otap_ArmedStop(&t->timeout);
  otap_DatagramSetChecksumKind(d, 1);
  otap_DatagramSeal(d);
  const bool queued = otap_PduSend(to, otap_DatagramPdu(d), nullptr) != 0;
  otap_DatagramFree(d);
  if (queued) {
    otap_RaiseTransferEvent(t->descriptor, 2);
    t->last_put_ms = sys_NowMs();
    if (kind != 0 && r && !sys_TimerIsRunning(t->timeout.timer)) otap_ArmedStart(&t->timeout, TimeoutMs(budget));
  }
  const uint32_t b = otap_UdpBearerProfileTimeBMs();
  otap_ArmedStart(&t->kick, missing ? kKickMs : (b > kKickMs ? b : kKickMs));
  return queued;
}

bool SendBlock(Outgoing* t, const OtapEndpoint* to) {
  uint32_t k = 0;
  if (!otap_DescriptorNextMissing(t->descriptor, &k)) return false;
  Broadcast* b = otap_DataCreate();
  if (b == nullptr) {
    otap_ArmedStart(&t->kick, kKickMs);
    return false;
  }
  const uint32_t size = otap_DescriptorBlockSize(t->descriptor);
  const uint32_t from = k * size;
  const uint32_t length = t->file_size - from < size ? t->file_size - from : size;
  otap_DataSetLength(b, static_cast<uint16_t>(length));
  uint32_t got = 0;
  bool queued = false;
  if (fs_ReadChecked(t->file, from, length, otap_DataBytes(b), &got) && got == length) {
    otap_DataSetBlock(b, k);
    otap_DataSetSufi(b, Sufi(t));
    queued = otap_PduSend(to, otap_BroadcastPdu(b), Queued) != 0;
    if (queued) {
      otap_DescriptorMarkBlock(t->descriptor, k);
      otap_RaiseTransferEvent(t->descriptor, 1);
      if (otap_UdpBearerLinkKind() != 0) otap_ArmedStop(&t->timeout);
    } else {
      otap_ArmedStart(&t->kick, kKickMs);  // the queue is full: try again
    }
  }
  otap_BroadcastFree(b);
  return queued;
}

// One transfer's turn; true when it queued a PDU.
bool Serve(Outgoing* t) {
  const OtapEndpoint* to = otap_EndpointSecondary(Peer(t));
  if (t->state == OUT_FINISHED) {
    End(t);
    return false;
  }
  if (t->state == OUT_ABORTING) {
    bool queued = false;
    if (to != nullptr && otap_SendAbort(to, Sufi(t), static_cast<uint8_t>(t->abort_reason),
                                        otap_DescriptorAddressA(t->descriptor), nullptr) != 0) {
      otap_RaiseTransferEvent(t->descriptor, 3);
      ++t->aborts_sent;
      queued = true;
    }
    otap_ArmedStart(&t->kick, kKickMs);
    if (t->aborts_sent >= kAbortsSent) End(t);
    return queued;
  }
  const uint32_t b = otap_UdpBearerProfileTimeBMs();
  const bool put_due = t->last_put_ms == 0 || otap_DescriptorMissing(t->descriptor) == 0 ||
                       (b != 0 && sys_NowMs() - t->last_put_ms > b);
  return put_due ? SendPutFile(t, to) : SendBlock(t, to);
}

// ---- Received PDUs --------------------------------------------------------------

void OnGetFile(const OtapEndpoint* endpoint, const Datagram* dg) {
  const uint32_t sufi = otap_DatagramSufi(dg);
  const uint32_t t_address = otap_DatagramT(dg);
  const uint32_t peer = otap_EndpointKeyOf(endpoint);
  Outgoing* t = FindSufi(sufi);
  if (t != nullptr) {
    if (Peer(t) != peer) otap_DescriptorSetAddressB(t->descriptor, peer);
    t->last_put_ms = 0;
    otap_Kick();
    return;
  }
  if (g_count != 0) {
    (void)otap_SendAbort(endpoint, sufi, 2, t_address, nullptr);
    return;
  }
  char path[OTAP_PATH_SIZE];
  otap_ReceivedFilePath(sufi, path, sizeof path);
  FsFile* file = nullptr;
  const uint32_t status = fs_Open(&file, path);
  if (status != FS_OK) {
    if (file != nullptr) SYS_FATAL(status, sufi);
    (void)otap_SendAbort(endpoint, sufi, 255, t_address, nullptr);
    return;
  }
  const uint32_t size = fs_GetSize(file);
  const uint16_t block = static_cast<uint16_t>(otap_UdpBearerMaxPayload() - OTAP_DATA_HEAD);
  const uint32_t blocks = size == 0 ? 1 : (size - 1) / block + 1;
  TransferDescriptor* d = otap_DescriptorCreate(sufi, peer, t_address, block, blocks);
  t = static_cast<Outgoing*>(sys_Calloc(1, sizeof(Outgoing)));
  if (d == nullptr || t == nullptr) {
    otap_DescriptorFree(d);
    sys_Free(t);
    fs_Close(&file);
    return;
  }
  t->id = g_next_id++;
  t->descriptor = d;
  t->state = OUT_SENDING;
  t->file = file;
  t->file_size = size;
  t->timeout.timer = sys_TimerCreateArg(TimeoutFired, t->id);
  t->kick.timer = sys_TimerCreateArg(KickFired, t->id);
  t->next = g_list;
  g_list = t;
  ++g_count;
  otap_RaiseTransferEvent(d, 0);
  fs_Seek(file, 0);
  OtapFileHeader* h = otap_CheckFileHeader(file);
  if (h == nullptr) {
    t->state = OUT_ABORTING;
    t->abort_reason = 4;
  } else {
    t->is_manifest = otap_FileHeaderType(h) == 2 ? 1 : 0;
    otap_FreeFileHeader(h);
  }
  otap_ArmedStart(&t->timeout, TimeoutMs(Budget(t)));
  otap_Kick();
}

void OnControl(const OtapEndpoint* endpoint, const Broadcast* b) {
  Outgoing* t = FindSufi(otap_ControlSufi(b));
  const uint32_t key = otap_EndpointKeyOf(endpoint);
  if (t == nullptr || Peer(t) != key) return;
  switch (otap_ControlType(b)) {
    case OTAP_CONTROL_HOLES: {
      t->state = OUT_SENDING;
      uint32_t k = 0;
      const bool none_left = !otap_DescriptorNextMissing(t->descriptor, &k);
      Hole* holes = otap_HoleListRead(b);
      if (holes != nullptr) {
        otap_DescriptorMarkAll(t->descriptor);
        otap_DescriptorApplyHoles(t->descriptor, holes);
        otap_HoleListFree(holes);
      }
      otap_RaiseTransferEvent(t->descriptor, 4);
      if (sys_TimerIsRunning(t->timeout.timer)) otap_ArmedStart(&t->timeout, TimeoutMs(Budget(t)));
      if (none_left) otap_Kick();
      return;
    }
    case OTAP_CONTROL_DONE:
    case OTAP_CONTROL_ABORT:
      if (otap_ControlAddress(b) != key) return;
      otap_RaiseTransferEvent(t->descriptor, otap_ControlType(b) == OTAP_CONTROL_DONE ? 6 : 5);
      t->state = OUT_FINISHED;
      otap_Kick();
      return;
    default:
      return;
  }
}

void SendStepCall(void*) { otap_SendStep(); }

}  // namespace

uint64_t otap_OutgoingBudgetOf(uint32_t missing, uint32_t air_ms, uint32_t count) {
  if (count == 0) {
    otap_Log(0, "Profile count 0 taken as 1");
    count = 1;
  }
  const uint64_t budget = (static_cast<uint64_t>(missing) + 1) * air_ms * 300 / (static_cast<uint64_t>(count) * 1000);
  return budget == 0 ? 1 : budget;
}

void otap_OutgoingOnPdu(const OtapEndpoint* endpoint, const PduBuffer* pdu) {
  if (pdu == nullptr || otap_PduBufferLength(pdu) == 0) return;
  if (otap_PduIsDatagram(pdu)) {
    Datagram* d = otap_DatagramParse(pdu);
    if (d != nullptr && otap_DatagramValid(d) && otap_DatagramType(d) == OTAP_GET_FILE_COMMAND) OnGetFile(endpoint, d);
    otap_DatagramFree(d);
    return;
  }
  Broadcast* b = otap_BroadcastParse(pdu);
  if (b == nullptr) return;
  if (otap_BroadcastIsControl(b)) OnControl(endpoint, b);
  otap_BroadcastFree(b);
}

void otap_SendStep() {
  if (g_list == nullptr) return;
  Outgoing* t = g_list;
  if (g_cursor != OTAP_NO_SUFI) {
    Outgoing* at = FindSufi(g_cursor);
    if (at != nullptr) t = at;
  }
  for (uint16_t visited = 0, n = g_count; t != nullptr && visited < n; visited++) {
    Outgoing* next = t->next;
    const bool queued = Serve(t);  // may end t
    t = next;
    if (queued) break;
  }
  g_cursor = t != nullptr ? Sufi(t) : OTAP_NO_SUFI;
}

void otap_Kick() { sys_PostCallNoArgs(TASK_FS_CLIENT, SendStepCall); }

void otap_OutgoingEndAll() {
  while (g_list != nullptr) End(g_list);
  g_cursor = OTAP_NO_SUFI;
}

bool otap_OutgoingExists(uint32_t sufi) { return FindSufi(sufi) != nullptr; }

void otap_OutgoingTestPowerUp() {
  g_list = nullptr;
  g_count = 0;
  g_next_id = 1;
  g_cursor = OTAP_NO_SUFI;
}
