#include "otap/incoming_transfers.h"

#include <cstring>

#include "core/fatal.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/random.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "otap/armed_timer.h"
#include "otap/otap_file_ops.h"
#include "otap/otap_files.h"
#include "otap/otap_log.h"
#include "otap/otap_pdu.h"
#include "otap/incoming_transfers_test_hooks.h"
#include "otap/pdu_transport.h"
#include "otap/receive_dispatch.h"
#include "otap/transfer_map.h"
#include "platform/hal/hal.h"

namespace {

struct Incoming;

// The one data write or map write in flight of a transfer. owner is
// cleared when the transfer ends first; handover is a file the transfer
// left for this write's completion to close.
struct InWrite {
  FsRequest request;
  Incoming* owner;
  uint32_t block;
  uint8_t* data;
  FsFile* handover;
};

struct InQueued {
  uint32_t block;
  uint8_t* data;  // null: the entry is free
  uint32_t length;
};

struct Incoming {
  Incoming* next;
  uint32_t id;  // the timers' argument
  uint8_t last_ns;
  uint32_t state;
  TransferDescriptor* descriptor;
  OtapArmedTimer status;
  OtapArmedTimer idle;
  uint16_t reports_sent;
  uint32_t window_seconds;
  uint32_t abort_reason;
  FsFile* partial;
  FsFile* map_file;
  BlockMap* received;
  InQueued queue[OTAP_INCOMING_QUEUE];
  InWrite* data_write;
  InWrite* map_write;
  uint8_t map_dirty;
  uint8_t is_manifest;
  uint8_t finalising;  // a finalisation chain runs (or its move is posted)
  OtapCrcCheck crc;
};

struct Refusal {
  TransferDescriptor* descriptor;
  uint32_t reason;
  uint16_t count;
  OtapArmedTimer timer;
};

Incoming* g_list;
uint16_t g_count;
uint32_t g_next_id = 1;
Refusal g_refusal;
volatile uint8_t g_hold;  // written by the UDP bearer from the CP task
OtapIncomingCounts g_counts;

void Status(Incoming* t);
void Abort(Incoming* t, uint32_t reason);
void PostFinalise(Incoming* t);

// ---- Lookup and timers ----------------------------------------------------------

Incoming* FindSufi(uint32_t sufi) {
  for (Incoming* t = g_list; t != nullptr; t = t->next)
    if (otap_DescriptorSufi(t->descriptor) == sufi) return t;
  return nullptr;
}

Incoming* FindId(uint32_t id) {
  for (Incoming* t = g_list; t != nullptr; t = t->next)
    if (t->id == id) return t;
  return nullptr;
}

uint32_t RandomDelayMs(uint32_t window_seconds) {
  if (window_seconds == 0) return 500;
  return 1 + sys_Random(window_seconds * 1000 - 1);
}

void StatusExpired(void* args) {
  Incoming* t = FindId(sys_ValueOf<uint32_t>(args));
  if (t != nullptr && otap_ArmedTake(&t->status)) Status(t);
}
void IdleExpired(void* args) {
  Incoming* t = FindId(sys_ValueOf<uint32_t>(args));
  if (t == nullptr || !otap_ArmedTake(&t->idle)) return;
  if (t->state == OTAP_IN_RECEIVING) Abort(t, 0);
}
void StatusTimerFired(uint32_t* id) { sys_PostValue(TASK_FS_CLIENT, StatusExpired, *id); }
void IdleTimerFired(uint32_t* id) { sys_PostValue(TASK_FS_CLIENT, IdleExpired, *id); }

uint32_t IdleMs(const Incoming* t) {
  const uint32_t window = t->window_seconds * 1000;
  const uint32_t a = otap_UdpBearerProfileTimeAMs();
  return window > a ? window : a;
}

// ---- Refusal slot ---------------------------------------------------------------

void RefusalExpired(void*) {
  if (g_refusal.descriptor == nullptr || !otap_ArmedTake(&g_refusal.timer)) return;
  TransferDescriptor* d = g_refusal.descriptor;
  const OtapEndpoint* to = otap_EndpointPrimary(otap_DescriptorAddressA(d));
  if (otap_SendAbort(to, otap_DescriptorSufi(d), static_cast<uint8_t>(g_refusal.reason), otap_DescriptorAddressB(d),
                     nullptr) != 0) {
    otap_RaiseTransferEvent(d, 15);
    ++g_refusal.count;
    ++g_counts.aborts_sent;
  }
  if (g_refusal.count == 0) {
    otap_ArmedStart(&g_refusal.timer, 500);
    return;
  }
  otap_DescriptorFree(d);
  sys_TimerDelete(&g_refusal.timer.timer);
  g_refusal = {};
}
void RefusalTimerFired() { sys_PostCallNoArgs(TASK_FS_CLIENT, RefusalExpired); }

void Refuse(TransferDescriptor* d, uint32_t reason, uint32_t window_seconds) {
  ++g_counts.refused;
  if (g_refusal.descriptor != nullptr) {
    const bool same = otap_DescriptorSufi(d) == otap_DescriptorSufi(g_refusal.descriptor) &&
                      otap_DescriptorAddressA(d) == otap_DescriptorAddressA(g_refusal.descriptor);
    if (same) {
      g_refusal.reason = reason;
      if (sys_TimerRemainingMs(g_refusal.timer.timer) > window_seconds * 1000)
        otap_ArmedStart(&g_refusal.timer, RandomDelayMs(window_seconds));
    }
    otap_DescriptorFree(d);
    return;
  }
  if (g_refusal.timer.timer != nullptr) SYS_FATAL(reason, 0);
  g_refusal.descriptor = d;
  g_refusal.count = 0;
  g_refusal.reason = reason;
  g_refusal.timer.timer = sys_TimerCreateFn(RefusalTimerFired);
  otap_ArmedStart(&g_refusal.timer, RandomDelayMs(window_seconds));
}

// ---- Ending, aborting, status ----------------------------------------------------

void FreeWrite(InWrite* w) {
  sys_Free(w->data);
  sys_Free(w);
}

// Leaves an open file to the write in flight on it, or closes it.
void HandOver(FsFile** file, InWrite* w) {
  if (*file == nullptr) return;
  if (w == nullptr) {
    fs_Close(file);
    return;
  }
  if (w->handover != nullptr) SYS_FATAL(w->block, 0);
  w->handover = *file;
  *file = nullptr;
}

void End(Incoming* t) {
  HandOver(&t->partial, t->data_write);
  HandOver(&t->map_file, t->map_write);
  if (t->data_write != nullptr) t->data_write->owner = nullptr;
  if (t->map_write != nullptr) t->map_write->owner = nullptr;
  for (InQueued& q : t->queue) {
    sys_Free(q.data);
    q.data = nullptr;
  }
  sys_TimerDelete(&t->status.timer);
  sys_TimerDelete(&t->idle.timer);
  otap_MapFree(t->received);
  for (Incoming** at = &g_list; *at != nullptr; at = &(*at)->next) {
    if (*at == t) {
      *at = t->next;
      break;
    }
  }
  --g_count;
  otap_RaiseTransferEvent(t->descriptor, t->state == OTAP_IN_DONE ? 17 : 18);
  otap_DescriptorFree(t->descriptor);
  sys_Free(t);
}

// Posts the status step now, as an expiry of the status timer would.
void StatusNow(Incoming* t) {
  otap_ArmedPostNow(&t->status);
  sys_PostValue(TASK_FS_CLIENT, StatusExpired, t->id);
}

void ScheduleStatus(Incoming* t) {
  if (t->window_seconds == 0) {
    StatusNow(t);
    return;
  }
  const bool running = sys_TimerIsRunning(t->status.timer) != 0;
  if (!running || sys_TimerRemainingMs(t->status.timer) > t->window_seconds * 1000)
    otap_ArmedStart(&t->status, RandomDelayMs(t->window_seconds));
}

void Abort(Incoming* t, uint32_t reason) {
  if (t->state == OTAP_IN_ABORTING) return;
  t->abort_reason = reason;
  t->state = OTAP_IN_ABORTING;
  ScheduleStatus(t);
}

bool Complete(const Incoming* t) {
  return otap_DescriptorMissing(t->descriptor) == 0 && t->data_write == nullptr && t->map_write == nullptr &&
         t->map_dirty == 0;
}

void OnMapWrittenStep(void* args);
void OnMapWritten(uint32_t status, FsRequest*, void* arg) {
  auto* w = static_cast<InWrite*>(arg);
  w->block = status;
  sys_PostValue(TASK_FS_CLIENT, OnMapWrittenStep, w);
}

// Opens the map file when needed and posts the write of the descriptor.
// false when the transfer must abort with reason 1.
bool WriteMap(Incoming* t) {
  const uint32_t sufi = otap_DescriptorSufi(t->descriptor);
  if (t->map_file == nullptr) {
    char path[OTAP_PATH_SIZE];
    otap_TransferMapPath(sufi, path, sizeof path);
    if (otap_FileOpenOrCreateSync(&t->map_file, path) != FS_OK) return false;
  }
  const uint32_t size = otap_DescriptorFileSize(t->descriptor);
  auto* bytes = static_cast<uint8_t*>(sys_Malloc(size));
  auto* w = static_cast<InWrite*>(sys_Calloc(1, sizeof(InWrite)));
  if (bytes == nullptr || w == nullptr || !otap_DescriptorEncode(t->descriptor, bytes)) {
    sys_Free(bytes);
    sys_Free(w);
    return false;
  }
  *w = InWrite{{}, t, 0, bytes, nullptr};
  w->request.arg = w;
  w->request.done = OnMapWritten;
  w->request.file = t->map_file;
  w->request.offset = 0;
  w->request.length = size;
  w->request.data = bytes;
  if (fs_RequestWrite(&w->request) != FS_OK) {
    FreeWrite(w);
    return false;
  }
  t->map_write = w;
  t->map_dirty = 0;
  return true;
}

void SendHoles(Incoming* t, const OtapEndpoint* to) {
  const uint16_t limit = static_cast<uint16_t>((otap_UdpBearerMaxPayload() - 5) / OTAP_HOLE_ENTRY);
  Broadcast* b = otap_ControlCreate();
  uint8_t queued = 0;
  if (b != nullptr) {
    otap_ControlSetType(b, OTAP_CONTROL_HOLES);
    otap_ControlSetSufi(b, otap_DescriptorSufi(t->descriptor));
    Hole* holes = otap_MapHoles(t->received, limit);
    (void)otap_HoleListWrite(b, holes);
    otap_HoleListFree(holes);
    queued = otap_PduSend(to, otap_BroadcastPdu(b), nullptr);
    otap_BroadcastFree(b);
  }
  if (queued != 0) {
    ++g_counts.hole_lists;
    otap_RaiseTransferEvent(t->descriptor, 13);
  } else {
    otap_ArmedStart(&t->status, 500);
  }
}

void Status(Incoming* t) {
  const OtapEndpoint* to = otap_EndpointPrimary(otap_DescriptorAddressA(t->descriptor));
  const uint32_t sufi = otap_DescriptorSufi(t->descriptor);
  if (t->state == OTAP_IN_DONE || t->state == OTAP_IN_ABORTING) {
    const uint32_t address = otap_DescriptorAddressB(t->descriptor);
    if (t->state == OTAP_IN_DONE) {
      if (otap_SendDone(to, sufi, address, nullptr) != 0) {
        otap_RaiseTransferEvent(t->descriptor, 14);
        ++t->reports_sent;
        ++g_counts.dones_sent;
      }
    } else if (otap_SendAbort(to, sufi, static_cast<uint8_t>(t->abort_reason), address, nullptr) != 0) {
      otap_RaiseTransferEvent(t->descriptor, 15);
      ++t->reports_sent;
      ++g_counts.aborts_sent;
    }
    otap_ArmedStart(&t->status, 500);
    if (t->reports_sent != 0) End(t);
    return;
  }
  t->reports_sent = 0;
  if (t->map_dirty != 0 && t->map_write == nullptr && !WriteMap(t)) Abort(t, 1);
  if (t->state == OTAP_IN_ABORTING) {
    StatusNow(t);
    return;
  }
  SendHoles(t, to);
}

void OnMapWrittenStep(void* args) {
  auto* w = sys_ValueOf<InWrite*>(args);
  const uint32_t status = w->block;
  if (w->handover != nullptr) fs_Close(&w->handover);
  Incoming* t = w->owner;
  FreeWrite(w);
  if (t == nullptr) return;
  t->map_write = nullptr;
  if (status != FS_OK) {
    t->map_dirty = 1;
    Abort(t, 1);
    return;
  }
  if (Complete(t)) PostFinalise(t);
}

// ---- Blocks ---------------------------------------------------------------------

void OnBlockWrittenStep(void* args);
void OnBlockWritten(uint32_t status, FsRequest*, void* arg) {
  struct Done {
    InWrite* w;
    uint32_t status;
  };
  sys_PostValue(TASK_FS_CLIENT, OnBlockWrittenStep, Done{static_cast<InWrite*>(arg), status});
}

// Posts the write of block k (its data now the request's); false when it
// could not be posted (the data is freed).
bool PostBlock(Incoming* t, InWrite* w, uint32_t k, uint8_t* data, uint32_t length) {
  w->block = k;
  w->data = data;
  w->request = FsRequest{};
  w->request.arg = w;
  w->request.done = OnBlockWritten;
  w->request.file = t->partial;
  w->request.offset = k * otap_DescriptorBlockSize(t->descriptor);
  w->request.length = length;
  w->request.data = data;
  if (fs_RequestWrite(&w->request) == FS_OK) return true;
  sys_Free(data);
  w->data = nullptr;
  return false;
}

void OnBlockWrittenStep(void* args) {
  struct Done {
    InWrite* w;
    uint32_t status;
  };
  const Done d = sys_ValueOf<Done>(args);
  InWrite* w = d.w;
  sys_Free(w->data);
  w->data = nullptr;
  Incoming* t = w->owner;
  if (t == nullptr) {
    if (w->handover != nullptr) fs_Close(&w->handover);
    sys_Free(w);
    return;
  }
  if (d.status != FS_OK) {
    t->data_write = nullptr;
    otap_MapClear(t->received, w->block);
    Abort(t, 1);
    sys_Free(w);
    return;
  }
  ++g_counts.blocks_written;
  otap_DescriptorMarkBlock(t->descriptor, w->block);
  t->map_dirty = 1;
  for (InQueued& q : t->queue) {
    if (q.data == nullptr) continue;
    const InQueued next = q;
    q.data = nullptr;
    if (!PostBlock(t, w, next.block, next.data, next.length)) {
      t->data_write = nullptr;
      sys_Free(w);
      otap_MapClear(t->received, next.block);
      Abort(t, 1);
    }
    return;
  }
  t->data_write = nullptr;
  sys_Free(w);
  if (Complete(t)) PostFinalise(t);
}

void OnData(const Broadcast* b) {
  Incoming* t = FindSufi(otap_DataSufi(b));
  if (t == nullptr || t->state != OTAP_IN_RECEIVING || t->partial == nullptr) return;
  otap_ArmedStart(&t->idle, IdleMs(t));
  const uint32_t k = otap_DataBlock(b);
  const uint32_t length = otap_DataLength(b);
  const uint32_t blocks = otap_DescriptorBlocks(t->descriptor);
  const uint32_t size = otap_DescriptorBlockSize(t->descriptor);
  if (k >= blocks || length == 0) return;
  if (k + 1 < blocks ? length != size : length > size) return;
  if (g_hold != 0 || otap_MapTest(t->received, k)) return;
  auto* copy = static_cast<uint8_t*>(sys_Malloc(length));
  if (copy == nullptr) return;
  std::memcpy(copy, otap_DataBytes(b), length);
  if (t->data_write == nullptr) {
    auto* w = static_cast<InWrite*>(sys_Calloc(1, sizeof(InWrite)));
    if (w == nullptr) {
      sys_Free(copy);
      Abort(t, 1);
      return;
    }
    w->owner = t;
    if (!PostBlock(t, w, k, copy, length)) {
      sys_Free(w);
      Abort(t, 1);
      return;
    }
    t->data_write = w;
  } else {
    InQueued* free_entry = nullptr;
    for (InQueued& q : t->queue) {
      if (q.data == nullptr) {
        free_entry = &q;
        break;
      }
    }
    if (free_entry == nullptr) {
      sys_Free(copy);
      return;
    }
    *free_entry = InQueued{k, copy, length};
  }
  otap_MapSet(t->received, k);
  otap_RaiseTransferEvent(t->descriptor, 11);
}

void OnControl(const OtapEndpoint* endpoint, const Broadcast* b) {
  if (otap_ControlType(b) != OTAP_CONTROL_ABORT) return;
  Incoming* t = FindSufi(otap_ControlSufi(b));
  if (t == nullptr || otap_EndpointKeyOf(endpoint) != otap_DescriptorAddressA(t->descriptor)) return;
  if (t->data_write != nullptr || t->map_write != nullptr) return;
  End(t);
}

// ---- Finalisation ---------------------------------------------------------------

// The partial file and the map file closed; the map deleted, and the
// partial file too when it failed its check.
void CloseAndDelete(Incoming* t, bool partial_too) {
  const uint32_t sufi = otap_DescriptorSufi(t->descriptor);
  if (t->partial != nullptr) fs_Close(&t->partial);
  HandOver(&t->map_file, t->map_write);
  char path[OTAP_PATH_SIZE];
  otap_TransferMapPath(sufi, path, sizeof path);
  otap_FileDeleteAsync(path);
  if (partial_too) {
    otap_PartialFilePath(sufi, path, sizeof path);
    otap_FileDeleteAsync(path);
  }
}

void Moved(uint32_t status, uint32_t id) {
  Incoming* t = FindId(id);
  if (t == nullptr) return;
  t->finalising = 0;
  if (status != FS_OK) {
    Abort(t, 1);
    return;
  }
  if (t->state != OTAP_IN_RECEIVING) return;
  ++g_counts.finalised;
  otap_RaiseTransferEvent(t->descriptor, OTAP_EVENT_RECEIVED);
  t->state = OTAP_IN_DONE;
  ScheduleStatus(t);
}

// First run: the header names this transfer's SUFI and is a manifest
// exactly when the offer said so.
bool HeaderAccepted(Incoming* t) {
  fs_Seek(t->partial, 0);
  OtapFileHeader* h = otap_CheckFileHeader(t->partial);
  const uint32_t sufi = otap_DescriptorSufi(t->descriptor);
  bool ok = false;
  if (h == nullptr) {
    otap_Log(0, "Abort: Header was NULL");
  } else {
    const bool manifest = otap_FileHeaderType(h) == 2;
    ok = otap_FileHeaderSufi(h) == sufi && manifest == (t->is_manifest != 0);
    if (!ok) {
      otap_Log(0, "Abort: File Header Sufi (file transfer sufi)  %u (%u)", static_cast<unsigned>(otap_FileHeaderSufi(h)),
               static_cast<unsigned>(sufi));
      otap_Log(0, "Abort: IsManifest file format (transfer manifest bit set) %d (%d)", manifest ? 1 : 0,
               t->is_manifest);
    }
    otap_FreeFileHeader(h);
  }
  if (!ok) otap_Log(0, "Abort: rejected File Header");
  fs_Seek(t->partial, 0);
  return ok;
}

void FinaliseStep(void* args) {
  Incoming* t = FindSufi(sys_ValueOf<uint32_t>(args));
  if (t == nullptr) return;
  if (t->partial == nullptr) {
    t->finalising = 0;
    Abort(t, 1);
    return;
  }
  bool good = false;
  if (t->crc.phase == 0 && !HeaderAccepted(t)) {
    good = false;
  } else {
    if (otap_PayloadCrcStep(t->partial, &t->crc)) {
      sys_PostValue(TASK_FS_CLIENT, FinaliseStep, otap_DescriptorSufi(t->descriptor));
      return;
    }
    if (t->crc.phase == 2) {
      good = t->crc.crc == t->crc.expected;
      if (!good)
        otap_Log(0, "Abort: Crc didn't match, expected: %X, Calc'd: %X", static_cast<unsigned>(t->crc.expected),
                 static_cast<unsigned>(t->crc.crc));
    } else {
      otap_Log(0, "Abort: CRC Incomplete");
    }
  }
  CloseAndDelete(t, !good);
  if (!good) {
    t->finalising = 0;
    t->crc = {};
    Abort(t, 4);
    return;
  }
  const uint32_t sufi = otap_DescriptorSufi(t->descriptor);
  char from[OTAP_PATH_SIZE];
  char to[OTAP_PATH_SIZE];
  otap_PartialFilePath(sufi, from, sizeof from);
  otap_ReceivedFilePath(sufi, to, sizeof to);
  otap_FileRenameAsync(from, to, Moved, t->id);
}

void PostFinalise(Incoming* t) {
  if (t->finalising != 0) return;
  t->finalising = 1;
  sys_PostValue(TASK_FS_CLIENT, FinaliseStep, otap_DescriptorSufi(t->descriptor));
}

// ---- Offers ---------------------------------------------------------------------

bool FileExists(uint32_t sufi, void (*path_of)(uint32_t, char*, uint32_t)) {
  char path[OTAP_PATH_SIZE];
  path_of(sufi, path, sizeof path);
  return fs_Exists(path);
}

// A descriptor saved by an earlier run of this transfer, when the partial
// file is there and its map reads; null otherwise.
TransferDescriptor* SavedDescriptor(uint32_t sufi) {
  if (!FileExists(sufi, otap_PartialFilePath)) return nullptr;
  char path[OTAP_PATH_SIZE];
  otap_TransferMapPath(sufi, path, sizeof path);
  FsFile* f = nullptr;
  if (fs_Open(&f, path) != FS_OK) return nullptr;
  TransferDescriptor* d = nullptr;
  if (fs_GetSize(f) != 0) d = otap_DescriptorRead(f);
  fs_Close(&f);
  if (d != nullptr && otap_DescriptorSufi(d) != sufi) {
    otap_DescriptorFree(d);
    d = nullptr;
  }
  return d;
}

Incoming* Create(const TransferDescriptor* offer, uint32_t peer) {
  const uint32_t sufi = otap_DescriptorSufi(offer);
  const uint16_t b = otap_DescriptorBlockSize(offer);
  const uint32_t n = otap_DescriptorBlocks(offer);
  TransferDescriptor* d = SavedDescriptor(sufi);
  if (d != nullptr) {
    otap_DescriptorSetAddressA(d, peer);
    if (otap_DescriptorBlockSize(d) != b || otap_DescriptorBlocks(d) != n) {
      otap_DescriptorFree(d);
      d = nullptr;
    }
  }
  if (d == nullptr) d = otap_DescriptorCreate(sufi, otap_DescriptorAddressB(offer), peer, b, n);
  if (d == nullptr) return nullptr;
  auto* t = static_cast<Incoming*>(sys_Calloc(1, sizeof(Incoming)));
  BlockMap* received = otap_MapCopy(otap_DescriptorMap(d));
  if (t == nullptr || received == nullptr) {
    sys_Free(t);
    otap_MapFree(received);
    otap_DescriptorFree(d);
    return nullptr;
  }
  t->id = g_next_id++;
  t->descriptor = d;
  t->received = received;
  t->last_ns = 0xFF;
  t->state = OTAP_IN_RECEIVING;
  t->status.timer = sys_TimerCreateArg(StatusTimerFired, t->id);
  t->idle.timer = sys_TimerCreateArg(IdleTimerFired, t->id);
  t->next = g_list;
  g_list = t;
  ++g_count;
  otap_ArmedStart(&t->idle, otap_UdpBearerProfileTimeAMs());
  otap_RaiseTransferEvent(d, OTAP_EVENT_RECEIVE_START);
  return t;
}

void OnOffer(const OtapEndpoint* endpoint, const Datagram* dg, uint8_t accept) {
  const uint32_t sufi = otap_DatagramSufi(dg);
  const uint32_t n = otap_DatagramBlockCount(dg);
  const uint16_t b = otap_DatagramBlockSize(dg);
  const uint32_t w = otap_DatagramTime(dg);
  const uint32_t peer = otap_EndpointKeyOf(endpoint);
  Incoming* t = FindSufi(sufi);
  if (t == nullptr) {
    TransferDescriptor* offer = otap_DescriptorCreate(sufi, otap_DatagramT(dg), peer, b, n);
    if (offer == nullptr) return;
    otap_RaiseTransferEvent(offer, 12);
    uint32_t reason = 0xFFFFFFFFu;
    if (accept == 0) {
      reason = 5;
    } else if (FileExists(sufi, otap_ReceivedFilePath) || FileExists(sufi, otap_CommittedFilePath)) {
      reason = 3;
    } else if (n * b < OTAP_SMALLEST_FILE) {
      otap_Log(0, "Sending an abort because %u < %u", static_cast<unsigned>(n * b),
               static_cast<unsigned>(OTAP_SMALLEST_FILE));
      reason = 4;
    } else if (g_count >= OTAP_INCOMING_MAX) {
      reason = 2;
    }
    if (reason == 0xFFFFFFFFu) {
      t = Create(offer, peer);
      if (t == nullptr) reason = 1;
    }
    if (t != nullptr) {
      char path[OTAP_PATH_SIZE];
      otap_PartialFilePath(sufi, path, sizeof path);
      if (otap_FileOpenOrCreateSync(&t->partial, path) != FS_OK) {
        End(t);
        t = nullptr;
        reason = 1;
      }
    }
    if (t == nullptr) {
      Refuse(offer, reason, w);
      return;
    }
    otap_DescriptorFree(offer);
    t->window_seconds = w;
    if (Complete(t)) {
      otap_Log(0, "Found partial file at 100%% for PUTFILE (sufi=%u) - moving to finalise", static_cast<unsigned>(sufi));
      PostFinalise(t);
    }
  } else {
    otap_RaiseTransferEvent(t->descriptor, 12);
    if (t->state != OTAP_IN_RECEIVING) return;
    if (n != otap_DescriptorBlocks(t->descriptor) || b != otap_DescriptorBlockSize(t->descriptor)) {
      Abort(t, 2);
      return;
    }
    t->window_seconds = w;
    if (otap_DescriptorAddressA(t->descriptor) != peer) otap_DescriptorSetAddressA(t->descriptor, peer);
  }
  otap_ArmedStart(&t->idle, IdleMs(t));
  const uint8_t ns = otap_DatagramNs(dg);
  if (otap_DatagramR(dg) && ns != t->last_ns) ScheduleStatus(t);
  t->is_manifest = otap_DatagramManifest(dg) ? 1 : 0;
  t->last_ns = ns;
}

}  // namespace

void otap_TransferStep(const OtapEndpoint* endpoint, const PduBuffer* pdu, uint8_t accept) {
  if (pdu == nullptr || otap_PduBufferLength(pdu) == 0) return;
  if (otap_PduIsDatagram(pdu)) {
    Datagram* d = otap_DatagramParse(pdu);
    if (d != nullptr && otap_DatagramValid(d) && otap_DatagramType(d) == OTAP_PUT_FILE_COMMAND)
      OnOffer(endpoint, d, accept);
    otap_DatagramFree(d);
    return;
  }
  Broadcast* b = otap_BroadcastParse(pdu);
  if (b == nullptr) return;
  if (otap_BroadcastIsControl(b)) {
    OnControl(endpoint, b);
  } else {
    OnData(b);
  }
  otap_BroadcastFree(b);
}

void otap_IncomingEndAll() {
  if (g_refusal.timer.timer != nullptr) sys_TimerDelete(&g_refusal.timer.timer);
  otap_DescriptorFree(g_refusal.descriptor);
  g_refusal = {};
  while (g_list != nullptr) End(g_list);
}

bool otap_IncomingExists(uint32_t sufi) { return FindSufi(sufi) != nullptr; }

void otap_SetReceiveBacklog(uint8_t hold) { g_hold = hold; }

const OtapIncomingCounts& otap_IncomingCounts() { return g_counts; }
uint8_t otap_IncomingHeld() { return g_hold; }

void otap_IncomingTestPowerUp() {
  g_list = nullptr;
  g_count = 0;
  g_next_id = 1;
  g_refusal = {};
  g_hold = 0;
}
