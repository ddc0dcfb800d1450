#include "calls/datalink/data_link.h"

#include <cstring>

#include "calls/datalink/link_machine.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_adapter.h"
#include "cp/channel/conv_requests.h"
#include "cp/core/data_activity.h"
#include "cp/core/radio_owner.h"
#include "cp/network/burst_sender.h"
#include "cp/network/network_context.h"
#include "platform/hal/hal.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/sibt.h"
#include "storage/codeplug_db.h"

namespace {

// ---- Codeplug table 0x151 ------------------------------------------------------------

constexpr uint32_t kTableCount = 0x151FF;
constexpr uint32_t kFieldFrequency = 0x15100;
constexpr uint32_t kFieldRxFrequency = 0x15101;
constexpr uint32_t kFieldTxFrequency = 0x15102;
constexpr uint32_t kFieldTxParam = 0x15103;
constexpr uint32_t kFieldRxOption1 = 0x15105;
constexpr uint32_t kFieldRxOption2 = 0x15106;
constexpr uint32_t kFieldFlags = 0x15107;
constexpr uint32_t kFieldType = 0x15108;
constexpr uint32_t kFieldFrameLength = 0x15109;
constexpr uint32_t kFieldMode = 0x1510A;
constexpr uint32_t kFieldScramble = 0x1510B;
constexpr uint32_t kFieldExtra1 = 0x1510C;
constexpr uint32_t kFieldExtra2 = 0x1510D;
constexpr uint32_t kFieldExtra3 = 0x1510E;
constexpr uint32_t kFieldSync = 0x1510F;

constexpr uint32_t kAddressMask = 0xFFFFF;
constexpr uint32_t kSlotMask = 0x3FF;
constexpr uint32_t kGenerationMax = 0xFFFFFF;
constexpr uint32_t kKeyLongEndDelay = 50000;  // us
constexpr uint32_t kIoSending = 45;
constexpr uint32_t kIoReceiving = 44;
constexpr uint8_t kSibtEncoderSlot = 5;  // the SIBT encoder's DSP service slot
constexpr uint32_t kRxWords = 6;         // a received-words record's data

// Every read is one element: a field the record does not hold stops the radio.
uint32_t Read(uint32_t id, uint16_t record) {
  uint32_t v = 0;
  if (db_ReadArray(nullptr, id, record, 1, DB_ARRAY_U32, &v, 0) != 1) SYS_FATAL(id, record);
  return v;
}

// ---- State ----------------------------------------------------------------------------

struct Slot {
  DataLink* link;
  uint32_t generation;
};

struct ChannelObject;

struct State {
  Slot slots[LINK_SLOTS];
  DataLink* head;
  DataLink* current;
  SwTimer* hold;
  SwStartCount holdCount;
  uint8_t phys = LINK_PHYS_NONE;
  LinkIoHook io;
  RadioOwnerRxBuffer rxBuffer;
  uint16_t rxWords[kRxWords];
};
State g;

uint32_t HandleOf(const DataLink* l) { return l != nullptr ? l->handle : 0; }

// ---- Indication call-backs of the two templates ----------------------------------------------

void OnActive(DataLink* l, uint32_t on, uint32_t) {
  if (on == 0) link_Release(l);
}
void OnSending0(DataLink*, uint32_t on, uint32_t) { link_IoReport(kIoSending, on); }
void OnReceiving0(DataLink* l, uint32_t on, uint32_t) {
  link_IoReport(kIoReceiving, on);
  if (on == 0) framed_ReceiverReset(l);
}
void OnEnding0(DataLink* l, uint32_t on, uint32_t) {
  if (on != 0) link_PostPersEvent(l, LINK_EV_END, 0);
}
void OnReceiving1(DataLink* l, uint32_t on, uint32_t) {
  if (on == 0) slotted_ParserReset(l);
}

constexpr DataLinkParams MakeTemplate(uint32_t type) {
  DataLinkParams p{};
  p.endMode = type == 0 ? 3 : 5;
  p.onActive = OnActive;
  p.onSending = type == 0 ? OnSending0 : nullptr;
  p.onEnding = type == 0 ? OnEnding0 : nullptr;
  p.onReceiving = type == 0 ? OnReceiving0 : OnReceiving1;
  p.onData = type == 0 ? framed_Receive : slotted_Receive;
  p.ringSize = LINK_RING_BYTES;
  p.ringMode = 1;
  p.type = type;
  p.syncWord = 0xB433;
  p.encoderConfig = 0x10;
  p.scramble = type == 0 ? 0 : 1;
  return p;
}
constexpr DataLinkParams kTemplates[LINK_TYPES] = {MakeTemplate(0), MakeTemplate(1)};

// ---- Operations per type -------------------------------------------------------------------

void Create0(DataLink* l, const DataLinkArgs& a) {
  l->p.syncWord = a.syncWord;
  l->p.scramble = a.scramble;
  l->frames.frameLength = a.frameLength;
  l->frames.frameLengthValid = a.frameLength >= 1 && a.frameLength <= LINK_FRAME_MAX;
  if (!l->frames.frameLengthValid) log_Error(LINK_LOG_FRAME_LENGTH, HAL_HERE(), a.frameLength, l->record);
}

void Create1(DataLink* l, const DataLinkArgs& a) {
  l->frames.ownSlot = static_cast<uint16_t>(a.syncWord & kSlotMask);
  uint32_t address = a.address;
  if (address > kAddressMask) {
    log_Error(LINK_LOG_ADDRESS, HAL_HERE(), address, 0);
    address &= kAddressMask;
  }
  l->frames.address = address;
  slotted_TimerStart(l);
}

void Destroy0(DataLink* l) {
  sys_Free(l->p.ring);
  sys_Free(l->p.channelDescription);
  sys_Free(l);
}

void Destroy1(DataLink* l) {
  slotted_TimerDelete(l);
  Destroy0(l);
}

void Start(DataLink* l) { link_PostEvent(l, LINK_E_START, 0); }
void Stop(DataLink* l) { link_PostEvent(l, LINK_E_STOP, 0); }

bool Key0(DataLink* l, uint32_t deadline) {
  if (link_RingCount(l) == 0 || g.current == nullptr) return false;
  l->p.endMode = 3;
  l->p.endDelay = 0;
  link_PostAt(l, 1, deadline);
  return true;
}

bool KeyLong0(DataLink* l, uint32_t flag, uint32_t deadline) {
  if (g.current == nullptr) return false;
  if (flag != 0) {
    l->p.endMode = 2;
    l->p.endDelay = kKeyLongEndDelay;
  }
  link_PostAt(l, flag, deadline);
  return true;
}

struct DataLinkOps {
  void (*create)(DataLink* l, const DataLinkArgs& a);
  void (*destroy)(DataLink* l);
  bool (*send)(DataLink* l, const uint8_t* bytes, uint32_t len);
  void (*start)(DataLink* l);
  void (*stop)(DataLink* l);
  bool (*key)(DataLink* l, uint32_t deadline);
  bool (*keyLong)(DataLink* l, uint32_t flag, uint32_t deadline);
};
constexpr DataLinkOps kOps[LINK_TYPES] = {
    {Create0, Destroy0, framed_Send, Start, Stop, Key0, KeyLong0},
    {Create1, Destroy1, slotted_Send, Start, Stop, nullptr, nullptr},
};
const DataLinkOps& OpsOf(const DataLink* l) { return kOps[l->p.type < LINK_TYPES ? l->p.type : 0]; }

// ---- Hold timer ---------------------------------------------------------------------------

// Timer context: the event carries the low byte of the start count, so an
// expiry posted before a stop or a restart is dropped.
void HoldFire() {
  sys_SendEvent(TASK_CP, LINK_EVT_HOLD, static_cast<uint8_t>(sys_StartCountNow(&g.holdCount)));
}

void HoldDelete() {
  (void)sys_StartCountBump(&g.holdCount);
  if (g.hold != nullptr) sys_TimerDelete(&g.hold);
}

// ---- Channel object (the conventional channel layer's record) -----------------------------------

struct ChannelObject {
  ConvChannelRecord record;  // first: the layer sees its base
  uint8_t description[LINK_CHANNEL_COPY];
  uint32_t link;  // handle
  ChannelObject* self;
};

ChannelObject* ObjectOf(ChannelConfigRecord* r) { return reinterpret_cast<ChannelObject*>(r); }

// The object's link, or null (logged) when the object or its link is gone.
DataLink* ObjectLink(ChannelConfigRecord* r) {
  ChannelObject* o = ObjectOf(r);
  if (o == nullptr || o->self != o) {
    log_Error(LINK_LOG_CHANNEL_OBJECT, HAL_HERE(), 0, 0);
    return nullptr;
  }
  return link_FromHandle(o->link, 0);
}

// Object operation 5: the transmitter was let go.
void ObjectKeyEnded() {
  DataLink* l = g.current;
  if (l == nullptr) return;
  if (l->keyRequest != 0) {
    link_PostEvent(l, LINK_E_KEY_REQUEST, 0);
    return;
  }
  switch (l->p.endMode) {
    case 2:
    case 3: link_PostEvent(l, LINK_E_KEY, 0); break;
    case 4:
    case 5: link_PostEvent(l, LINK_E_KEY_REQUEST, 0); break;
    default: break;
  }
}

// Object operation 6: the end of the transmission was noticed.
void ObjectTxNotice() {
  if (g.current != nullptr) link_PostEvent(g.current, LINK_E_TX_NOTICE, 0);
}

// The de-key enters TX_STOPPING (the end noticed) and then TX_ENDED (the
// transmitter let go), in the order the ending link takes them.
constexpr ConvStateHooks kObjectHooks{nullptr, nullptr, nullptr, nullptr, nullptr, ObjectKeyEnded, ObjectTxNotice};

// Slot 1: the channel object for the current link.
// The channel never gets a null record: without a current link the object
// names no link (its operations log and do nothing).
ChannelConfigRecord* ChannelCreate() {
  const DataLink* l = g.current;
  auto* o = static_cast<ChannelObject*>(sys_Malloc(sizeof(ChannelObject)));
  std::memset(o, 0, sizeof *o);
  if (l != nullptr) std::memcpy(o->description, l->p.channelDescription, LINK_CHANNEL_COPY);
  o->link = HandleOf(l);
  o->self = o;
  const uint8_t* d = o->description;
  ChannelConfigRecord& r = o->record.base;
  r.kind = 0;
  r.rx_frequency = sys_GetBe32(d + LINK_DESC_FREQUENCY);
  r.rx_option1 = d[LINK_DESC_RX_OPTION1];
  r.rx_option2 = d[LINK_DESC_RX_OPTION2];
  r.has_tx = sys_GetBe32(d + LINK_DESC_HAS_TX) != 0 && sys_GetBe32(d + LINK_DESC_TX_FREQUENCY) != 0 ? 1 : 0;
  r.tx_frequency = sys_GetBe32(d + LINK_DESC_RX_FREQUENCY) != 0 ? sys_GetBe32(d + LINK_DESC_RX_FREQUENCY)
                                                                   : sys_GetBe32(d + LINK_DESC_TX_FREQUENCY);
  r.tx_param = sys_GetBe32(d + LINK_DESC_TX_PARAM);
  o->record.hook_client = &kObjectHooks;
  return &r;
}

// Slot 2.
void ChannelPrepare(ChannelConfigRecord* r) {
  DataLink* l = ObjectLink(r);
  if (l == nullptr) return;
  if (l->p.linkMode == 1) {
    cp_BurstAudioRequest();
  } else {
    log_Error(LINK_LOG_LINK_MODE, HAL_HERE(), l->handle, l->p.linkMode);
  }
}

// Slot 3.
void ChannelStart(ChannelConfigRecord* r) {
  DataLink* l = ObjectLink(r);
  if (l == nullptr) return;
  OpsOf(l).start(l);
  cp_DataActivitySet(LINK_ACTIVITY, 1);
}

// Slot 4: the check; done at once.
uint32_t ChannelCheck(ChannelConfigRecord* r, ChannelOwnerDoneFn) {
  (void)ObjectLink(r);
  return 1;
}

// Slot 5.
void ChannelDestroy(ChannelConfigRecord* r) {
  ChannelObject* o = ObjectOf(r);
  if (o == nullptr || o->self != o) {
    log_Error(LINK_LOG_CHANNEL_OBJECT, HAL_HERE(), 0, 0);
    return;
  }
  o->self = nullptr;
  sys_Free(o);
}

constexpr ChannelOwnerOps kChannelOps{nullptr, ChannelCreate, ChannelPrepare, ChannelStart, ChannelCheck, ChannelDestroy};

// Radio owner slots: 7 end of transmission (the encoder finished), 8 the
// received words, 9 their area.
void RadioEndOfTransmission() {
  DataLink* l = g.current;
  if (l == nullptr) return;
  link_PostEvent(l, l->p.endMode == 1 ? LINK_E_END : LINK_E_END2, l->p.endDelay);
}

void RadioReceived(const uint16_t* words) {
  DataLink* l = g.current;
  if (l == nullptr) return;
  uint32_t n = 2u * g.rxBuffer.count;
  if (n > LINK_RX_BYTES) n = LINK_RX_BYTES;
  for (uint32_t i = 0; i < n; ++i) l->rx[i] = static_cast<uint8_t>(i % 2 == 0 ? words[i / 2] >> 8 : words[i / 2]);
  l->rxCount = n;
  link_PostEvent(l, LINK_E_RECEIVED, 0);
}

RadioOwnerCallbacks RadioSlots() {
  RadioOwnerCallbacks c{};
  c.encoder_done = RadioEndOfTransmission;
  c.data_received = RadioReceived;
  g.rxBuffer = {0, kRxWords, g.rxWords};
  c.rx_buffer = &g.rxBuffer;
  return c;
}

// ---- Physical channel operation set ---------------------------------------------------------

void PhysRefused(const ConvRequest*, uint32_t, uint32_t, uint32_t) {
  if (g.current != nullptr && g.phys != LINK_PHYS_NONE) link_PostEvent(g.current, LINK_E_CHANNEL_LOST, 0);
}
void PhysFlushed(const ConvRequest*, uint32_t, uint32_t, uint32_t) {
  if (g.current != nullptr) link_PostEvent(g.current, LINK_E_CHANNEL_LOST, 0);
}
constexpr ConvClientOps kPhysOps{PhysRefused, nullptr, nullptr, PhysFlushed};

void PhysDone(uint32_t) {}

// The physical channel is keyed.
void ChannelKeyed() {
  DataLink* l = g.current;
  if (l == nullptr) return;
  // The encoder is started only when its DSP service runs; a trigger
  // without it would stop the radio.
  if (l->p.linkMode == 1 && ioapas_IsServiceActive(kSibtEncoderSlot)) sig_SibtEncoderTrigger();
  link_PostEvent(l, LINK_E_CHANNEL_KEYED, l->p.keyDelay);
}

// ---- Creation ---------------------------------------------------------------------------

DataLink* CreateLink(const DataLinkArgs& a, uint16_t record) {
  uint32_t index = LINK_SLOTS;
  for (uint32_t i = 0; i < LINK_SLOTS; ++i) {
    if (g.slots[i].link == nullptr) {
      index = i;
      break;
    }
  }
  if (index == LINK_SLOTS) {
    log_Error(LINK_LOG_NO_SLOT, HAL_HERE(), record, 0);
    return nullptr;
  }
  auto* l = static_cast<DataLink*>(sys_Malloc(sizeof(DataLink)));
  std::memset(l, 0, sizeof *l);
  l->p = kTemplates[a.type];
  l->p.linkMode = a.mode;
  l->p.decoderMode = a.decoderMode;
  l->p.holdTime = a.holdTime;
  l->p.extra1 = a.extra1;
  l->p.extra2 = a.extra2;
  l->p.extra3 = a.extra3;
  l->p.ring = static_cast<uint8_t*>(sys_Malloc(LINK_RING_BYTES));
  std::memset(l->p.ring, 0, LINK_RING_BYTES);
  l->p.channelDescription = static_cast<uint8_t*>(sys_Malloc(LINK_DESCRIPTION_BYTES));
  std::memcpy(l->p.channelDescription, a.channelDescription, LINK_DESCRIPTION_BYTES);
  (void)cp_SibtFrequencyGet(&l->encoderFrequency);
  l->onReceive = a.argument;
  l->record = record;
  Slot& s = g.slots[index];
  s.generation = s.generation >= kGenerationMax ? 1 : s.generation + 1;
  s.link = l;
  l->handle = s.generation << 8 | index;
  kOps[a.type].create(l, a);
  l->next = g.head;
  g.head = l;
  return l;
}

void DestroyLink(DataLink* l) {
  link_QueueForget(l);
  for (DataLink** at = &g.head; *at != nullptr; at = &(*at)->next) {
    if (*at == l) {
      *at = l->next;
      break;
    }
  }
  g.slots[l->handle & 0xFF].link = nullptr;
  if (g.current == l) g.current = nullptr;
  OpsOf(l).destroy(l);
}

void IoStore(void* args) {
  LinkIoHook hook;
  std::memcpy(&hook, args, sizeof hook);
  g.io = hook;
}

}  // namespace

// ---- Receivers --------------------------------------------------------------------------------

namespace {
LinkReceiveFn g_receivers[LINK_RECEIVERS];  // kept across link resets: handles stay valid
}  // namespace

uint32_t link_ReceiverHandle(LinkReceiveFn fn) {
  if (fn == nullptr) return 0;
  for (uint32_t i = 0; i < LINK_RECEIVERS; i++) {
    if (g_receivers[i] == fn) return i + 1;
    if (g_receivers[i] == nullptr) {
      g_receivers[i] = fn;
      return i + 1;
    }
  }
  log_Error(LINK_LOG_RECEIVER, HAL_HERE(), 0, LINK_RECEIVERS);
  return 0;
}

LinkReceiveFn link_ReceiverOf(uint32_t handle) {
  return handle >= 1 && handle <= LINK_RECEIVERS ? g_receivers[handle - 1] : nullptr;
}

// ---- Creation record ------------------------------------------------------------------------

bool link_BuildArgs(uint16_t r, LinkReceiveFn argument, DataLinkArgs* a) {
  if (r >= db_GetRecordCount(nullptr, kTableCount)) return false;
  std::memset(a, 0, sizeof *a);
  a->mode = Read(kFieldMode, r);
  a->decoderMode = a->mode;
  if (a->mode > 1) {
    log_Error(LINK_LOG_MODE, HAL_HERE(), a->mode, r);
    a->mode = 0;
  }
  a->type = Read(kFieldType, r);
  a->argument = argument;
  a->extra1 = static_cast<uint16_t>(Read(kFieldExtra1, r));
  a->extra2 = static_cast<uint16_t>(Read(kFieldExtra2, r));
  a->extra3 = Read(kFieldExtra3, r) != 0 ? 1 : 0;
  uint8_t* d = a->channelDescription;
  const uint32_t frequency = Read(kFieldFrequency, r);
  const uint32_t tx = Read(kFieldTxFrequency, r);
  sys_PutBe32(d + LINK_DESC_TX_FREQUENCY, tx);
  sys_PutBe32(d + LINK_DESC_RX_FREQUENCY, Read(kFieldRxFrequency, r));
  d[LINK_DESC_RX_OPTION1] = Read(kFieldRxOption1, r) != 0 ? 1 : 0;
  d[LINK_DESC_RX_OPTION2] = Read(kFieldRxOption2, r) != 0 ? 1 : 0;
  sys_PutBe32(d + LINK_DESC_HAS_TX, 1);
  sys_PutBe32(d + LINK_DESC_FREQUENCY, frequency);
  sys_PutBe32(d + LINK_DESC_TX_PARAM, Read(kFieldTxParam, r));
  d[LINK_DESC_FLAG_A] = d[LINK_DESC_FLAG_B] = Read(kFieldFlags, r) != 0 ? 1 : 0;
  if (tx != 0 && !cp_FrequencyAllowed(frequency)) {
    sys_PutBe32(d + LINK_DESC_TX_FREQUENCY, 0);
    sys_PutBe32(d + LINK_DESC_RX_FREQUENCY, 0);
    sys_PutBe32(d + LINK_DESC_FREQUENCY, 0);
  }
  if (a->type == 0) {
    a->syncWord = static_cast<uint16_t>(Read(kFieldSync, r));
    a->frameLength = static_cast<uint16_t>(Read(kFieldFrameLength, r));
    a->scramble = Read(kFieldScramble, r) != 0 ? 1 : 0;
  }
  return true;
}

// ---- Handles and events -----------------------------------------------------------------------

DataLink* link_Find(uint32_t handle) {
  const uint32_t index = handle & 0xFF;
  if (handle == 0 || index >= LINK_SLOTS) return nullptr;
  const Slot& s = g.slots[index];
  return s.link != nullptr && s.generation == handle >> 8 ? s.link : nullptr;
}

DataLink* link_FromHandle(uint32_t handle, uint16_t id) {
  DataLink* l = link_Find(handle);
  if (l == nullptr) log_Error(LINK_LOG_HANDLE, HAL_HERE(), handle, id);
  return l;
}

void link_PostPersEvent(const DataLink* link, uint32_t code, uint32_t value) {
  alignas(8) uint8_t b[LINK_EVENT_BYTES];
  linkmsg_PutEvent(b, {code, HandleOf(link), value});
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(b));
}

DataLink* link_Current() { return g.current; }

// ---- CP messages ------------------------------------------------------------------------------

void link_Create(TaskMessage* m) {
  LinkCreateFields f{};
  if (!linkmsg_GetCreate(m, &f)) {
    log_Error(LINK_LOG_SHORT, HAL_HERE(), m->id, m->size);
    return;
  }
  const LinkReceiveFn receive = link_ReceiverOf(f.receiver);
  if (f.receiver != 0 && receive == nullptr) {
    // Never followed: a handle that names no receiver refuses the create.
    log_Error(LINK_LOG_RECEIVER, HAL_HERE(), f.receiver, f.record);
    link_PostPersEvent(nullptr, LINK_EV_INVALID, f.client);
    return;
  }
  DataLinkArgs a;
  if (!link_BuildArgs(f.record, receive, &a)) {
    link_PostPersEvent(nullptr, LINK_EV_INVALID, f.client);
    return;
  }
  if (a.type >= LINK_TYPES) {
    log_Error(LINK_LOG_TYPE, HAL_HERE(), a.type, f.record);
    link_PostPersEvent(nullptr, LINK_EV_CREATED, f.client);
    return;
  }
  link_PostPersEvent(CreateLink(a, f.record), LINK_EV_CREATED, f.client);
}

void link_Data(TaskMessage* m) {
  LinkDataFields f{};
  if (!linkmsg_GetData(m, &f)) {
    log_Error(LINK_LOG_SHORT, HAL_HERE(), m->id, m->size);
    return;
  }
  DataLink* l = link_FromHandle(f.link, LINK_MSG_DATA);
  if (l == nullptr) return;
  // The bytes end with the message: 82 at most, whatever the length says.
  uint32_t len = f.length < LINK_DATA_BYTES_MAX ? f.length : LINK_DATA_BYTES_MAX;
  if (l->p.type == 0) {
    const uint32_t frame = l->frames.frameLength;
    if (f.length != frame) {
      link_PostPersEvent(l, LINK_EV_LENGTH, 0);
      if (frame < len) len = frame;
    }
  } else if (len > LINK_REPORT_PAYLOAD) {
    len = LINK_REPORT_PAYLOAD;
  }
  if (len != 0) (void)OpsOf(l).send(l, f.bytes, len);
}

void link_Claim(uint32_t handle) {
  DataLink* l = link_FromHandle(handle, LINK_MSG_CLAIM);
  if (l == nullptr) return;
  // The channel asks for the channel object of the current link while the
  // registration runs: the link is current from here on.
  DataLink* before = g.current;
  g.current = l;
  if (cp_ConvChannelOpsRegister(&kChannelOps) != 0) {
    g.current = before;
    log_Error(LINK_LOG_REFUSED, HAL_HERE(), l->handle, LINK_MSG_CLAIM);
    link_Release(l);
    return;
  }
  if (g.hold == nullptr) g.hold = sys_TimerCreateFn(HoldFire);
  if (l->p.holdTime != 0) {
    (void)sys_StartCountBump(&g.holdCount);
    sys_TimerStart(g.hold, l->p.holdTime);
  }
}

// A link that is not the current one (a refused claim, or a link going idle
// while another holds the channel) is logged and reported, but does not
// take the channel, the hold timer or the radio from the current link.
void link_Release(DataLink* l) {
  if (cp_IsChannelModeBusy()) log_Error(LINK_LOG_CHANNEL_BUSY, HAL_HERE(), HandleOf(l), 0);
  if (l != g.current) {
    log_Error(LINK_LOG_NOT_CURRENT, HAL_HERE(), HandleOf(l), HandleOf(g.current));
    if (g.current != nullptr) {
      link_PostPersEvent(l, LINK_EV_RELEASED, 0);
      return;
    }
  }
  link_PostPersEvent(l, LINK_EV_RELEASED, 0);
  cp_DataActivitySet(LINK_ACTIVITY, 0);
  g.current = nullptr;
  if (cp_RadioOwnerGet() != 0) {
    HoldDelete();
    (void)cp_RadioOwnerRelease(LINK_OWNER);
  }
}

void link_Close(TaskMessage* m) {
  uint32_t handle = 0;
  if (!linkmsg_GetHandle(m, &handle)) {
    log_Error(LINK_LOG_SHORT, HAL_HERE(), m->id, m->size);
    return;
  }
  DataLink* l = link_FromHandle(handle, LINK_MSG_CLOSE);
  if (l == nullptr) return;
  if (g.current != nullptr) {
    if (g.current != l) log_Error(LINK_LOG_NOT_CURRENT, HAL_HERE(), l->handle, g.current->handle);
    OpsOf(l).stop(l);
  }
  link_PostPersEvent(l, LINK_EV_CLOSED, 0);
  DestroyLink(l);
}

void link_Control(TaskMessage* m) {
  LinkControlFields f{};
  if (!linkmsg_GetControl(m, &f)) {
    log_Error(LINK_LOG_SHORT, HAL_HERE(), m->id, m->size);
    return;
  }
  DataLink* l = link_FromHandle(f.link, LINK_MSG_CONTROL);
  if (l == nullptr) return;
  if (f.command == ')') {
    if (f.value == 1) {
      if (g.current == nullptr) link_PostPersEvent(l, LINK_EV_WANTS_CHANNEL, 0);
    } else if (f.value == 0) {
      if (g.current != nullptr) {
        HoldDelete();
        OpsOf(g.current).stop(g.current);
      }
    }
    return;
  }
  if (f.command == '+') {
    const DataLinkOps& ops = OpsOf(l);
    if (ops.key == nullptr || !ops.key(l, f.value)) log_Error(LINK_LOG_REFUSED, HAL_HERE(), l->handle, f.command);
    return;
  }
  log_Error(LINK_LOG_CONTROL, HAL_HERE(), f.command, f.value);
}

void link_HoldExpired(TaskMessage* m) {
  const uint8_t posted = m->size > sizeof(TaskMessage) ? reinterpret_cast<const uint8_t*>(m)[sizeof(TaskMessage)] : 0;
  const uint32_t now = sys_StartCountNow(&g.holdCount);
  if (!sys_StartCountCurrent(&g.holdCount, (now & ~0xFFu) | posted)) return;
  if (g.current != nullptr) {
    HoldDelete();
    OpsOf(g.current).stop(g.current);
    return;
  }
  link_Release(nullptr);
}

// ---- Link configuration and the physical channel ---------------------------------------------------

void link_Configure(DataLink* l) {
  link_ChannelRelease(l);
  g.current = l;
  cp_RadioOwnerDrop();
  if (l->p.linkMode != 1) {
    log_Error(LINK_LOG_LINK_MODE, HAL_HERE(), l->handle, l->p.linkMode);
    return;
  }
  const RadioOwnerCallbacks slots = RadioSlots();
  (void)cp_BurstOwnerClaim(LINK_OWNER, &slots);
  sig_SibtSetSelection(l->p.syncWord);
  sig_SibtSetEncoderFrequency(l->encoderFrequency);
  if (l->p.decoderMode > 1) {
    log_Error(LINK_LOG_DECODER_MODE, HAL_HERE(), l->handle, l->p.decoderMode);
    return;
  }
  sig_SibtConfigureEncoder(static_cast<uint16_t>(l->p.decoderMode), l->p.encoderConfig);
  sig_SibtConfigureDecoder(static_cast<uint16_t>(l->p.decoderMode & 1), l->p.syncWord, 0);
}

uint8_t link_ChannelAcquire(DataLink* l) {
  if (g.phys != LINK_PHYS_NONE) return g.phys;
  g.phys = static_cast<uint8_t>(cp_ConvClientRegisterDefault(&kPhysOps));
  cp_ConvTxStartedHookSet(ChannelKeyed);
  if (l->p.linkMode == 1) {
    cp_BurstOperationStart(0, 0, LINK_PHYS_EVENT, g.phys, PhysDone, 0);
    return g.phys;
  }
  link_ChannelRelease(l);
  return LINK_PHYS_NONE;
}

// The set goes back whatever the link's mode: the physical channel keeps
// only ten and stops the radio when they run out.
void link_ChannelRelease(DataLink*) {
  if (g.phys != LINK_PHYS_NONE) cp_ConvMsg1008Send(LINK_PHYS_EVENT, g.phys);
  cp_ConvTxStartedHookSet(nullptr);
  g.phys = LINK_PHYS_NONE;
}

// ---- Transmit ring ---------------------------------------------------------------------------

uint32_t link_RingCount(const DataLink* l) {
  return (l->ringWrite + LINK_RING_BYTES - l->ringRead) % LINK_RING_BYTES;
}

uint32_t link_RingWrite(DataLink* l, const uint8_t* bytes, uint32_t len) {
  if (l->p.ringMode == 1) {
    l->ringRead = l->ringWrite = 0;
  } else if (l->p.ringMode != 0) {
    return 0;
  }
  const uint32_t space = LINK_RING_BYTES - 1 - link_RingCount(l);
  const uint32_t n = len < space ? len : space;
  for (uint32_t i = 0; i < n; ++i) {
    l->p.ring[l->ringWrite] = bytes[i];
    l->ringWrite = (l->ringWrite + 1) % LINK_RING_BYTES;
  }
  if (n != 0) link_PostEvent(l, LINK_E_QUEUED, 0);
  return n;
}

uint32_t link_TransmitQueued(DataLink* l) {
  uint8_t out[LINK_RING_BYTES];
  uint32_t n = 0;
  while (l->ringRead != l->ringWrite && n < LINK_RING_BYTES) {
    out[n++] = l->p.ring[l->ringRead];
    l->ringRead = (l->ringRead + 1) % LINK_RING_BYTES;
  }
  if (l->p.linkMode == 1 && n != 0) {
    cp_BurstLoad(out, n);
    cp_BurstStart();
  }
  return n;
}

// ---- I/O hook ---------------------------------------------------------------------------------

void link_IoHookSet(LinkIoHook hook) {
  void* args = sys_PostCall(TASK_CP, IoStore, sizeof hook);
  std::memcpy(args, &hook, sizeof hook);
  sys_PostCommit(TASK_CP);
}

void link_IoReport(uint32_t function, uint32_t on) {
  if (g.io == nullptr) return;
  const LinkIoRecord r{function, static_cast<uint8_t>(on)};
  g.io(&r);
}

// ---- Read-outs --------------------------------------------------------------------------------

DataLinkView link_View() {
  uint32_t live = 0;
  for (const DataLink* l = g.head; l != nullptr; l = l->next) ++live;
  return {g.current, g.phys, g.hold != nullptr && sys_TimerIsRunning(g.hold) != 0, live};
}

void link_TestReset() {
  while (g.head != nullptr) DestroyLink(g.head);
  HoldDelete();
  const SwStartCount count = g.holdCount;
  g = State{};
  g.holdCount = count;
}
