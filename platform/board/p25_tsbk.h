// P25 outbound trunking signalling as a control channel sends it, built from
// named fields: single-block TSBKs (the 12 octets the DSP hands over: 10
// octets and their CRC-16 in 10-11), multi-block trunking messages in
// alternate format (a data header, unconfirmed data blocks and the packet
// CRC-32) and the 9 octets of link-control words. Written from the air
// formats alone; includes nothing of the firmware, so a decoder that reads
// a field from the wrong octet disagrees with it.
//
// TSBK octets: 0 last-block flag (bit 7), protect (bit 6), opcode (low 6
// bits); 1 MFID; 2..9 the opcode's fields, big-endian; 10..11 CRC-16
// (CCITT polynomial, initial 0, inverted). A channel field is 16 bits:
// identifier (4) and number (12).
//
// Multi-block header (12 octets): 0 format 0x17 (alternate), 1 SAP 0x3D,
// 2 MFID, 3..5 the header's address field, 6 blocks to follow, 7 opcode,
// 8..9 per message, 10..11 the header CRC-16. Data: the message's octets,
// zero-padded so that with the 4-octet packet CRC-32 (polynomial
// 0x04C11DB7, initial 0, inverted) they fill whole 12-octet blocks.
//
// Link control (9 octets): 0 protect (bit 7), implicit MFID (bit 6, set
// for the standard formats built here), format (low 6 bits); 1..8 fields.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace p25model {

using Tsbk = std::array<uint8_t, 12>;
using LcWord = std::array<uint8_t, 9>;

struct Channel {
  uint8_t identifier;  // 0..15
  uint16_t number;     // 12 bits
};
constexpr Channel kNoChannel = {15, 0xFFF};

struct Mbt {
  std::array<uint8_t, 12> header;
  std::vector<uint8_t> data;  // whole blocks, the CRC-32 in the last four octets
};

uint16_t Crc16(const uint8_t* data, uint32_t n);
uint32_t Crc32(const uint8_t* data, uint32_t n);

// Single-block TSBKs.
Tsbk GroupVoiceGrant(uint8_t options, Channel channel, uint16_t group, uint32_t source);                   // 0x00
Tsbk GroupVoiceUpdate(Channel a, uint16_t group_a, Channel b, uint16_t group_b);                           // 0x02
Tsbk GroupVoiceUpdateExplicit(uint8_t options, Channel tx, Channel rx, uint16_t group);                    // 0x03
Tsbk UnitVoiceGrant(Channel channel, uint32_t target, uint32_t source);                                    // 0x04
Tsbk UnitAnswerRequest(uint8_t options, uint32_t target, uint32_t source);                                 // 0x05
// Unit-to-unit and telephone interconnect calls: options is the service
// options octet (bit 7 emergency); an interconnect answer request carries up
// to ten 4-bit digit codes (15 fills the rest).
Tsbk UnitVoiceUpdate(Channel channel, uint32_t target, uint32_t source);                                   // 0x06
Tsbk PhoneVoiceGrant(uint8_t options, Channel channel, uint16_t call_timer, uint32_t target);              // 0x08
Tsbk PhoneVoiceUpdate(uint8_t options, Channel channel, uint16_t call_timer, uint32_t target);             // 0x09
Tsbk PhoneAnswerRequest(const std::vector<uint8_t>& digits, uint32_t target);                              // 0x0A
Tsbk DataChannelGrant(uint8_t options, Channel tx, Channel rx, uint32_t target);                           // 0x14
// Packet data: the page (octet 2 the data service options, 5-6 the data
// access control, 7-9 the target) and the explicit announcement (octet 2
// the options, octet 3 bit 7 autonomous access, bit 6 requested access,
// 4-5 transmit channel, 6-7 receive channel (kNoChannel: none), 8-9 the
// data access control).
Tsbk DataPageRequest(uint8_t options, uint16_t dac, uint32_t target);                                      // 0x15
Tsbk DataChannelAnnouncementExplicit(uint8_t options, bool autonomous, bool requested, Channel tx, Channel rx,
                                     uint16_t dac);                                                        // 0x16
Tsbk StatusUpdate(uint8_t unit_status, uint8_t user_status, uint32_t target, uint32_t source);            // 0x18
Tsbk StatusQuery(uint32_t target, uint32_t source);                                                        // 0x1A
Tsbk MessageUpdate(uint16_t message, uint32_t target, uint32_t source);                                    // 0x1C
// The radio unit monitor command: octet 2 the transmit time (s), octet 3
// the announce flag (bit 7) and the time multiplier (low 2 bits), octets 4-6
// the commanding (source) unit, 7-9 the monitored (target) unit.
Tsbk RadioUnitMonitorCommand(uint8_t tx_time, bool announce, uint8_t multiplier, uint32_t target,
                             uint32_t source);  // 0x1D
Tsbk CallAlert(uint32_t target, uint32_t source);                                                          // 0x1F
Tsbk SecondaryControlExplicit(uint8_t rfss, uint8_t site, Channel tx, Channel rx, uint8_t service_class);  // 0x29
// Answers and commands of registration: a 6-bit service type names the
// request answered; a response value is 0 accepted, 1 failed, 2 denied, 3
// refused.
// info: octets 3-6 (with ex, the WACN (20 bits) and System ID (12 bits) of
// the target; else octets 4-6 a unit address when aiv is set).
Tsbk AcknowledgeResponse(bool aiv, bool ex, uint8_t service, uint32_t info, uint32_t target);      // 0x20
Tsbk ExtendedFunctionCommand(uint16_t function_class, uint32_t argument, uint32_t target);        // 0x24
Tsbk QueuedResponse(bool aiv, uint8_t service, uint8_t reason, uint32_t info, uint32_t target);   // 0x21
Tsbk DenyResponse(bool aiv, uint8_t service, uint8_t reason, uint32_t info, uint32_t target);     // 0x27
Tsbk GroupAffiliationResponse(bool global, uint8_t response, uint16_t announcement, uint16_t group,
                              uint32_t target);                                                    // 0x28
Tsbk GroupAffiliationQuery(uint32_t target, uint32_t source);                                     // 0x2A
Tsbk LocationRegistrationResponse(uint8_t response, uint16_t group, uint8_t rfss, uint8_t site,
                                  uint32_t target);                                                // 0x2B
Tsbk RegistrationResponse(uint8_t response, uint16_t system, uint32_t source, uint32_t assigned);  // 0x2C
Tsbk RegistrationCommand(uint32_t target, uint32_t source);                                       // 0x2D
// Manufacturer 0x90 unit services, laid out as the standard forms named:
// the unit command (as 0x24: octet 2 the class, 3 the operand, 4-6 the
// argument, 7-9 the target), its deny (as 0x27) and acknowledge (as 0x20)
// of a service type to a unit.
Tsbk MfrUnitCommand(uint8_t unit_class, uint8_t operand, uint32_t argument, uint32_t target);  // 0x90 0x04
Tsbk MfrDenyResponse(uint8_t service, uint8_t reason, uint32_t target);                       // 0x90 0x07
Tsbk MfrAcknowledgeResponse(uint8_t service, uint32_t target);                                // 0x90 0x08
Tsbk DeregistrationAck(uint32_t wacn, uint16_t system, uint32_t unit);                            // 0x2F
// Identifier updates: offsets in Hz (signed; 0x3D in 250 kHz steps, the
// others in spacing steps), spacing in Hz (125 Hz steps), base in Hz (5 Hz
// steps).
Tsbk IdenUpTdma(uint8_t identifier, uint8_t channel_type, int64_t tx_offset_hz, uint32_t spacing_hz,
                uint32_t base_hz);  // 0x33
Tsbk IdenUpVu(uint8_t identifier, uint8_t bandwidth, int64_t tx_offset_hz, uint32_t spacing_hz,
              uint32_t base_hz);                                                                            // 0x34
Tsbk SystemServices(uint8_t extended, uint32_t available, uint32_t supported, uint8_t priority);            // 0x38
Tsbk SecondaryControl(uint8_t rfss, uint8_t site, Channel a, uint8_t class_a, Channel b, uint8_t class_b);  // 0x39
Tsbk RfssStatus(uint8_t lra, bool active, uint16_t system, uint8_t rfss, uint8_t site, Channel channel,
                uint8_t service_class);                                                                   // 0x3A
Tsbk NetworkStatus(uint8_t lra, uint32_t wacn, uint16_t system, Channel channel, uint8_t service_class);  // 0x3B
Tsbk AdjacentStatus(uint8_t lra, uint8_t flags, uint16_t system, uint8_t rfss, uint8_t site, Channel channel,
                    uint8_t service_class);  // 0x3C
Tsbk IdenUp(uint8_t identifier, uint16_t bandwidth, int64_t tx_offset_hz, uint32_t spacing_hz,
            uint32_t base_hz);  // 0x3D

// Group call activity blocks of the manufacturers 0x90 and 0xA4 (a group
// voice grant for a key group is GroupVoiceGrant with the key as group).
// Key group add (0x90 opcode 0x00) and removal (0x90 opcode 0x01): octets
// 2-3 the key group, 4-5 / 6-7 / 8-9 three member groups (0 none).
Tsbk KeyGroupAdd(uint16_t key, uint16_t a, uint16_t b, uint16_t c);     // 0x9000
Tsbk KeyGroupRemove(uint16_t key, uint16_t a, uint16_t b, uint16_t c);  // 0x9001
// Group call announcement (0xA4 opcode 0x30): octet 2 bit 7 addressed to a
// unit (kind 3; else a group call), bit 6 removal, bit 5 a listed call,
// bit 4 the addressed-unit form, bits 3-0 the option; octets 3-4 the key
// group; then either 5-6 one member group, 7 its service byte and 8-9 its
// service word, or 5-7 the addressed unit.
Tsbk GroupAnnouncement(bool to_unit, bool remove, bool listed, uint8_t option, uint16_t key, uint16_t member,
                       uint8_t service_byte, uint16_t service_word);  // 0xA430
Tsbk GroupAnnouncementToUnit(bool remove, uint8_t option, uint16_t key, uint32_t unit);  // 0xA430

// Multi-block (alternate) forms.
Mbt GroupVoiceGrantMbt(uint8_t options, Channel tx, Channel rx, uint16_t group, uint32_t source);  // 0x00
struct Suid {
  uint32_t wacn;    // 20 bits
  uint16_t system;  // 12 bits
  uint32_t unit;    // 24 bits
};
Mbt UnitVoiceGrantMbt(uint8_t opcode, Suid source, Suid target, Channel tx, Channel rx);  // 0x04, 0x06
Mbt RfssStatusMbt(uint8_t lra, bool active, uint16_t system, uint8_t rfss, uint8_t site, Channel tx, Channel rx,
                  uint8_t service_class);  // 0x3A
Mbt NetworkStatusMbt(uint8_t lra, uint32_t wacn, uint16_t system, Channel tx, Channel rx,
                     uint8_t service_class);  // 0x3B
Mbt AdjacentStatusMbt(uint8_t lra, uint8_t flags, uint16_t system, uint8_t rfss, uint8_t site, Channel tx, Channel rx,
                      uint8_t service_class, uint32_t wacn);  // 0x3C
// The authentication demand: the demanded unit's identity, the 10-octet
// random seed and the 5-octet challenge.
using AuthSeed = std::array<uint8_t, 10>;
using AuthChallenge = std::array<uint8_t, 5>;
Mbt AuthDemandMbt(Suid target, const AuthSeed& seed, const AuthChallenge& challenge);  // 0x31

// Link-control words of the standard formats.
// Format 0 under the standard MFID (0) or a manufacturer's (0x90 gives its
// group voice user word of the same layout).
LcWord GroupVoiceUserLc(uint8_t options, uint16_t group, uint32_t source, uint8_t mfid = 0);  // 0
LcWord GroupVoiceUpdateLc(Channel a, uint16_t group_a, Channel b, uint16_t group_b);         // 2
LcWord GroupVoiceUpdateExplicitLc(uint8_t options, uint16_t group, Channel tx, Channel rx);  // 4
LcWord CallTerminationLc(uint32_t target);                                                   // 15
LcWord RfssStatusLc(uint8_t lra, bool active, uint16_t system, uint8_t rfss, uint8_t site, Channel channel,
                    uint8_t service_class);                                                                   // 35
LcWord NetworkStatusLc(uint8_t lra, uint32_t wacn, uint16_t system, Channel channel, uint8_t service_class);  // 36
LcWord RfssStatusExplicitLc(uint8_t lra, uint8_t rfss, uint8_t site, Channel tx, Channel rx,
                            uint8_t service_class);                                      // 40
LcWord NetworkStatusExplicitLc(uint32_t wacn, uint16_t system, Channel tx, Channel rx);  // 41

}  // namespace p25model
