#include "trunking/isp_builders.h"

#include <cstring>

#include "core/task.h"
#include "cp/core/shared_state.h"
#include "cp/netscan/net_scan_queries.h"
#include "pers/trunked/emergency_mode.h"
#include "trunking/registration_records.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_event_bus.h"
#include "trunking/roaming_list.h"
#include "trunking/scan_queries.h"
#include "trunking/trk_site.h"

namespace {

// The class of a roaming-list system whose cancel requests stay single-block.
constexpr uint32_t kHomeClass = 1;
constexpr uint8_t kCancelDataService = 4;  // service type of the two-block cancel
constexpr uint32_t kAuthMultiLength = 15;
constexpr uint32_t kLocationLongLength = 26;
constexpr uint32_t kDialShortLength = 8;
constexpr uint32_t kDialLongLength = 20;
constexpr uint32_t kDialShortDigits = 10;
constexpr uint32_t kDialLongDigits = 34;

uint8_t Emergency() { return pers_GetEmergencyFlag() != 0 ? 0x80 : 0; }

// The service-options octet: the CP task reads the record, every other task
// the PERS snapshot.
uint8_t Opts() {
  const RadioSharedState* s =
      sys_CurrentContextId() == TASK_CP ? cp_SharedStateGet() : pers_SharedStateSnapshotGet();
  return s->ServiceOptions;
}

uint32_t Own() { return trk_GetActiveUnitId(); }

struct Identity {
  uint32_t wacn;
  uint16_t system;
  bool operator==(const Identity&) const = default;
};

// 0 in either part stands for the radio's own.
Identity Resolve(uint32_t wacn, uint16_t system) {
  return {wacn != 0 ? wacn : trk_GetOwnWacnId(), system != 0 ? system : trk_GetOwnSystemId()};
}
Identity OwnIdentity() { return {trk_GetOwnWacnId(), trk_GetOwnSystemId()}; }
Identity SiteIdentity() { return {trk_SiteGetWacn(), trk_SiteGetSystemId()}; }

// Both the radio and the party are on the current site's system.
bool AllOnSite(const Identity& party) { return OwnIdentity() == SiteIdentity() && party == SiteIdentity(); }

// Fills a request octet by octet: the single-block form keeps one u16
// element per octet, the multi-block form plain octets.
class Fill {
 public:
  Fill& At(uint32_t octet, uint32_t v) {
    if (multi_)
      trk_IspOctets(r_)[octet] = static_cast<uint8_t>(v);
    else
      r_->words[octet] = static_cast<uint16_t>(v & 0xFF);
    return *this;
  }
  Fill& U16(uint32_t octet, uint32_t v) { return At(octet, v >> 8).At(octet + 1, v); }
  Fill& U24(uint32_t octet, uint32_t v) { return At(octet, v >> 16).At(octet + 1, v >> 8).At(octet + 2, v); }
  // WACN bits 19..12, 11..4, 3..0 | System ID bits 11..8, System ID 7..0.
  Fill& Ident(uint32_t octet, const Identity& id) {
    return At(octet, id.wacn >> 12)
        .At(octet + 1, id.wacn >> 4)
        .At(octet + 2, (id.wacn & 0xF) << 4 | (id.system >> 8 & 0xF))
        .At(octet + 3, id.system);
  }
  IspRequest* Get() { return r_; }

 protected:
  Fill(IspRequest* r, bool multi) : r_(r), multi_(multi) {}

 private:
  IspRequest* r_;
  bool multi_;
};

// Octet 0 0x80 | opcode, octet 1 the MFID, length 10.
class Single : public Fill {
 public:
  Single(uint16_t opcode, uint16_t mfid, uint8_t responseExpected, uint32_t priority)
      : Fill(trk_IspCreate(opcode, mfid, responseExpected, priority), false) {}
};

// Zero-filled octets, MFID 0.
class Multi : public Fill {
 public:
  Multi(uint16_t opcode, uint8_t responseExpected, uint32_t priority, uint32_t length,
        uint32_t transport = ISP_TRANSPORT_DATA_KIND2)
      : Fill(trk_IspCreate(opcode, 0, responseExpected, priority), true) {
    IspRequest* r = Get();
    std::memset(r->words, 0, sizeof r->words);
    r->transport = transport;
    r->length = static_cast<uint16_t>(length);
  }
};

uint32_t Queue(IspRequest* r, IspDoneFn done, uint32_t giveUp = 0) {
  r->giveUpAction = giveUp;
  return trk_QueueIsp(r, done);
}

// The two-block form of a request to a unit: source, opcode, then the rest.
Multi UnitMulti(uint16_t opcode, const IspSend& send) {
  Multi m(opcode, send.responseExpected, send.priority, 14);
  m.U24(0, Own()).At(3, opcode);
  return m;
}

uint32_t GroupVoice(uint16_t mfid, IspDoneFn done, uint16_t group) {
  Single s(0x00, mfid, 1, 0);
  s.At(2, Opts()).U16(5, group).U24(7, Own());
  return Queue(s.Get(), done, ISP_GIVE_UP_VOICE);
}

// The registration-type options octet: emergency, and 0x60 with the
// capability flag (the inbound unit packets' addressing bit), else 0x40.
uint8_t RegistrationOptions() { return Emergency() | (trk_GetNetFlag1E500() != 0 ? 0x60 : 0x40); }

}  // namespace

uint32_t trk_GroupVoiceRequest(IspDoneFn done, uint16_t group) { return GroupVoice(0, done, group); }

uint32_t trk_GroupVoiceRequestAlt(IspDoneFn done, uint16_t group) {
  return GroupVoice(ISP_MFID_MANUFACTURER, done, group);
}

uint32_t trk_SendUnitCallRequest(const Suid& party, IspDoneFn done) {
  const Identity target = Resolve(party.wacnId, party.systemId);
  if (pers_IsTrunkedInService() && !AllOnSite(target)) {
    Multi m = UnitMulti(0x04, {1, 0, done});
    m.At(4, Opts()).Ident(7, target).U24(11, party.unitId);
    return Queue(m.Get(), done, ISP_GIVE_UP_VOICE);
  }
  Single s(0x04, 0, 1, 0);
  s.At(2, Opts()).U24(4, party.unitId).U24(7, Own());
  return Queue(s.Get(), done, ISP_GIVE_UP_VOICE);
}

uint32_t trk_SendUnitAnswerResponse(const Suid& party, uint8_t answer, IspDoneFn done, uint8_t responseExpected,
                                    uint8_t fullAddress) {
  if (fullAddress != 0) {
    Multi m = UnitMulti(0x05, {responseExpected, 0, done});
    m.At(4, Opts()).At(5, answer).Ident(7, Resolve(party.wacnId, party.systemId)).U24(11, party.unitId);
    return Queue(m.Get(), done);
  }
  Single s(0x05, 0, responseExpected, 0);
  s.At(2, Opts()).At(3, answer).U24(4, party.unitId).U24(7, Own());
  return Queue(s.Get(), done);
}

uint32_t trk_SendPhoneDialRequest(uint32_t count, const uint8_t* digits, IspDoneFn done, uint8_t responseExpected) {
  const bool isShort = count <= kDialShortDigits;
  const uint32_t room = isShort ? kDialShortDigits : kDialLongDigits;
  Multi m(0x08, responseExpected, 0, isShort ? kDialShortLength : kDialLongLength, ISP_TRANSPORT_DATA_KIND0);
  m.At(0, 0x08).At(1, count).At(2, Emergency() | 0x04);
  // Every position of the form comes from the dial record, the dialled
  // digits and the empty codes after them (255, sent as 0xF) alike.
  uint8_t* o = trk_IspOctets(m.Get());
  for (uint32_t i = 0; i < room; ++i) {
    const uint8_t digit = digits[i] & 0x0F;
    o[3 + i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? digit << 4 : digit);
  }
  return Queue(m.Get(), done, responseExpected != 0 ? ISP_GIVE_UP_VOICE : 0);
}

uint32_t trk_SendPhoneAnswerResponse(uint8_t answer, IspDoneFn done, uint8_t responseExpected) {
  Single s(0x0A, 0, responseExpected, 0);
  s.At(2, 4).At(3, answer).U24(7, Own());
  return Queue(s.Get(), done);
}

uint32_t trk_IspDataChannelRequest(uint8_t a, uint16_t b, IspDoneFn done) {
  Single s(0x12, 0, 1, 0);
  s.At(2, a | 0x10).U16(3, b).U24(7, Own());
  return Queue(s.Get(), done);
}

uint32_t trk_IspDataPageResponse(uint8_t a, uint8_t b, uint16_t c, IspDoneFn done) {
  Single s(0x13, 0, 0, 0);
  s.At(2, b | 0x10).At(3, a).U16(4, c).U24(7, Own());
  return Queue(s.Get(), done);
}

uint32_t trk_IspDataReadyRequest(uint8_t a, uint16_t b, bool flag, IspDoneFn done) {
  Single s(0x14, 0, 1, 0);
  s.At(2, a | 0x10).U16(3, b).At(5, flag ? 0x80 : 0).U24(7, Own());
  return Queue(s.Get(), done);
}

// A word for another unit (status update 0x18, message update 0x1C): the
// single-block form, or the multi-block one with the target's full identity
// when it is not on this site's system in trunked service.
namespace {
uint32_t UnitWordRequest(uint8_t opcode, const Suid& target, uint16_t word, const IspSend& send) {
  const Identity id = Resolve(target.wacnId, target.systemId);
  if (pers_IsTrunkedInService() && !AllOnSite(id)) {
    Multi m = UnitMulti(opcode, send);
    m.U16(4, word).Ident(6, id).U24(10, target.unitId);
    return Queue(m.Get(), send.done);
  }
  Single s(opcode, 0, send.responseExpected, send.priority);
  s.U16(2, word).U24(4, target.unitId).U24(7, Own());
  return Queue(s.Get(), send.done);
}
}  // namespace

uint32_t trk_IspStatusUpdate(const Suid& target, uint16_t status, const IspSend& send) {
  return UnitWordRequest(0x18, target, status, send);
}

uint32_t trk_IspStatusQueryResponse(uint32_t unit, uint16_t status, const IspSend& send) {
  Single s(0x19, 0, send.responseExpected, send.priority);
  s.U16(2, status).U24(4, unit).U24(7, Own());
  return Queue(s.Get(), send.done);
}

uint32_t trk_IspStatusQuery(uint32_t unit, const IspSend& send) {
  Single s(0x1A, 0, send.responseExpected, send.priority);
  s.U24(4, unit).U24(7, Own());
  return Queue(s.Get(), send.done);
}

uint32_t trk_IspMessageUpdate(const Suid& target, uint16_t code, const IspSend& send) {
  return UnitWordRequest(0x1C, target, code, send);
}

uint32_t trk_IspRadioUnitMonitorRequest(uint32_t unit, uint16_t value, const IspSend& send) {
  Single s(0x1D, 0, send.responseExpected, send.priority);
  s.U16(2, value).U24(4, unit).U24(7, Own());
  return Queue(s.Get(), send.done);
}

uint32_t trk_IspCallAlert(const Suid& target, const IspSend& send) {
  const Identity id = Resolve(target.wacnId, target.systemId);
  if (pers_IsTrunkedInService() && !AllOnSite(id)) {
    Multi m = UnitMulti(0x1F, send);
    m.Ident(4, id).U24(8, target.unitId);
    return Queue(m.Get(), send.done);
  }
  Single s(0x1F, 0, send.responseExpected, send.priority);
  s.U24(4, target.unitId).U24(7, Own());
  return Queue(s.Get(), send.done);
}

uint32_t trk_IspAcknowledge(const Suid& party, uint32_t target, uint32_t source, uint8_t service,
                            const IspSend& send) {
  const bool trunked = pers_IsTrunkedScope();
  const Identity id = Resolve(party.wacnId, party.systemId);
  if (trunked && !AllOnSite(id)) {
    Multi m(0x20, 0, send.priority, 14);
    m.U24(0, source).At(3, 0x20).At(4, service).Ident(5, id).U24(9, party.unitId);
    return Queue(m.Get(), send.done);
  }
  Single s(0x20, 0, 0, send.priority);
  s.At(2, service);
  if (trunked)
    s.U24(4, target).U24(7, source);
  else
    s.U24(4, source).U24(7, target);
  return Queue(s.Get(), send.done);
}

uint32_t trk_IspCancelServiceRequest(const ServiceTarget& target, uint8_t reason, uint8_t service,
                                     const IspSend& send) {
  if (service == kCancelDataService) {
    const Identity id = target.kind == 2 ? Resolve(target.wacnId, target.systemId) : SiteIdentity();
    if (!(id == OwnIdentity()) && trk_FindSystemClass(id.system, id.wacn, trk_GetCurrentNetworkIndex()) != kHomeClass) {
      Multi m = UnitMulti(0x23, send);
      m.At(4, 0x84).At(5, reason).Ident(7, Resolve(target.wacnId, target.systemId)).U24(11, target.unitId);
      return Queue(m.Get(), send.done);
    }
  }
  Single s(0x23, 0, send.responseExpected, send.priority);
  const bool additional = target.kind == 1 || target.kind == 2;
  s.At(2, (service & 0x3F) | (additional ? 0x80 : 0)).At(3, reason);
  if (target.kind == 1) s.At(4, target.info).U16(5, target.infoValue);
  if (target.kind == 2) s.U24(4, target.unitId);
  s.U24(7, Own());
  return Queue(s.Get(), send.done);
}

uint32_t trk_IspExtendedFunction(uint32_t unit, uint16_t function, const IspSend& send) {
  Single s(0x24, 0, send.responseExpected, send.priority);
  s.At(3, function).U24(4, Own()).U24(7, unit);
  return Queue(s.Get(), send.done);
}

uint32_t trk_IspExtendedFunctionAnswer(const Suid& target, uint16_t function, const IspSend& send) {
  const Identity id = Resolve(target.wacnId, target.systemId);
  if (pers_IsTrunkedInService() && !AllOnSite(id)) {
    Multi m = UnitMulti(0x24, send);
    m.Ident(4, id).U16(8, function).U24(10, target.unitId);
    return Queue(m.Get(), send.done);
  }
  Single s(0x24, 0, send.responseExpected, send.priority);
  s.At(3, function);
  if (pers_IsTrunkedScope())
    s.U24(4, target.unitId).U24(7, Own());
  else
    s.U24(4, Own()).U24(7, target.unitId);
  return Queue(s.Get(), send.done);
}

uint32_t trk_IspEmergencyAlarm(const IspSend& send) {
  Single s(0x27, 0, send.responseExpected, send.priority);
  s.U16(5, trk_GetActiveGroupId()).U24(7, Own());
  return Queue(s.Get(), send.done);
}

uint32_t trk_IspGroupAffiliation(uint32_t unit, const Sgid& group, const IspSend& send) {
  const Identity id = Resolve(group.wacnId, group.systemId);
  if (id.wacn != trk_SiteGetWacn()) {
    Multi m(0x28, send.responseExpected, send.priority, 14);
    m.U24(0, unit).At(3, 0x28).Ident(4, id).U16(8, group.group).At(10, Emergency());
    return Queue(m.Get(), send.done);
  }
  Single s(0x28, 0, send.responseExpected, send.priority);
  s.At(2, Emergency()).At(3, group.systemId >> 8 & 0xF).At(4, group.systemId).U16(5, group.group).U24(7, unit);
  return Queue(s.Get(), send.done, ISP_GIVE_UP_REGISTRATION);
}

uint32_t trk_IspAffiliationQueryAnswer(uint32_t unit, uint16_t group, uint16_t value, const IspSend& send) {
  Single s(0x29, 0, send.responseExpected, send.priority);
  s.At(2, Emergency()).U16(3, value).U16(5, group).U24(7, unit);
  return Queue(s.Get(), send.done);
}

uint32_t trk_IspDeregistration(const Suid& unit, const IspSend& send) {
  Single s(0x2B, 0, send.responseExpected, send.priority);
  s.Ident(3, {unit.wacnId, unit.systemId}).U24(7, unit.unitId);
  return Queue(s.Get(), send.done);
}

uint32_t trk_IspRegistration(const Suid& unit, const IspSend& send) {
  Single s(0x2C, 0, send.responseExpected, send.priority);
  s.At(2, RegistrationOptions()).Ident(3, {unit.wacnId, unit.systemId}).U24(7, unit.unitId);
  return Queue(s.Get(), send.done, ISP_GIVE_UP_REGISTRATION);
}

uint32_t trk_IspLocationRegistration(const Suid& identity, uint32_t unit, uint16_t group, uint8_t c, uint8_t d,
                                     bool shortForm, const IspSend& send) {
  if (c != d) {
    Multi m(0x2D, send.responseExpected, send.priority, shortForm ? 14 : kLocationLongLength);
    m.U24(0, unit)
        .At(3, 0x2D)
        .Ident(4, Resolve(identity.wacnId, identity.systemId))
        .U24(8, identity.unitId)
        .At(11, d)
        .U16(12, group);
    if (!shortForm) m.At(14, RegistrationOptions());
    return Queue(m.Get(), send.done);
  }
  Single s(0x2D, 0, send.responseExpected, send.priority);
  s.At(2, RegistrationOptions()).At(4, d).U16(5, group).U24(7, unit);
  return Queue(s.Get(), send.done, ISP_GIVE_UP_REGISTRATION);
}

uint32_t trk_IspAuthenticationResponse(uint32_t unit, bool flag, const uint8_t response[4], uint32_t priority,
                                       IspDoneFn done) {
  if (!(OwnIdentity() == SiteIdentity())) {
    // The two-block form has no octet for the flag: it goes without it.
    Multi m(0x38, 1, priority, kAuthMultiLength);
    m.U24(0, trk_HasRegistration() ? Own() : unit).At(3, 0x38).Ident(4, OwnIdentity()).U24(8, unit);
    for (uint32_t i = 0; i < 4; ++i) m.At(11 + i, response[i]);
    return Queue(m.Get(), done);
  }
  Single s(0x38, 0, 1, priority);
  s.At(2, flag ? 1 : 0);
  for (uint32_t i = 0; i < 4; ++i) s.At(3 + i, response[i]);
  s.U24(7, unit);
  return Queue(s.Get(), done);
}

uint32_t trk_IspManufacturerRequest(uint16_t code, uint8_t value, const IspSend& send) {
  Single s(0x01, ISP_MFID_MANUFACTURER, send.responseExpected, send.priority);
  s.At(2, 2).At(3, value).U16(4, code).U24(7, Own());
  return Queue(s.Get(), send.done);
}
