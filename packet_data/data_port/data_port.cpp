#include "packet_data/data_port/data_port.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/task.h"
#include "lwip/def.h"
#include "lwip/ip4_addr.h"
#include "netif/ppp/ppp.h"
#include "netif/ppp/pppos.h"
#include "packet_data/data_port/attach_handshakes.h"
#include "packet_data/data_port/serial_transport.h"
#include "packet_data/net/net_lwip_hooks.h"
#include "pers/services/route_listener.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"
#include "storage/codeplug_db.h"

const PdPppCredentials PD_PPP_CREDENTIALS = {"Vesk", "morvi"};

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint16_t kFlowMask = 0x3;
constexpr uint16_t kDefaultRouteBit = 0x4;
constexpr uint8_t kLinkNeverUp = 0;
constexpr uint8_t kLinkUp = 1;
constexpr uint8_t kLinkEndReported = 2;

struct Port {
  DataPortSlot slots[PD_SLOT_COUNT];
  uint8_t quiet;
  uint8_t initialised;
  uint16_t otapProfile = PD_OTAP_PROFILE_NONE;
  PdOwnerNotifyFn notify;
  const PdPppLayer* layer;  // null: lwIP's
};

Port g_port;

/// lwIP's PPP over serial ///

struct LwipUnit {
  netif nif;  // the link's interface, lwIP's from pppos_create to ppp_free
  ppp_pcb* pcb;
  IoDevice* device;  // null once released
  uint8_t released;
  uint8_t link;  // kLinkNeverUp, kLinkUp, kLinkEndReported
};

// Units their slots let go, each freed once lwIP has it dead; one entry per
// unit of the pool, so there is always room.
struct Released {
  LwipUnit* units[MEMP_NUM_PPP_PCB];
  uint8_t sweepPosted;
};
Released g_released;

PdPppUnit* AsUnit(LwipUnit* u) { return reinterpret_cast<PdPppUnit*>(u); }
LwipUnit* AsLwip(PdPppUnit* u) { return reinterpret_cast<LwipUnit*>(u); }

u32_t LwipOutput(ppp_pcb*, u8_t* data, u32_t len, void* ctx) {
  return pd_PortWrite(static_cast<LwipUnit*>(ctx)->device, data, len);
}

// Frees every released unit that is dead; the number freed.
uint32_t LwipSweep() {
  uint32_t freed = 0;
  for (LwipUnit*& u : g_released.units) {
    if (u == nullptr || u->pcb->phase != PPP_PHASE_DEAD) continue;
    (void)ppp_free(u->pcb);
    sys_Free(u);
    u = nullptr;
    ++freed;
  }
  return freed;
}

void LwipSweepPosted(void*) {
  g_released.sweepPosted = 0;
  if (LwipSweep() != 0) pd_PppUnitFreed();
}

// A released unit that is dead is freed by a posted sweep, never inside
// lwIP's own call-back.
void LwipFreeWhenDead(LwipUnit* u) {
  if (u->released == 0 || g_released.sweepPosted != 0 || u->pcb->phase != PPP_PHASE_DEAD) return;
  g_released.sweepPosted = 1;
  sys_PostCallNoArgs(TASK_CP, LwipSweepPosted);
}

// The link left its running phase (the peer's Terminate-Request, a peer
// that stopped answering the echo, a close): its end goes to the slot now,
// not when LCP's terminate timer lets the unit die seconds later, so the
// slot negotiates again at once on a new unit. The unit's own dead status
// then reports nothing more.
void LwipPhase(ppp_pcb* pcb, u8_t phase, void* ctx) {
  auto* u = static_cast<LwipUnit*>(ctx);
  if (u->link != kLinkUp || phase == PPP_PHASE_RUNNING) return;
  u->link = kLinkEndReported;
  const int code = pcb->err_code != PPPERR_NONE ? pcb->err_code : PPPERR_CONNECT;
  pd_PppLinkStatus(AsUnit(u), static_cast<uint32_t>(code), nullptr);
}

void PutAddress(uint8_t* at, const ip4_addr_t* a) { sys_PutBe32(at, lwip_ntohl(ip4_addr_get_u32(a))); }

void LwipStatus(ppp_pcb* pcb, int code, void* ctx) {
  auto* u = static_cast<LwipUnit*>(ctx);
  if (code == PPPERR_NONE) {
    // lwIP reports "up" without the block: built from the link's interface
    // (the peer is its gateway), no DNS servers.
    uint8_t block[PD_ADDRESS_BLOCK_SIZE] = {};
    PutAddress(block, netif_ip4_addr(pcb->netif));
    PutAddress(block + 4, netif_ip4_gw(pcb->netif));
    PutAddress(block + 8, netif_ip4_netmask(pcb->netif));
    u->link = kLinkUp;
    pd_PppLinkStatus(AsUnit(u), PD_PPP_NONE, block);
    return;
  }
  if (u->link != kLinkEndReported) pd_PppLinkStatus(AsUnit(u), static_cast<uint32_t>(code), nullptr);
  LwipFreeWhenDead(u);
}

PdPppUnit* LwipOpen(IoDevice* device, uint32_t local, uint32_t peer, uint8_t default_route, uint32_t echo_s) {
  // Dead units go back to the pool before a new one is taken from it.
  (void)LwipSweep();
  auto* u = static_cast<LwipUnit*>(sys_Malloc(sizeof(LwipUnit)));
  std::memset(u, 0, sizeof *u);
  u->device = device;
  u->pcb = pppos_create(&u->nif, LwipOutput, LwipStatus, u);
  if (u->pcb == nullptr) {
    sys_Free(u);
    return nullptr;
  }
  ppp_pcb* pcb = u->pcb;
  ppp_set_notify_phase_callback(pcb, LwipPhase);
  ip4_addr_t a;
  ip4_addr_set_u32(&a, lwip_htonl(local));
  ppp_set_ipcp_ouraddr(pcb, &a);
  ip4_addr_set_u32(&a, lwip_htonl(peer));
  ppp_set_ipcp_hisaddr(pcb, &a);
  // lwIP's IPCP sets no routes and has no proxy ARP: the default route bit
  // (always 0) would make the link the stack's default interface.
  if (default_route != 0) ppp_set_default(pcb);
  ppp_set_passive(pcb, 1);
  ppp_set_silent(pcb, 1);
  pcb->settings.lcp_echo_interval = static_cast<u8_t>(echo_s > 0xFF ? 0xFF : echo_s);
  (void)ppp_connect(pcb, 0);
  return AsUnit(u);
}

void LwipInput(PdPppUnit* unit, const uint8_t* bytes, uint32_t length) {
  pppos_input(AsLwip(unit)->pcb, const_cast<uint8_t*>(bytes), static_cast<int>(length));
}

int32_t LwipClose(PdPppUnit* unit, uint8_t hangup) { return ppp_close(AsLwip(unit)->pcb, hangup); }

bool LwipFree(PdPppUnit* unit) {
  LwipUnit* u = AsLwip(unit);
  if (u->pcb->phase != PPP_PHASE_DEAD) return false;
  (void)ppp_free(u->pcb);
  sys_Free(u);
  return true;
}

void LwipRelease(PdPppUnit* unit) {
  LwipUnit* u = AsLwip(unit);
  u->device = nullptr;
  u->released = 1;
  LwipUnit** free_entry = nullptr;
  for (LwipUnit*& e : g_released.units) {
    if (e == nullptr) free_entry = &e;
  }
  // Each entry stands for a unit of the pool, and this one holds one.
  if (free_entry == nullptr) SYS_FATAL(MEMP_NUM_PPP_PCB, 3);
  *free_entry = u;
  LwipFreeWhenDead(u);
}

constexpr PdPppLayer kLwipLayer = {LwipOpen, LwipInput, LwipClose, LwipFree, LwipRelease};

const PdPppLayer* Layer() { return g_port.layer != nullptr ? g_port.layer : &kLwipLayer; }

/// Codeplug ///

bool Readable(uint32_t id) { return db_IsInstanceOpen(kInstance) && db_FieldExists(nullptr, id, 0); }

bool Read16(uint32_t id, uint32_t* out) {
  uint16_t v = 0;
  if (!Readable(id) || db_ReadArray(nullptr, id, 0, 1, DB_ARRAY_U16, &v, 0) != 1) return false;
  *out = v;
  return true;
}

bool Read8(uint32_t id, uint32_t* out) {
  uint8_t v = 0;
  if (!Readable(id) || db_ReadArray(nullptr, id, 0, 1, DB_ARRAY_BYTES, &v, 0) != 1) return false;
  *out = v;
  return true;
}

// 4 bytes, most significant first.
bool ReadAddress(uint32_t id, uint32_t* out) {
  uint8_t b[4] = {};
  if (!Readable(id) || db_ReadArray(nullptr, id, 0, 4, DB_ARRAY_BYTES, b, 0) != 4) return false;
  *out = sys_GetBe32(b);
  return true;
}

/// Notices ///

void Event(uint32_t code) {
  if (g_port.quiet == 0) path_NotifyEventListeners(code);
}

void Report(uint32_t up) {
  if (g_port.quiet != 0) return;
  uint32_t peer = 0;
  if (!ReadAddress(PD_FIELD_PEER, &peer)) peer = 0;
  pd_LinkStateSend(up, PD_LINK_SOURCE_DATA_PORT, peer);
}

uint32_t OwnAddress(const DataPortSlot& s) { return sys_GetBe32(s.addresses); }
uint32_t PeerOfBlock(const DataPortSlot& s) { return sys_GetBe32(s.addresses + 4); }

void BearerUp(const DataPortSlot& s, uint32_t metric) {
  const OtapBearerInfo info = {0, PD_BEARER_MTU, pd_LineRate(s.rateCode), metric, g_port.otapProfile};
  otap_BearerUpPost(OwnAddress(s), &info);
}

uint32_t EventOf(uint32_t code) {
  switch (code) {
    case PD_PPP_NONE:
      return PD_EVENT_PPP_UP;
    case PD_PPP_CONNECT:
    case PD_PPP_PEERDEAD:
      return PD_EVENT_CONNECT_FAILED;
    case PD_PPP_AUTHFAIL:
      return PD_EVENT_AUTH_FAILED;
    case PD_PPP_PROTOCOL:
      return PD_EVENT_PROTOCOL_FAILED;
    default:
      return 0;
  }
}

/// Slots ///

DataPortSlot* SlotOfUnit(const PdPppUnit* unit) {
  if (unit == nullptr) return nullptr;
  for (DataPortSlot& s : g_port.slots) {
    if (s.unit == unit && s.port != PD_SLOT_NO_PORT) return &s;
  }
  return nullptr;
}

uint8_t IndexOf(const DataPortSlot& s) { return static_cast<uint8_t>(&s - g_port.slots); }

void StartPosted(void* args) { pd_SlotStart(sys_ValueOf<uint8_t>(args)); }

void Restart(DataPortSlot& s) {
  s.state = PD_SLOT_START_PENDING;
  Event(PD_EVENT_RESTART);
  if (s.port != PD_SLOT_NO_PORT) sys_PostValue(TASK_CP, StartPosted, static_cast<uint8_t>(s.port));
}

void FreeDetectors(DataPortSlot& s) {
  pd_ClientDetectFree(&s.clientDetect);
  pd_ModemEmuFree(&s.modemEmu);
}

void LeaveNegotiation(PdPppUnit* unit, uint8_t up) {
  DataPortSlot* s = SlotOfUnit(unit);
  if (s == nullptr) SYS_FATAL(0, 2);
  FreeDetectors(*s);
  if (s->state != PD_SLOT_NEGOTIATING) {
    log_Error(PD_SLOT_LOG_LEAVE_STATE, HAL_HERE(), IndexOf(*s), s->state);
    return;
  }
  if (up != 0) {
    s->state = PD_SLOT_UP;
    Event(PD_EVENT_LINK_UP);
  } else {
    pd_PortRxStop(s->device);
    Restart(*s);
  }
  if (g_port.notify != nullptr) g_port.notify(IndexOf(*s), up);
}

// Returns the report value.
uint32_t LinkUp(DataPortSlot& s, PdPppUnit* unit, const uint8_t* addresses) {
  if (s.state == PD_SLOT_NEGOTIATING) {
    LeaveNegotiation(unit, 1);
  } else if (s.state == PD_SLOT_DOWN) {
    s.state = PD_SLOT_UP;
  } else {
    log_Error(PD_SLOT_LOG_UP_STATE, HAL_HERE(), IndexOf(s), s.state);
    return 0;
  }
  std::memcpy(s.addresses, addresses, PD_ADDRESS_BLOCK_SIZE);
  if (g_port.otapProfile != PD_OTAP_PROFILE_NONE) {
    BearerUp(s, PD_BEARER_METRIC);
    net_DefaultRouteListenerAdd(pd_MetricListener);
  }
  return 1;
}

void LinkDown(DataPortSlot& s, PdPppUnit* unit, uint32_t code) {
  if (code == PD_PPP_USER) return;  // the radio's own close
  switch (s.state) {
    case PD_SLOT_NEGOTIATING:
      LeaveNegotiation(unit, 0);
      break;
    case PD_SLOT_UP:
      if (code != PD_PPP_CONNECT) log_Error(PD_SLOT_LOG_DOWN_REASON, HAL_HERE(), IndexOf(s), code);
      s.state = PD_SLOT_DOWN;
      if (g_port.otapProfile != PD_OTAP_PROFILE_NONE) otap_BearerDownPost(OwnAddress(s));
      // lwIP reports the end of an up link once, with the unit dead: the
      // down step's report, then at once the restart out of down.
      Report(0);
      Restart(s);
      break;
    case PD_SLOT_DOWN:
      Restart(s);
      break;
    case PD_SLOT_CLOSING:
      s.state = PD_SLOT_DOWN;
      break;
    default:
      log_Error(PD_SLOT_LOG_DOWN_STATE, HAL_HERE(), IndexOf(s), s.state);
      break;
  }
}

/// Port removal, posted to CP ///

struct Removal {
  uint8_t port;
  uint8_t hangup;
  PdPppUnit* unit;
};

void RemovalOnCp(void* args) {
  const auto r = sys_ValueOf<Removal>(args);
  DataPortSlot& s = g_port.slots[r.port];
  // Only CP makes and frees these; a re-open's start is posted after this.
  FreeDetectors(s);
  s.device = nullptr;
  if (r.unit == nullptr) return;
  (void)Layer()->close(r.unit, r.hangup);
  Layer()->release(r.unit);
}

/// Power-down, posted to CP ///

void ShutdownOnCp(void*) {
  // A port that never started has no slot set up: nothing to close or mark.
  if (g_port.initialised == 0) return;
  for (DataPortSlot& s : g_port.slots) {
    switch (s.state) {
      case PD_SLOT_UP: {
        s.state = PD_SLOT_CLOSING;
        const int32_t r = s.unit != nullptr ? Layer()->close(s.unit, 0) : 0;
        if (r != 0) log_Error(PD_SLOT_LOG_CLOSE_ERROR, HAL_HERE(), IndexOf(s), static_cast<uint32_t>(r));
        if (g_port.notify != nullptr) g_port.notify(IndexOf(s), 0);
        break;
      }
      case PD_SLOT_IDLE:
      case PD_SLOT_START_PENDING:
        Restart(s);
        break;
      default:
        break;
    }
  }
  g_port.initialised = 0;
}

struct MetricPair {
  uint32_t address;
  uint32_t metric;
};

void MetricPosted(void* args) {
  const auto pair = sys_ValueOf<MetricPair>(args);
  pd_MetricUpdate(pair.address, pair.metric);
}

constexpr PdPortClientOps kClientOps = {pd_SlotReceive, pd_SlotPortOpened, pd_SlotPortClosed};

constexpr uint32_t kLineRates[] = {1200, 2400, 4800, 9600, 14400, 19200, 28800, 115200, 38400, 56000, 230400, 460800};
static_assert(sizeof kLineRates / sizeof kLineRates[0] == 12);

}  // namespace

uint32_t pd_LineRate(uint32_t rate_code) {
  return rate_code >= 1 && rate_code <= 11 ? kLineRates[rate_code] : kLineRates[0];
}

void pd_PortInit(PdOwnerNotifyFn notify, uint8_t quiet) {
  g_port.quiet = quiet;
  if (quiet != 0) {
    g_port.otapProfile = PD_OTAP_PROFILE_NONE;
    g_port.notify = notify;
  }
  if (g_port.initialised != 0) return;
  uint32_t enabled = 0;
  if (quiet == 0 && !(Read16(PD_FIELD_ENABLE, &enabled) && enabled != 0)) return;
  g_port.notify = notify;
  Event(PD_EVENT_RESTART);
  pd_PortClientSet(&kClientOps);
  uint32_t rate = PD_DEFAULT_RATE_CODE, flow = 0, local = 0, peer = 0;
  for (DataPortSlot& s : g_port.slots) {
    s = DataPortSlot{};
    s.port = PD_SLOT_NO_PORT;
    s.state = PD_SLOT_IDLE;
  }
  if (!Read16(PD_FIELD_RATE, &rate) || !Read16(PD_FIELD_FLOW, &flow) || !ReadAddress(PD_FIELD_LOCAL, &local) ||
      !ReadAddress(PD_FIELD_PEER, &peer)) {
    return;
  }
  if (flow > PD_PORT_FLOW_MAX) {
    log_Error(PD_SLOT_LOG_FLOW, HAL_HERE(), flow, 0);
    flow = 0;
  }
  for (DataPortSlot& s : g_port.slots) {
    s.rateCode = rate;
    s.flags = static_cast<uint16_t>(flow & kFlowMask);
    s.localAddress = local;
    s.peerAddress = peer;
    s.credentials = &PD_PPP_CREDENTIALS;
  }
  // lwIP's PPP was initialised with the stack (lwip_init).
  uint32_t echo = 0;
  if (Read8(PD_FIELD_ECHO, &echo)) {
    if (echo != 0) Event(PD_EVENT_ECHO_SET);
    net_PppEchoIntervalSet(echo);
  }
  if (quiet == 0) {
    if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(PD_FIELD_OTAP_ENABLE, kInstance);
    uint32_t otap = 0, profile = PD_OTAP_PROFILE_NONE;
    g_port.otapProfile = Read16(PD_FIELD_OTAP_ENABLE, &otap) && otap != 0 && Read16(PD_FIELD_OTAP_PROFILE, &profile)
                             ? static_cast<uint16_t>(profile)
                             : PD_OTAP_PROFILE_NONE;
  }
  g_port.initialised = 1;
}

void pd_SlotPortOpened(uint8_t port) {
  if (port >= PD_SLOT_COUNT) {
    log_Error(PD_SLOT_LOG_PORT_RANGE, HAL_HERE(), port, 0);
    return;
  }
  DataPortSlot& s = g_port.slots[port];
  switch (s.state) {
    case PD_SLOT_IDLE:
      s.state = PD_SLOT_START_PENDING;
      s.port = port;
      sys_PostValue(TASK_CP, StartPosted, port);
      break;
    case PD_SLOT_START_PENDING:
      log_Error(PD_SLOT_LOG_OPEN_PENDING, HAL_HERE(), port, s.state);
      break;
    case PD_SLOT_DOWN:
      log_Error(PD_SLOT_LOG_OPEN_DOWN, HAL_HERE(), port, s.state);
      break;
    default:
      log_Error(PD_SLOT_LOG_OPEN_BUSY, HAL_HERE(), port, s.state);
      break;
  }
}

void pd_SlotPortClosed(uint8_t port) {
  if (port >= PD_SLOT_COUNT) {
    log_Error(PD_SLOT_LOG_PORT_RANGE, HAL_HERE(), port, 0);
    return;
  }
  DataPortSlot& s = g_port.slots[port];
  uint8_t hangup = 0;
  switch (s.state) {
    case PD_SLOT_UP:
    case PD_SLOT_DOWN:
    case PD_SLOT_CLOSING:
      hangup = 1;
      break;
    case PD_SLOT_NEGOTIATING:
    case PD_SLOT_START_PENDING:
      break;
    default:
      log_Error(PD_SLOT_LOG_CLOSE_IDLE, HAL_HERE(), port, 0);
      return;
  }
  // This task only detaches the slot; lwIP and the handshake objects are
  // the CP task's, so the hang-up or close and the frees run there.
  const Removal r = {port, hangup, s.unit};
  s.state = PD_SLOT_IDLE;
  s.port = PD_SLOT_NO_PORT;
  s.unit = nullptr;
  sys_PostValue(TASK_CP, RemovalOnCp, r);
}

void pd_SlotStart(uint8_t port) {
  if (g_port.initialised == 0 || port >= PD_SLOT_COUNT) return;
  DataPortSlot& s = g_port.slots[port];
  if (s.state != PD_SLOT_START_PENDING) {
    if (s.state == PD_SLOT_IDLE || s.state == PD_SLOT_CLOSING) {
      log_Error(PD_SLOT_LOG_START_STATE, HAL_HERE(), port, s.state);
    }
    return;
  }
  pd_PortSetRate(s.rateCode, port);
  pd_PortSetFlow(s.flags & kFlowMask, port);
  IoDevice* device = pd_PortRxStart(port);
  if (device == nullptr) {
    log_Error(PD_SLOT_LOG_OPEN_FAILED, HAL_HERE(), port, 0);
    return;
  }
  s.device = device;
  // The unit of the link that ended is dead; it goes before a new one is made.
  if (s.unit != nullptr && Layer()->free(s.unit)) s.unit = nullptr;
  if (s.unit != nullptr) {
    (void)Layer()->close(s.unit, 1);
    Layer()->release(s.unit);
    s.unit = nullptr;
  }
  s.unit = Layer()->open(device, s.localAddress, s.peerAddress, (s.flags & kDefaultRouteBit) != 0 ? 1 : 0,
                         net_PppEchoInterval());
  if (s.unit == nullptr) {
    log_Error(PD_SLOT_LOG_OPEN_FAILED, HAL_HERE(), port, 1);
    return;
  }
  s.state = PD_SLOT_NEGOTIATING;
  s.clientDetect = pd_ClientDetectCreate(device);
  s.modemEmu = pd_ModemEmuCreate(device, PD_MODEM_RATE);
}

void pd_PppUnitFreed() {
  for (DataPortSlot& s : g_port.slots) {
    if (s.state == PD_SLOT_START_PENDING && s.port != PD_SLOT_NO_PORT && s.unit == nullptr) {
      sys_PostValue(TASK_CP, StartPosted, static_cast<uint8_t>(s.port));
    }
  }
}

void pd_SlotReceive(IoDevice* device, const uint8_t* bytes, uint32_t length) {
  DataPortSlot* s = nullptr;
  for (DataPortSlot& c : g_port.slots) {
    if (c.device == device && c.port != PD_SLOT_NO_PORT) s = &c;
  }
  if (s == nullptr) {
    log_Error(PD_SLOT_LOG_RX_NO_SLOT, HAL_HERE(), length, 0);
    return;
  }
  if (s->state == PD_SLOT_IDLE || s->state == PD_SLOT_START_PENDING) return;
  PdPppUnit* unit = s->unit;
  if (unit == nullptr) {
    log_Error(PD_SLOT_LOG_RX_NO_UNIT, HAL_HERE(), IndexOf(*s), length);
    return;
  }
  Layer()->input(unit, bytes, length);
  // The input may have ended negotiation (the detectors are gone then).
  if (s->state != PD_SLOT_NEGOTIATING) return;
  if (s->clientDetect == nullptr || s->modemEmu == nullptr) SYS_FATAL(IndexOf(*s), 1);
  pd_ClientDetectInput(s->clientDetect, bytes, length);
  pd_ModemEmuInput(s->modemEmu, bytes, length);
}

void pd_PppLinkStatus(PdPppUnit* unit, uint32_t code, const uint8_t* addresses) {
  DataPortSlot* s = SlotOfUnit(unit);
  if (s == nullptr) log_Error(PD_SLOT_LOG_STATUS_NO_UNIT, HAL_HERE(), code, 0);
  if (const uint32_t event = EventOf(code); event != 0) Event(event);
  uint32_t up = 0;
  if (s != nullptr) {
    if (addresses != nullptr) {
      up = LinkUp(*s, unit, addresses);
    } else {
      LinkDown(*s, unit, code);
    }
  }
  Report(up);
}

void pd_MetricUpdate(uint32_t address, uint32_t metric) {
  for (DataPortSlot& s : g_port.slots) {
    if (s.state != PD_SLOT_UP || PeerOfBlock(s) != address) continue;
    if (g_port.otapProfile != PD_OTAP_PROFILE_NONE) {
      otap_BearerDownPost(OwnAddress(s));
      BearerUp(s, metric);
    }
    return;
  }
}

void pd_SlotRateSet(uint8_t port, uint32_t rate_code) {
  if (port < PD_SLOT_COUNT) g_port.slots[port].rateCode = rate_code;
}

void pd_MetricListener(uint32_t address, uint32_t metric) {
  sys_PostValue(TASK_CP, MetricPosted, MetricPair{address, metric});
}

void pd_LinkStateReportDown() { Report(0); }

void pd_LinkStateSend(uint32_t up, uint32_t source, uint32_t address) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(PD_LINK_STATE_SIZE));
  std::memset(m, 0, PD_LINK_STATE_SIZE);
  m->size = static_cast<uint16_t>(PD_LINK_STATE_SIZE);
  auto* b = reinterpret_cast<uint8_t*>(m);
  const MessageAddress own = {sys_LocalNodeId(), sys_LocalPortId(), sys_LocalNodeId(), sys_LocalPortId()};
  std::memcpy(b + sizeof(TaskMessage), &own, sizeof own);
  sys_PutBe32(b + PD_LINK_STATE_AT_UP, up);
  sys_PutBe32(b + PD_LINK_STATE_AT_SOURCE, source);
  sys_PutBe32(b + PD_LINK_STATE_AT_ADDRESS, address);
  sys_SendMessage(TASK_PERS, PD_MSG_LINK_STATE, m);
}

void pd_PortShutdown() { sys_PostCallNoArgs(TASK_CP, ShutdownOnCp); }

void pd_PppLayerSet(const PdPppLayer* layer) { g_port.layer = layer; }
const DataPortSlot* pd_DataPortSlot(uint8_t port) { return port < PD_SLOT_COUNT ? &g_port.slots[port] : nullptr; }
uint16_t pd_DataPortOtapProfile() { return g_port.otapProfile; }
bool pd_DataPortInitialised() { return g_port.initialised != 0; }

void pd_DataPortTestReset() {
  g_port = Port{};
  g_released = Released{};
  for (DataPortSlot& s : g_port.slots) s.port = PD_SLOT_NO_PORT;
}
