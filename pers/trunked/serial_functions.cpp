#include "pers/trunked/serial_functions.h"

#include <cstdio>
#include <cstring>

#include "calls/call_requests.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/node_id.h"
#include "core/reboot.h"
#include "core/task.h"
#include "core/text.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "storage/codeplug_db.h"
#include "storage/codeplug_writer.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_channel_context.h"
#include "trunking/selected_group.h"
#include "trunking/trk_channel_requests.h"

namespace {

constexpr uint8_t kDb = 1;
constexpr uint32_t kPhoneTable = 0x1DEFF;
constexpr uint32_t kNameTable = 0x149FF;
constexpr uint32_t kRequestWord = 13;
constexpr uint8_t kRecordNode = 3;
constexpr uint8_t kRecordPort = 1;
constexpr uint32_t kNumberDigits = 5;
constexpr uint32_t kUnitIdMax = 0xFFFFFE;
constexpr uint32_t kUnitIdDigits = 8;
constexpr uint32_t kGroupDigits = 5;
constexpr uint32_t kPhoneDigits = 8;

uint8_t g_mrx;  // MRx reporting on

// The decimal number of text[0..n) when every character is a digit and n
// is within digits (so it cannot overflow); false otherwise.
bool Decimal(const char* text, uint32_t n, uint32_t digits, uint32_t* value) {
  if (n > digits) return false;
  return sys_ParseDecimalN(n, text, value) != 0;
}

void SendK(ScpSession* session, const char* text, uint32_t length) {
  scp_SendMessage(session, 'k', static_cast<uint16_t>(length), text);
  scp_SendIdleMarker(session);
}

// The record's key number when field 0x1DE01 holds exactly one element.
bool PhoneNumber(uint16_t record, uint16_t* number) {
  return db_ReadArray(nullptr, PERS_FIELD_PHONE_NUMBER, record, 1, DB_ARRAY_U16, number, 0) == 1;
}

void PhoneListing() {
  ScpSession* session = scp_GetSession();
  SendK(session, "0", 1);
  const uint16_t records = db_GetRecordCount(nullptr, kPhoneTable);
  for (uint16_t i = 0; i < records; i++) {
    uint16_t number = 0;
    if (!PhoneNumber(i, &number)) continue;
    char line[1 + kNumberDigits + PERS_PHONE_NAME_MAX + 1] = {'1'};
    (void)sys_FormatDecimalN(number, kNumberDigits, line + 1);
    uint32_t n = 1 + kNumberDigits;
    const uint32_t name = db_ReadField(nullptr, PERS_FIELD_PHONE_NAME, i, 0, 16, 0, 0);
    if (name != 0 && name < db_GetRecordCount(nullptr, kNameTable)) {
      uint16_t got = 0;
      (void)db_ReadStringIfOpen(PERS_FIELD_NAME_TEXT, static_cast<uint16_t>(name), 0, PERS_PHONE_NAME_MAX, line + n,
                                &got);
      n += got < PERS_PHONE_NAME_MAX ? got : PERS_PHONE_NAME_MAX;
    }
    SendK(session, line, n);
  }
  SendK(session, records == 0 ? "F1" : "F0", 2);
}

void PhoneRecords(uint16_t key) {
  const uint16_t records = db_GetRecordCount(nullptr, kPhoneTable);
  for (uint16_t i = 0; i < records; i++) {
    uint16_t number = 0;
    if (!PhoneNumber(i, &number) || number != key) continue;
    alignas(8) uint8_t m[PERS_PHONE_RECORD_BYTES];
    sys_AddressedPut(m, sizeof m, PERS_MSG_PHONE_RECORD, MSG_KIND_PLAIN,
                     {kRecordNode, kRecordPort, sys_LocalNodeId(), sys_LocalPortId()});
    sys_PutBe16(m + PERS_PHONE_RECORD_AT_RECORD, i);
    m[PERS_PHONE_RECORD_AT_FLAG] = 1;
    pers_PostToPers(reinterpret_cast<const TaskMessage*>(m));
  }
}

void PhoneRequest(uint32_t m) {
  uint8_t* r = pers_ReplyAlloc(PERS_MSG_PHONE_REQUEST, 24, sys_LocalNodeId(), 0);
  sys_PutBe32(r + 12, kRequestWord);
  sys_PutBe32(r + 16, m == 0 ? 1 : 0);
  r[20] = 0;
  pers_ReplySend(r);
}

// The codeplug's commit is durable, so the restart takes the new unit ID.
// The commit call-back runs on the storage side: the restart is posted to
// the PERS task, whose request it was.
void RestartAfterCommit(void*) {
  sys_PostCallNoArgs(TASK_PERS, [](void*) { pers_RebootNow(); });
}

}  // namespace

const PersScpFunctionRow pers_ScpFunctionRows[3] = {
    {10, 9, 0, 0x40D3F, pers_ScpPhoneList},
    {12, 5, 0, 65535, pers_ScpSelectTalkgroup},
    {15, 8, 1, kUnitIdMax, pers_ScpWriteUnitId},
};

uint32_t pers_ScpPhoneList(uint32_t length, const char* text) {
  if (length == 0 || text == nullptr) return PERS_SCP_BAD;
  uint32_t m = 0;
  if (!Decimal(text + 1, length - 1, kPhoneDigits, &m)) return PERS_SCP_BAD;
  switch (text[0]) {
    case '0':
      if (m > 1) return PERS_SCP_BAD;
      PhoneRequest(m);
      return PERS_SCP_DONE;
    case '1':
      if (db_IsInstanceOpen(kDb)) PhoneListing();
      return PERS_SCP_DONE;
    case '2':
      if (m < 1 || m > 0xFFFF) return PERS_SCP_BAD;
      if (db_IsInstanceOpen(kDb)) PhoneRecords(static_cast<uint16_t>(m));
      return PERS_SCP_DONE;
    default:
      return PERS_SCP_BAD;
  }
}

uint32_t pers_ScpSelectTalkgroup(uint32_t length, const char* text) {
  if (!trk_IsP25DigitalActive()) return PERS_SCP_NOT_NOW;
  // A closed codeplug cannot say whether the selection is allowed.
  if (!db_IsInstanceOpen(kDb)) return PERS_SCP_NOT_NOW;
  uint16_t lock = 0;
  if (db_ReadArray(nullptr, PERS_FIELD_TALKGROUP_LOCK, trk_GetCurrentNetworkIndex(), 1, DB_ARRAY_U16, &lock, 0) ==
          1 &&
      lock == 1)
    return PERS_SCP_NOT_NOW;
  if (length == 0 || text == nullptr || text[0] != '0') return PERS_SCP_BAD;
  uint32_t group = 0;
  if (!Decimal(text + 1, length - 1, kGroupDigits, &group) || group > 0xFFFF) return PERS_SCP_BAD;
  const Sgid talkgroup = {static_cast<uint16_t>(group), 0, 0};
  trk_SelectGroupNow(&talkgroup);
  return PERS_SCP_DONE;
}

uint32_t pers_ScpWriteUnitId(uint32_t length, const char* text) {
  uint32_t unit = 0;
  // The unit ID row's range: 0 and the 24-bit all-ones are not unit IDs.
  if (text == nullptr || length == 0 || !Decimal(text, length, kUnitIdDigits, &unit) || unit < 1 ||
      unit > kUnitIdMax)
    return PERS_SCP_BAD;
  SessionSummary s{};
  if (call_GetSessionSummary(&s) == 0) return PERS_SCP_NOT_NOW;
  if (s.holdFlag != 0 || s.trunked != 0) return PERS_SCP_BUSY;
  if (!db_IsInstanceOpen(kDb)) SYS_FATAL(kDb, PERS_FIELD_UNIT_ID);
  // A session without a channel has no network to write to.
  const uint16_t network = s.addrState == 0 ? cfg_GetEntryNetwork(s.address) : CFG_NONE;
  if (network == CFG_NONE) return PERS_SCP_NOT_NOW;
  DbWriter* writer = nullptr;
  if (db_BeginWrite(kDb, &writer, 0) != 0) return PERS_SCP_NOT_NOW;
  if (writer == nullptr) SYS_FATAL(kDb, 0);
  db_WriteField(writer, PERS_FIELD_UNIT_ID, network, 0, 0, unit);
  const uint32_t wait = db_WaitWrite(writer);
  if (wait != 0) SYS_FATAL(wait, network);
  const uint32_t end = db_EndWrite(&writer, RestartAfterCommit, nullptr);
  if (end != 0) SYS_FATAL(end, network);
  return PERS_SCP_DONE;
}

void pers_ScpReportMrx(const uint32_t* record) {
  if (g_mrx == 0 || record == nullptr) return;
  ScpSession* session = scp_GetSession();
  if (session == nullptr) return;
  char line[16];
  const int n = snprintf(line, sizeof line, "MRx:%1d\r", static_cast<int>(record[2]));
  if (n <= 0) return;
  scp_WritePort(session, line, static_cast<uint16_t>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1));
}

uint32_t pers_ScpSetOptions(void*, uint32_t type, uint32_t kind, const char* text) {
  if (type != 4 && type != 7) return 1;
  if (text == nullptr) return PERS_SCP_BAD;
  if (type == 4) {
    if (kind != 1 || std::strlen(text) != 1 || (text[0] != '0' && text[0] != '1')) return PERS_SCP_BAD;
    g_mrx = static_cast<uint8_t>(text[0] - '0');
    trk_ReportSetMrx(g_mrx);
    return PERS_SCP_DONE;
  }
  if (kind != 3 || std::strlen(text) != 3) return PERS_SCP_BAD;
  for (int i = 0; i < 3; i++)
    if (text[i] != '0' && text[i] != '1') return PERS_SCP_BAD;
  trk_ReportSetSiteTable(static_cast<uint8_t>(text[0] - '0'));
  trk_ReportSetControlChannel(static_cast<uint8_t>(text[1] - '0'));
  trk_ReportSetRegistration(static_cast<uint8_t>(text[2] - '0'));
  return PERS_SCP_DONE;
}

void pers_RebootNow() { sys_RebootNow(); }

void pers_ScpFunctionsTestReset() { g_mrx = 0; }
