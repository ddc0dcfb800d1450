#include "packet_data/accessory/acc_tsbk_relay.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/heap.h"
#include "core/task.h"
#include "drivers/framed_link.h"
#include "packet_data/accessory/acc_config.h"
#include "packet_data/accessory/acc_registration.h"
#include "packet_data/accessory/acc_trunk_client.h"
#include "packet_data/accessory/acc_units.h"
#include "platform/hal/hal.h"
#include "trunking/registration_machine.h"
#include "trunking/trk_event_bus.h"

namespace {

constexpr uint32_t kUnitMask = 0xFFFFFF;
constexpr uint32_t kGrantUpdateEvent = 2;

struct Relay {
  uint8_t started;
  uint8_t enabled;
  uint16_t handle;
  PdAccCallRequestFn callRequest;
  PdAccGrantEventFn grantEvent;
  uint32_t pendingCaller;
  uint32_t forwarded;
  uint32_t submitted;
  uint32_t dropped;
};
Relay g_t;

uint32_t U24(const uint8_t* o) { return static_cast<uint32_t>(o[0]) << 16 | o[1] << 8 | o[2]; }
uint8_t Opcode(const uint8_t* o) { return o[0] & 0x3F; }
// The unit address in octets 7..9.
void PutUnit(uint8_t* o, uint32_t unit) {
  o[7] = static_cast<uint8_t>(unit >> 16);
  o[8] = static_cast<uint8_t>(unit >> 8);
  o[9] = static_cast<uint8_t>(unit);
}
uint8_t ServiceType(const uint8_t* o) { return o[2] & 0x3F; }

// The ten octets of a TSBK event (the received block's first ten).
void EventOctets(const TrkEvent* e, uint8_t* o) { std::memcpy(o, e->bytes + TRK_EV_RAW, PD_ACC_TSBK_OCTETS); }

void SendTsbk(uint8_t type, uint32_t unit, const uint8_t* octets, uint8_t flag) {
  uint8_t b[PD_ACC_TSBK_MSG_BYTES] = {};
  sys_PutBe32(b, unit);
  std::memcpy(b + 4, octets, PD_ACC_TSBK_OCTETS);
  b[14] = flag;
  (void)io_LinkSendMessage(type, b);
  g_t.forwarded++;
}

IspRequest* Build(const uint8_t* octets, bool fromIsp, uint8_t flag) {
  IspRequest* r = trk_IspCreate(Opcode(octets), octets[1], fromIsp ? flag : 0, fromIsp ? PD_ACC_RELAY_PRIORITY : 0);
  r->linkFlag = 1;
  r->length = PD_ACC_TSBK_OCTETS;
  for (uint32_t i = 0; i < PD_ACC_TSBK_OCTETS; ++i) r->words[i] = octets[i];
  return r;
}

uint32_t Submit(IspRequest* r) {
  g_t.submitted++;
  return trk_QueueIsp(r, nullptr);
}

void Drop(IspRequest* r) {
  sys_Free(r);
  g_t.dropped++;
}

void TakeAndCancel(uint32_t unit) {
  uint32_t h = pd_AccUnitRequestTake(unit);
  trk_CancelServiceRequest(&h);
}

void Grant(uint16_t ident, uint16_t number, uint32_t unit, uint16_t group, uint32_t type, uint8_t toAccessory) {
  if (g_t.grantEvent == nullptr) return;
  const uint16_t ch[2] = {ident, number};
  g_t.grantEvent(ch, unit, group, type, toAccessory);
}
void NoChannelGrant(uint32_t type) {
  Grant(PD_ACC_CHANNEL_NONE_IDENT, PD_ACC_CHANNEL_NONE_NUMBER, 0, 0, type, 0);
}

bool Step(uint32_t kind, uint32_t unit, uint16_t value) {
  const AccUnitEvent e = {kind, unit, value, 0};
  return pd_AccUnitUpdate(&e);
}

bool IsAnnounceType(uint8_t t) { return t == 0x28 || t == 0x29 || (t >= 0x2B && t <= 0x2D); }
bool KeepsHandle(uint8_t t) {
  return (t >= 0x18 && t <= 0x1A) || t == 0x1C || t == 0x1F || t == 0x24 || t == 0x27;
}

/// Mode 2: outbound from the air ///

// The forwarding decision of one outbound TSBK (the table beside the module).
bool Mode2Forward(const uint8_t* o, uint32_t* unit) {
  const uint8_t op = Opcode(o);
  const uint32_t target = U24(o + 7);
  *unit = target;
  switch (op) {
    case 0x00: {
      const uint16_t group = sys_GetBe16(o + 5);
      const bool inTable = pd_AccUnitExists(target);
      if (inTable) {
        Grant(o[3] >> 4, sys_GetBe16(o + 3) & 0xFFF, target, group, PD_ACC_ANSWER_GRANTED, 0);
        TakeAndCancel(target);
        return true;
      }
      return g_t.pendingCaller == 0 && pd_AccUnitGroupActive(group) && target != trk_GetWorkingAddress();
    }
    case 0x02:
      *unit = kUnitMask;
      return g_t.pendingCaller == 0 &&
             (pd_AccUnitGroupActive(sys_GetBe16(o + 4)) || pd_AccUnitGroupActive(sys_GetBe16(o + 8)));
    case 0x18:
    case 0x1A:
    case 0x1C:
    case 0x1F:
    case 0x24:
    case 0x2F:
      return pd_AccUnitExists(target);
    case 0x20:
    case 0x21:
    case 0x27: {
      const uint8_t type = ServiceType(o);
      const bool inTable = pd_AccUnitExists(target);
      if (type == 0 && target == g_t.pendingCaller && target != 0)
        NoChannelGrant(op == 0x21 ? PD_ACC_ANSWER_QUEUED
                                  : op == 0x27 ? PD_ACC_ANSWER_DENIED : PD_ACC_ANSWER_ACKNOWLEDGED);
      if (inTable && !KeepsHandle(type)) TakeAndCancel(target);
      return (IsAnnounceType(type) && op != 0x20) || inTable;
    }
    case 0x28:
    case 0x2B:
    case 0x2C:
    case 0x2D: {
      const uint32_t u = op == 0x2C ? U24(o + 4) : target;
      *unit = u;
      if (!pd_AccUnitExists(u)) return false;
      if (op == 0x2D && u == g_t.pendingCaller) NoChannelGrant(PD_ACC_ANSWER_DENIED);
      TakeAndCancel(u);
      return true;
    }
    default:
      return false;
  }
}

/// Mode 3: outbound from the accessory ///

void OspMode3(const uint8_t* in) {
  uint8_t o[PD_ACC_TSBK_OCTETS];
  std::memcpy(o, in, sizeof o);
  const uint8_t op = Opcode(o);
  bool hasStep = false;
  uint32_t kind = 0;
  uint32_t unit = 0;
  uint16_t value = 0;
  switch (op) {
    case 0x00: {
      const uint32_t source = U24(o + 7);
      if (!pd_AccUnitExists(source))
        Grant(o[3] >> 4, sys_GetBe16(o + 3) & 0xFFF, source, sys_GetBe16(o + 5), PD_ACC_ANSWER_GRANTED, 1);
      o[3] = PD_ACC_RELAY_CHANNEL;
      o[4] = 0;
      break;
    }
    case 0x02: {
      const uint16_t a = sys_GetBe16(o + 4);
      const uint16_t b = sys_GetBe16(o + 8);
      if (pd_AccUnitGroupActive(a))
        Grant(o[2] >> 4, sys_GetBe16(o + 2) & 0xFFF, 0, a, PD_ACC_ANSWER_GRANTED, 1);
      else if (pd_AccUnitGroupActive(b))
        Grant(o[6] >> 4, sys_GetBe16(o + 6) & 0xFFF, 0, b, PD_ACC_ANSWER_GRANTED, 1);
      o[2] = PD_ACC_RELAY_CHANNEL;
      o[3] = 0;
      o[6] = PD_ACC_RELAY_CHANNEL;
      o[7] = 0;
      break;
    }
    case 0x27: {
      unit = U24(o + 7);
      const uint8_t type = ServiceType(o);
      if (type == 0x28) {
        hasStep = true;
        kind = ACC_UNIT_EV_AFF_REFUSE;
      } else if (type == 0x2C || type == 0x2D) {
        hasStep = true;
        kind = ACC_UNIT_EV_REG_DENY;
      }
      break;
    }
    case 0x28:
      hasStep = true;
      unit = U24(o + 7);
      value = sys_GetBe16(o + 5);
      kind = (o[2] & 3) == 0 ? ACC_UNIT_EV_AFF_ACCEPT : ACC_UNIT_EV_AFF_REFUSE;
      break;
    case 0x2B:
      hasStep = true;
      unit = U24(o + 7);
      value = sys_GetBe16(o + 3);
      kind = (o[2] & 3) == 0 ? ACC_UNIT_EV_AFF_ACCEPT : ACC_UNIT_EV_REG_DENY;
      break;
    case 0x2C:
      hasStep = true;
      unit = U24(o + 4);
      kind = (o[2] >> 4 & 3) > 1 ? ACC_UNIT_EV_REG_DENY : ACC_UNIT_EV_REG_ACCEPT;
      break;
    default:
      break;
  }
  IspRequest* r = Build(o, false, 0);
  if (hasStep && !Step(kind, unit, value)) {
    Drop(r);
    return;
  }
  (void)Submit(r);
}

/// Mode 3: inbound from the air ///

struct InboundRow {
  uint8_t opcode;
  uint32_t kind;
  uint8_t flag;
};
constexpr InboundRow kInbound[] = {
    {0x00, ACC_UNIT_EV_GROUP_CALL, 1},  {0x18, ACC_UNIT_EV_OTHER, 0},    {0x19, ACC_UNIT_EV_OTHER, 0},
    {0x1A, ACC_UNIT_EV_OTHER, 0},       {0x1C, ACC_UNIT_EV_OTHER, 0},    {0x1F, ACC_UNIT_EV_OTHER, 0},
    {0x20, ACC_UNIT_EV_OTHER, 0},       {0x24, ACC_UNIT_EV_OTHER, 0},    {0x27, ACC_UNIT_EV_OTHER, 0},
    {0x28, ACC_UNIT_EV_AFF_REQUEST, 1}, {0x29, ACC_UNIT_EV_QUERY_ANSWER, 1}, {0x2B, ACC_UNIT_EV_DEREG, 0},
    {0x2C, ACC_UNIT_EV_REG_REQUEST, 1}, {0x2D, ACC_UNIT_EV_LOC_REQUEST, 1},
};

void RegistrationRefuse(const uint8_t* in, uint32_t unit) {
  const uint16_t v12 = static_cast<uint16_t>((in[5] & 0xF) << 8 | in[6]);
  uint8_t o[PD_ACC_TSBK_OCTETS] = {};
  o[0] = 0x80 | 0x2C;
  o[2] = static_cast<uint8_t>(0x20 | v12 >> 8);  // bits 5..4 = 2: refused
  o[3] = static_cast<uint8_t>(v12);
  PutUnit(o, unit);
  (void)Submit(Build(o, false, 0));
}

}  // namespace

void pd_AccDenyEncode(uint32_t unit, uint8_t serviceType, uint8_t* out) {
  std::memset(out, 0, PD_ACC_TSBK_OCTETS);
  out[0] = PD_ACC_DENY_OPCODE;
  out[2] = serviceType;
  out[3] = PD_ACC_DENY_REASON;
  PutUnit(out, unit);
}

void pd_AccTsbkInit() {
  if (g_t.started != 0) return;
  g_t.started = 1;
  g_t.handle = trk_EventHandleAlloc();
  if (pd_AccIsType6Mode()) {
    (void)trk_EventSubscribeFiltered(trk_EventDeferToCp<pd_AccTsbkEventMode3>, TRK_EVENT_ALL, g_t.handle,
                                     [](uint32_t) { return true; });
  } else {
    static const AccUnitListener kListener = {[](const uint32_t* handle) {
                                                uint32_t h = *handle;
                                                trk_CancelServiceRequest(&h);
                                              },
                                              nullptr};
    pd_AccUnitListenerAdd(&kListener);
    (void)trk_EventSubscribeFiltered(trk_EventDeferToCp<pd_AccTsbkEventMode2>, TRK_EVENT_ALL, g_t.handle,
                                     [](uint32_t target) { return target != 0; });
    (void)trk_EventSubscribe(trk_EventDeferToCp<pd_AccTsbkEventMode2>, kGrantUpdateEvent, g_t.handle);
  }
  (void)trk_EventHandleDisable(g_t.handle);
  g_t.enabled = 0;
}

void pd_AccTsbkEnable() {
  if (g_t.started == 0 || g_t.enabled != 0) return;
  g_t.enabled = 1;
  (void)trk_EventHandleEnable(g_t.handle);
}

void pd_AccTsbkDisable() {
  if (g_t.started == 0 || g_t.enabled == 0) return;
  g_t.enabled = 0;
  (void)trk_EventHandleDisable(g_t.handle);
}

void pd_AccTsbkCallOpsSet(PdAccCallRequestFn callRequest, PdAccGrantEventFn grantEvent) {
  g_t.callRequest = callRequest;
  g_t.grantEvent = grantEvent;
}

void pd_AccTsbkPendingClear() { g_t.pendingCaller = 0; }

void pd_AccTsbkDenySend(uint32_t unit, uint8_t serviceType, uint8_t toAccessory) {
  uint8_t o[PD_ACC_TSBK_OCTETS];
  pd_AccDenyEncode(unit, serviceType, o);
  if (toAccessory != 0) {
    SendTsbk(ACC_MSG_TSBK_A, 0, o, 0);
    return;
  }
  uint8_t m[PD_ACC_TSBK_MSG_BYTES] = {};
  std::memcpy(m + 4, o, PD_ACC_TSBK_OCTETS);
  pd_AccOspRx(m);
}

void pd_AccAckSend(uint8_t serviceType, uint32_t unit) {
  uint8_t o[PD_ACC_TSBK_OCTETS] = {};
  o[0] = PD_ACC_ACK_OPCODE;
  o[2] = serviceType;
  PutUnit(o, unit);
  (void)Submit(Build(o, false, 0));
}

void pd_AccTsbkEventMode2(const TrkEvent* event) {
  if (!pd_AccIsStandardMode() || trk_GetAffiliatedGroup() == 0) return;
  if (trk_EventId(event) > 0x3F) return;  // standard TSBKs only
  uint8_t o[PD_ACC_TSBK_OCTETS];
  EventOctets(event, o);
  uint32_t unit = 0;
  if (Mode2Forward(o, &unit)) SendTsbk(ACC_MSG_TSBK_A, unit, o, 0);
}

void pd_AccTsbkEventMode3(const TrkEvent* event) {
  if (!pd_AccIsType6Mode() || trk_EventId(event) > 0x3F) return;
  uint8_t o[PD_ACC_TSBK_OCTETS];
  EventOctets(event, o);
  const uint8_t op = Opcode(o);
  const uint32_t unit = U24(o + 7);
  const uint16_t value = sys_GetBe16(o + 5);
  const InboundRow* row = nullptr;
  for (const InboundRow& r : kInbound)
    if (r.opcode == op) row = &r;
  if (row == nullptr) {
    if (Step(ACC_UNIT_EV_OTHER, unit, value)) pd_AccTsbkDenySend(unit, op, 0);
    return;
  }
  const bool step = Step(row->kind, unit, value);
  if (step) SendTsbk(ACC_MSG_TSBK_B, unit, o, row->flag);
  const bool recordValid = pd_AccRecordGet()->bytes[0] != 0;
  switch (op) {
    case 0x00: pd_AccRegRestart(); break;
    case 0x29:
      if (!step && recordValid) pd_AccAckSend(0x29, unit);
      break;
    case 0x2B:
      if (step && recordValid) pd_AccAckSend(0x2B, unit);
      break;
    case 0x2C:
      if (!step) RegistrationRefuse(o, unit);
      break;
    default: break;
  }
}

void pd_AccOspRx(const uint8_t* payload) {
  if (g_t.started != 0 && pd_AccIsType6Mode()) OspMode3(payload + 4);
}

void pd_AccIspRx(const uint8_t* payload) {
  if (g_t.started == 0 || !pd_AccIsStandardMode() || trk_GetAffiliatedGroup() == 0) return;
  const uint32_t unit = sys_GetBe32(payload) & kUnitMask;
  uint8_t o[PD_ACC_TSBK_OCTETS];
  std::memcpy(o, payload + 4, sizeof o);
  o[1] = 0;
  const uint8_t flag = payload[14];
  IspRequest* r = Build(o, true, flag);
  const uint8_t op = Opcode(o);
  if (op == 0x00) {
    if (g_t.callRequest == nullptr || !g_t.callRequest(r, unit)) {
      if (g_t.callRequest == nullptr) Drop(r);
      pd_AccTsbkDenySend(unit, 0, 1);
      return;
    }
    g_t.pendingCaller = unit;
  } else {
    if (g_t.pendingCaller != 0) {
      Drop(r);
      return;
    }
    const uint32_t h = Submit(r);
    if (flag != 0) (void)pd_AccUnitRequestSet(unit, h);
  }
  if (flag != 0) {
    uint8_t b[PD_ACC_ACK_MSG_BYTES] = {};
    sys_PutBe32(b, unit);
    b[4] = op;
    (void)io_LinkSendMessage(ACC_MSG_ACK, b);
  }
}

void pd_AccAckRx(const uint8_t* payload) {
  if (g_t.started != 0) pd_AccAckSend(payload[4], sys_GetBe32(payload) & kUnitMask);
}

AccTsbkView pd_AccTsbkView() {
  return {g_t.started, g_t.enabled, g_t.handle, g_t.pendingCaller, g_t.forwarded, g_t.submitted, g_t.dropped};
}

void pd_AccTsbkTestReset() { g_t = {}; }
