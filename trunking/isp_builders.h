// The inbound request builders: one function per inbound signalling packet
// the radio sends to a trunked system or another unit. Each fills an
// IspRequest (trunking/isp_queue.h), queues it with trk_QueueIsp and returns
// the handle (never 0); the completion, where one is given, gets
// {handle, status} on the PERS task.
//
// Single-block form (transport 0, length 10): one u16 element per octet,
// octet 0 = 0x80 | opcode, octet 1 the MFID (0 unless said), octets 2..9 the
// arguments. A unit id fills three octets and a 16-bit value two, most
// significant first. "own" is the radio's active unit id
// (trk_GetActiveUnitId), "opts" the service-options octet of the shared
// radio state, "emergency" the PERS emergency flag (pers_GetEmergencyFlag),
// which sets 0x80 in an options octet.
//
// Multi-block form (plain octets, no MFID octet; transport 4 and length 14
// unless said): used where the target lies outside the current site's system.
// An identity block is four octets: WACN bits 19..12, WACN bits 11..4, WACN
// bits 3..0 << 4 | System ID bits 11..8, System ID bits 7..0. A target WACN
// or System ID of 0 stands for the radio's own and is replaced by it both in
// the comparisons and in the block.
//
// Unless a builder says otherwise the caller gives the response flag and the
// arbitration priority (IspSend), give-up code 0, transport 0.
//
// Any task.
#pragma once

#include <cstdint>

#include "trunking/isp_queue.h"
#include "trunking/trk_channel_context.h"
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

// A unit's full identity (the layout of the own identity OwnSuid); a System
// ID or WACN of 0 names the radio's own system.
struct Suid {
  uint32_t unitId;    // 24 significant bits
  uint16_t systemId;  // 12 significant bits
  uint32_t wacnId;    // 20 significant bits
};

// A talkgroup's full identity: Sgid (cp/network/trunking_types.h).

// The target of a cancel service request (20 bytes): kind 1 a group or a
// fixed 24-bit value (info, infoValue: a talkgroup is 0x80 and the group
// id), kind 2 a unit; any other kind carries no additional information.
struct ServiceTarget {
  uint32_t kind;
  uint8_t info;
  uint16_t infoValue;
  uint32_t unitId;
  uint16_t systemId;  // 0: own
  uint16_t spare;
  uint32_t wacnId;    // 0: own
};
static_assert(sizeof(ServiceTarget) == 20);

// What the caller decides of a request.
struct IspSend {
  uint8_t responseExpected;
  uint32_t priority;  // 0: sent without arbitration
  IspDoneFn done;     // may be null
};

constexpr uint16_t ISP_MFID_MANUFACTURER = 0x90;
constexpr uint16_t ISP_MFID_TUNNEL = 0xD8;
// Multi-block transports.
constexpr uint32_t ISP_TRANSPORT_DATA_KIND0 = 1;  // kind 0, MFID 0
constexpr uint32_t ISP_TRANSPORT_DATA_KIND1 = 3;  // kind 1, the record's MFID
constexpr uint32_t ISP_TRANSPORT_DATA_KIND2 = 4;  // kind 2, the record's MFID
// Give-up codes reported to the hunt supervision.
constexpr uint32_t ISP_GIVE_UP_REGISTRATION = 1;
constexpr uint32_t ISP_GIVE_UP_VOICE = 2;

// 0x04 unit voice request: response expected, no arbitration, give-up 2;
// multi-block in trunked service unless own and target are on the site's
// system.
uint32_t trk_SendUnitCallRequest(const Suid& party, IspDoneFn done);
// 0x05 unit voice answer (answer 32 proceed, 33 deny, 34 wait): no
// arbitration; responseExpected the caller's; fullAddress asks for the
// multi-block form.
uint32_t trk_SendUnitAnswerResponse(const Suid& party, uint8_t answer, IspDoneFn done, uint8_t responseExpected,
                                    uint8_t fullAddress);
// 0x08 telephone dial: always multi-block (transport 1), 10 digits (length 8)
// for a count up to 10, else 34 digits (length 20); each digit's low four
// bits, every position from the record (an empty code 255 gives 0xF).
// digits: a dial record of 34 codes, read only during the call. Give-up 2
// when a response is expected; no arbitration.
uint32_t trk_SendPhoneDialRequest(uint32_t count, const uint8_t* digits, IspDoneFn done, uint8_t responseExpected);
// 0x0A telephone answer: no arbitration.
uint32_t trk_SendPhoneAnswerResponse(uint8_t answer, IspDoneFn done, uint8_t responseExpected);
// 0x12 data channel request: response expected, no arbitration.
uint32_t trk_IspDataChannelRequest(uint8_t a, uint16_t b, IspDoneFn done);
// 0x13 data page response: no response, no arbitration.
uint32_t trk_IspDataPageResponse(uint8_t a, uint8_t b, uint16_t c, IspDoneFn done);
// 0x14 data ready request: response expected, no arbitration.
uint32_t trk_IspDataReadyRequest(uint8_t a, uint16_t b, bool flag, IspDoneFn done);
// 0x18 status update.
uint32_t trk_IspStatusUpdate(const Suid& target, uint16_t status, const IspSend& send);
// 0x19 status query response.
uint32_t trk_IspStatusQueryResponse(uint32_t unit, uint16_t status, const IspSend& send);
// 0x1A status query.
uint32_t trk_IspStatusQuery(uint32_t unit, const IspSend& send);
// 0x1C message update.
uint32_t trk_IspMessageUpdate(const Suid& target, uint16_t code, const IspSend& send);
// 0x1D radio unit monitor request.
uint32_t trk_IspRadioUnitMonitorRequest(uint32_t unit, uint16_t value, const IspSend& send);
// 0x1F call alert.
uint32_t trk_IspCallAlert(const Suid& target, const IspSend& send);
// 0x20 acknowledgement of a service (no response expected): on a trunked
// system target first, else source first.
uint32_t trk_IspAcknowledge(const Suid& party, uint32_t target, uint32_t source, uint8_t service,
                            const IspSend& send);
// 0x23 cancel service request.
uint32_t trk_IspCancelServiceRequest(const ServiceTarget& target, uint8_t reason, uint8_t service,
                                     const IspSend& send);
// 0x24 extended function (own to unit).
uint32_t trk_IspExtendedFunction(uint32_t unit, uint16_t function, const IspSend& send);
// 0x24 extended function answer: on a trunked system target first, else own
// first.
uint32_t trk_IspExtendedFunctionAnswer(const Suid& target, uint16_t function, const IspSend& send);
// 0x27 emergency alarm for the active group.
uint32_t trk_IspEmergencyAlarm(const IspSend& send);
// 0x28 group affiliation: give-up 1 (single block); multi-block when the
// group's WACN differs from the site's.
uint32_t trk_IspGroupAffiliation(uint32_t unit, const Sgid& group, const IspSend& send);
// 0x29 affiliation query answer.
uint32_t trk_IspAffiliationQueryAnswer(uint32_t unit, uint16_t group, uint16_t value, const IspSend& send);
// 0x2B de-registration.
uint32_t trk_IspDeregistration(const Suid& unit, const IspSend& send);
// 0x2C registration: give-up 1.
uint32_t trk_IspRegistration(const Suid& unit, const IspSend& send);
// 0x2D location registration: single block with give-up 1 when c equals d,
// else multi-block (14 octets when shortForm, else 26 with the options
// octet).
uint32_t trk_IspLocationRegistration(const Suid& identity, uint32_t unit, uint16_t group, uint8_t c, uint8_t d,
                                     bool shortForm, const IspSend& send);
// 0x38 authentication response: response expected; multi-block (15 octets,
// without the flag) when the own WACN or System ID differs from the site's.
uint32_t trk_IspAuthenticationResponse(uint32_t unit, bool flag, const uint8_t response[4], uint32_t priority,
                                       IspDoneFn done);
// MFID 0x90, 0x01 manufacturer request.
uint32_t trk_IspManufacturerRequest(uint16_t code, uint8_t value, const IspSend& send);
