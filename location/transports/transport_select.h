// Location report transports: which transport carries the radio's position
// reports on the current network, and the transports of their own.
//
// Each network record names a location protocol (field 0x11554, 8 bits):
//   value  transport                                    active code
//   0      SAP 48 sentence service, when 0x11544 is set  1
//   1      P25 short data on SAP 30, MFID 0xD8 (not on a P25 trunked network)  2
//   2      $PP25 sentences: over the UDP client on a P25 trunked network
//          (code 3), else over SAP 48 (code 1); needs a channel context and
//          P25 digital
//   3      none                                          0
//   5      the XML location protocol; needs a channel context and P25
//          digital                                       5
//   4, >5  invalid: the codeplug is wrong, a fatal stop (value, network)
// loc_TransportStop stops the active transport by its code and sets it to 0.
//
// The UDP client (one, for the $PP25 transport): server address field
// 0x1451E (up to 4 bytes read over 172.16.0.0), server port 0x1451F, local
// port 0x14520. States: 0 closed, 1 socket requested, 3 bind requested,
// 7 ready. A creation tag (bumped at every open) tells a stale socket from
// the current one. A send holds the client busy until its completion (sent
// 0, failed 1; a 10 s send timer fails it); a send while busy answers 2
// through a posted call and sends nothing.
//
// The short data transport: SAP 30, MFID 0xD8 with the data service
// registry; it is the current channel's data transmit function of the short
// data path (msg_ShortDataTransmitterSet) while it runs on P25 digital. The
// transmit path's descriptor (flags word: the frame's byte count in bits
// 1..12; its word buffer) becomes a datagram of the frame's 16-bit words,
// big-endian, to 0xFFFFFF with the data key; the last argument of the
// transmit function is the direct flag (direct: pd_ServiceSend mode 5, else
// through the link manager, mode 0). Its results go back through the
// transmit path's session slots: sent -> slot 2 then slot 1 with flags 0,
// failed -> slot 1 with SD_TX_FAILED, refused (no data key) -> slot 3 with
// SD_TX_FAILED | 0x10000, posted.
//
// The voice position provider: transmit-data provider kind 2
// (cp_TxDataProviderSet). Its answer: five header bytes and the 14-byte
// position block (big-endian):
//   0..1  latitude minute fraction (1/10000 minute)
//   2     bit 7 south, bits 6..0 latitude minutes;  3 latitude degrees
//   4..5  longitude minute fraction
//   6     bit 7 west, bits 6..0 longitude minutes;  7 longitude degrees
//   8..9  UTC second of the day, bits 15..0
//   10    speed in tenths of knots, bits 7..0;  11 course in tenths, bits 7..0
//   12    bits 3..0 speed bits 11..8, bits 7..4 course bits 11..8
//   13    bit 7 second-of-day bit 16, bit 6 request bit, 0x30 position not
//         included, 0x10 speed and course valid, bits 3..0 satellites (<= 15)
// Example: 45 deg 30.5' N, 122 deg 15.25' W, 12:00:00, valid, 10.0 kn, course
// 90.0, 7 satellites: 13 88 1E 2D 09 C4 8F 7A A8 C0 64 84 30 17.
// The request words: the first is 1 for the alternating header pair (0x2A,
// 0x2B then 0x2C, 0x2D); the first (most significant) byte of the second
// asks for the request bit, and in mode 2 (0x11578) it is what makes the
// provider answer at all.
//
// Tasks: PERS task, but the UDP client's socket call-backs (CP task, posted
// on to PERS at once) and the voice position provider (the transmit path's
// task; it reads the fix and writes its own output record).
#pragma once

#include <cstdint>

#include "cp/core/tx_data_providers.h"

struct ByteStream;
struct GpsFix;

constexpr uint32_t LOC_FIELD_PROTOCOL = 0x11554;        // network, 8 bits
constexpr uint32_t LOC_FIELD_PROFILE_KEY = 0x11553;     // network, 8 bits
constexpr uint32_t LOC_FIELD_SAP48_SERVICE = 0x11544;   // network, 1 bit
constexpr uint32_t LOC_FIELD_VOICE_MODE = 0x11578;      // network, 16 bits
constexpr uint32_t LOC_FIELD_REPORTING = 0x14516;       // 1 bit
constexpr uint32_t LOC_FIELD_UDP_SERVER = 0x1451E;      // up to 4 bytes
constexpr uint32_t LOC_FIELD_UDP_SERVER_PORT = 0x1451F; // 16 bits
constexpr uint32_t LOC_FIELD_UDP_LOCAL_PORT = 0x14520;  // 16 bits

constexpr uint32_t LOC_UDPC_DEFAULT_SERVER = 0xAC100000;  // 172.16.0.0
constexpr uint16_t LOC_UDPC_CLOSED_PORT = 64420;
constexpr uint32_t LOC_UDPC_IDLE_OWNER = 11;
constexpr uint32_t LOC_UDPC_SEND_MS = 10000;
constexpr uint32_t LOC_SHORT_DATA_SAP = 30;
constexpr uint32_t LOC_SHORT_DATA_MFID = 0xD8;
constexpr uint32_t LOC_ALL_UNITS = 0xFFFFFF;
constexpr uint32_t LOC_SENDER_NO_KEY = 0x10000;
constexpr uint32_t LOC_VOICE_BLOCK_BYTES = 14;
constexpr uint32_t LOC_VOICE_OUTPUT_BYTES = 5 + LOC_VOICE_BLOCK_BYTES;

enum : uint32_t {
  LOC_TRANSPORT_NONE = 0,
  LOC_TRANSPORT_SAP48 = 1,
  LOC_TRANSPORT_SHORT_DATA = 2,
  LOC_TRANSPORT_PP25_UDP = 3,
  LOC_TRANSPORT_PROTOCOL = 5,
};

enum : uint32_t {
  LOC_UDPC_CLOSED = 0,
  LOC_UDPC_CREATING = 1,
  LOC_UDPC_BINDING = 3,
  LOC_UDPC_READY = 7,
};

enum : uint32_t {
  LOC_UDPC_SENT = 0,
  LOC_UDPC_FAILED = 1,
  LOC_UDPC_BUSY = 2,
};

enum : uint32_t {
  LOC_LOG_TRANSPORT_REFUSED = 13401,  // a registration or the sink refused (what, value)
  LOC_LOG_UDP_EVENT = 13402,          // a socket report not expected (event << 8 | state, socket)
  LOC_LOG_UDP_PBUF = 13403,           // no pbuf for a send (length, 0)
  LOC_LOG_SHORT_FRAME = 13404,        // a frame with count 0, or a short copy (count, copied)
  LOC_LOG_RECONFIGURE = 13405,        // the report engine refused the configuration (value, network)
  LOC_LOG_BAD_PROTOCOL = 13406,       // a protocol value (0x11554) no transport has, 4 or above 5 (value, network)
};

// Selection (PERS task).
void loc_TransportSelect(uint16_t network);
void loc_TransportStop();
void loc_ReportingReconfigure(uint16_t network);
uint32_t loc_TransportActive();

// The UDP client (PERS task).
using LocUdpStateFn = void (*)(bool ready);
using LocUdpResultFn = void (*)(uint32_t code);
struct LocUdpDatagram {
  uint32_t address;
  uint16_t port;
  ByteStream* stream;  // valid during the call
};
using LocUdpReceiveFn = void (*)(const LocUdpDatagram* datagram);
bool loc_UdpClientOpen(uint32_t owner, LocUdpStateFn state, LocUdpResultFn result, LocUdpReceiveFn receive);
void loc_UdpClientClose();
// Copies the stream's readable bytes; the stream stays the caller's.
void loc_UdpClientSend(ByteStream* stream, uint32_t address, uint16_t port);
uint32_t loc_UdpClientState();

// The short data transport (PERS task): start and stop, its report sink's
// send, its data service handlers and the short data path's transmit
// function it installs.
struct LocReportTriggers;
struct ShortDataTxOps;
struct ShortDataTxDescriptor;
void loc_ShortDataStart();
void loc_ShortDataStop();
void loc_ShortDataSinkSend(const LocReportTriggers* triggers, const GpsFix* fix);
void loc_ShortDataConfirm(ByteStream* stream, uint32_t status);
void loc_ShortDataReceive(ByteStream* stream, uint32_t source, uint32_t llid, uint32_t keyRef);
void loc_ShortDataSender(const ShortDataTxOps* ops, const ShortDataTxDescriptor* descriptor, uint32_t serviceKind,
                         uint32_t sessionIndex, uint32_t direct);

// The data key: true with 0 when the current network has no talkgroup list
// key, else whether key management holds a usable key for it (its reference
// in *keyRef when given).
bool loc_DataKeyLookup(uint32_t* keyRef);

// The voice position provider.
void loc_VoicePositionInit();
// Encodes the 14-byte position block of a fix (status 1 valid, 2 stale:
// position and time only; others: nothing but the flags).
void loc_VoicePositionEncode(const GpsFix* fix, bool includePosition, bool requestBit, uint8_t* block);

// Tests.
struct LocTransportView {
  uint32_t active;
  uint8_t selectedValue;
  uint16_t selectedNetwork;
  uint32_t udpState, udpOwner, udpServer;
  uint16_t udpPort;
  uint8_t udpTag, udpBusy;
  uint8_t shortActive, noKey;
  uint32_t voiceState;
  uint16_t voiceMode;
};
LocTransportView loc_TransportView();
// The notice of "loc_TransportStop" at every stop (the network change's
// order) and of each start ("start sap48", "start short data", "start pp25
// udp", "start pp25 sap48", "start protocol"). At start-up the selection's
// own, which does nothing; a test that watches the order puts its own here
// (null: the own again); the one in place before is returned.
using LocTransportNoticeFn = void (*)(const char* call);
LocTransportNoticeFn loc_TransportNoticeTestSet(LocTransportNoticeFn fn);
void loc_TransportTestReset();
