// The $PP25 sentence transport: location reports as text messages of NMEA
// sentences, sent over SAP 48 (the data service registry, or the link
// manager) or over the location UDP client; and the texts and "$PP,"
// commands other radios and dispatch applications send back.
//
// A report text: the GGA sentence of the fix (or "$GPGGA,,,,,,0,,,,,,,,*66"
// without one) when GGA is included, the RMC sentence (or
// "$GPRMC,,V,,,,,,,,,*31") when RMC is included, each followed by CR LF, then
// the $PP25 sentence:
//   $PP25,<id>[,<format digit>,<D|d|>,<letter>,<name>,<sequence>[,<cal>,
//   <channel number>[,<talkgroup>]]]*hh CR LF
// id: upper-case hexadecimal without leading zeros (the own id for 0 and
// 0xFFFFFF); the fields after it appear with the long form configured, kind
// 1..3 or type 2..4; type 4 ends after the sequence byte (two hexadecimal
// digits, 1..255 wrapping to 1). Letters by type: 1 V, 2 p, 3 L, 4 l, 5 P,
// 6 A. hh: the XOR of the characters between "$" and "*" (format digit 0 on
// SAP 48: without the last character before "*").
// Example: no fix, GGA and RMC, id 0x1A2B, short form, type 6:
//   $GPGGA,,,,,,0,,,,,,,,*66 CR LF $GPRMC,,V,,,,,,,,,*31 CR LF $PP25,1A2B*hh
//
// The PERS location request service's hooks while the transport runs:
// report-now (pers_SetLocationQueryHook) queues a type 5 job, the request
// hook (pers_SetLocationRequestHook: the request's first word is the value)
// a type 2 job. The relay's third hook (pers_SetLocationStopHook) carries a
// word and 0, no entries, so the multi-entry builder (nmea_MultiEntrySend)
// is not installed there: the transport leaves that hook unset. Its report
// sink queues type 6 jobs (none while the activity arbiter's winner is at 8
// or above, a call session slot is in use, or, in trunked scope on the UDP
// path, the UDP client is not ready: the result is 3, busy); its data
// packet sender (the short data path's transmit function) a type 1 job, its
// session slots told the outcome.
//
// Received names longer than 8 characters are cut to 8; every field read
// from a received text is bounded by the text (hexadecimal fields of at
// most 8 digits).
//
// PERS task.
#pragma once

#include <cstdint>

#include "drivers/upcalls.h"  // GpsFix

struct ByteStream;
struct LocUdpDatagram;

constexpr uint32_t NMEA_PP25_SAP = 48;
constexpr uint32_t NMEA_PP25_MFID = 0;
constexpr uint32_t NMEA_TEXT_MAX = 511;
constexpr uint32_t NMEA_MULTI_ENTRIES = 10;
constexpr uint32_t NMEA_NAME_MAX = 8;
constexpr uint32_t NMEA_OWN_ID = 0x00FFFFFF;

constexpr uint32_t NMEA_FIELD_DESTINATION = 0x14517;
constexpr uint32_t NMEA_FIELD_GGA = 0x14519;
constexpr uint32_t NMEA_FIELD_RMC = 0x1451A;
constexpr uint32_t NMEA_FIELD_LONG = 0x1451B;
constexpr uint32_t NMEA_FIELD_FORMAT = 0x1451C;
constexpr uint32_t NMEA_FIELD_UDP = 0x1451D;
constexpr uint32_t NMEA_FIELD_ACCEPT_D = 0x14521;
constexpr uint32_t NMEA_FIELD_NAME = 0x1C83C;
constexpr uint32_t NMEA_FIELD_NAME_ON = 0x1C83D;

enum : uint32_t {
  NMEA_LOG_NO_STAR = 12401,     // a built sentence without "*" or empty (length, 0)
  NMEA_LOG_NO_SENDER = 12402,   // a request without its completion (type, 0)
  NMEA_LOG_REGISTER = 12403,    // SAP 48 not registered (sap, 0)
};

// Message types and kinds.
enum : uint32_t {
  NMEA_TYPE_V = 1,
  NMEA_TYPE_P_QUERY = 2,
  NMEA_TYPE_L = 3,
  NMEA_TYPE_L_TEXT = 4,
  NMEA_TYPE_P = 5,
  NMEA_TYPE_A = 6,
};

struct Pp25Message {
  uint32_t type;         // 1..6
  uint32_t kind;         // 0 none, 1 or 3 "D", 2 "d"
  uint32_t destination;  // 0: the configured one
  uint8_t fixFlag;       // the job's own fix copy
  uint32_t id;           // 0 or NMEA_OWN_ID: the own id
  uint8_t sequence;
  const char* extra;     // the name field, or null
  char* output;          // NMEA_TEXT_MAX + 1 characters
};

// A job's completion: result[0] 1 sent, 0 not; value: the local port id for
// jobs of flag 1, else the word the producer stored.
using Pp25DoneFn = void (*)(const uint8_t* result, uint32_t value);

// Start and stop (the transport selection).
void nmea_Pp25Start();
void nmea_Pp25SapStart();
void nmea_Pp25UdpStart();
void nmea_Pp25SapStop();
void nmea_Pp25UdpStop();

// Jobs.
struct Pp25Job;
Pp25Job* nmea_JobNew(uint32_t type, uint32_t kind, Pp25DoneFn done, uint32_t flag, uint32_t word, const GpsFix* fix);
void nmea_JobQueueAppend(Pp25Job* job);
Pp25Job* nmea_JobQueueHead();
bool nmea_JobQueueHasMore();
void nmea_JobRemoveHead();
// Queues a type 6, kind 1 job for the id: built at once on an idle queue,
// else when it reaches the head.
void nmea_ReportRequest(uint32_t id, Pp25DoneFn done);
void nmea_ReportBuild(Pp25Message* m);
void nmea_ReportDone(uint32_t result);

// Sentences. Build writes the $PP25 sentence (with CR LF) at out (at most
// room characters and its NUL); its length, 0 when it did not fit.
uint32_t nmea_Pp25Build(const Pp25Message* m, char* out, uint32_t room);
void nmea_Pp25ChecksumFix(char* text);
bool nmea_SentenceChecksumOk(const char* sentence, uint32_t length);
// The report text of a message (GGA, RMC, $PP25); its length.
uint32_t nmea_ReportText(const Pp25Message* m, const GpsFix* fix, char* out, uint32_t room);
// Sends the $PP25 sentences of up to ten names, joined into texts of at most
// 511 characters (a continued text's sequence field ends in "1").
void nmea_MultiEntrySend(const char* const* names, uint32_t count);

// Receiving.
void nmea_parse(const char* text, uint32_t sender);
void nmea_CommandReceive(const LocUdpDatagram* datagram);

// The sentence clients of the emergency alarm cycle
// (pers/trunked/alarm_cycle.h): a one-shot client (a report whose success
// byte reaches fn as the first byte; the third argument is not read), a
// continuous client (fn is called only when enable is set), and the "d"
// acknowledgement call-back's installer, which hears the proprietary
// sentence (16 bytes: the text, NUL-terminated when shorter than 12, and
// its value).
struct NmeaProprietary {
  char text[12];
  uint32_t value;
};
static_assert(sizeof(NmeaProprietary) == 16);
using NmeaFirstByteFn = void (*)(uint8_t first);
using NmeaProprietaryFn = void (*)(const NmeaProprietary* sentence);
void nmea_StartOneShotClient(uint32_t argument, NmeaFirstByteFn fn, uint32_t unused);
void nmea_StartQueryClient(uint32_t argument, NmeaFirstByteFn fn, uint32_t enable);
void nmea_SetProprietaryListener(NmeaProprietaryFn fn);

// Tests.
struct Pp25View {
  uint8_t started, active, udp, sentNotice;
  uint8_t sequence;
  uint32_t ownId, defaultDestination;
  uint8_t formatDigit, gga, rmc, longForm, acceptD, commandAccept;
  uint32_t requesterId;
  uint8_t requesterSequence;
  uint32_t replyAddress;
  uint16_t replyPort;
  uint32_t queued;
  uint32_t accepted, commands;  // received texts and commands acted on
};
Pp25View nmea_Pp25View();
// The notice of every text sent (SAP 48 or UDP), in order, as it goes. At
// start-up the sentences' own, which does nothing; a test that watches the
// texts puts its own here (null: the own again); the one in place before is
// returned.
using NmeaSentNoticeFn = void (*)(const char* text, uint32_t length, bool udp);
NmeaSentNoticeFn nmea_Pp25SentNoticeTestSet(NmeaSentNoticeFn fn);
// The configuration as if read, started; accept: "D" texts and UDP commands;
// name: the network name (null none).
void nmea_Pp25TestSet(uint8_t formatDigit, uint8_t gga, uint8_t rmc, uint8_t longForm, uint32_t ownId, uint8_t accept,
                      const char* name = nullptr);
void nmea_Pp25TestReset();
// Calls the installed "d" acknowledgement call-back as a matching "d" does.
void nmea_Pp25TestAck(const NmeaProprietary* sentence);
