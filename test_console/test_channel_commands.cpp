// Test-mode test channel and group test commands; see test_channel_commands.h.
#include "test_console/test_channel_commands.h"

#include <cstdio>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "pers/core/pers_routing.h"
#include "platform/hal/hal.h"
#include "radio_hw/upcalls.h"
#include "storage/codeplug_db.h"
#include "test_console/command_tables.h"
#include "trunking/cfg_network.h"

namespace {

constexpr uint32_t kStatusRefused = 4;
constexpr uint32_t kId400 = cctm_IdOfNumber(400);
constexpr uint32_t kId404 = cctm_IdOfNumber(404);
constexpr uint32_t kId405 = cctm_IdOfNumber(405);

constexpr uint32_t kEntryZone = 0x10700;     // instance 1 table 7 field 0
constexpr uint32_t kEntryNumber = 0x10704;   // field 4
constexpr uint32_t kListTable = 0x11000;     // instance 1 table 16
constexpr uint32_t kListId = 0x11001;        // field 1
constexpr uint32_t kListVote = 0x11002;      // field 2

struct TestChannelState {
  uint16_t zone = 1;
  uint16_t channel = 0;
  bool group_test = false;
};
TestChannelState g_tc;

bool TestChannelEntry(const ConsoleCommand* c, const ConsoleReply* reply, uint32_t own) {
  return cctm_HandlerEntry(c, reply, own, CCTM_LOG_TESTCH_ENTRY);
}

// The single integer of the command, or false for any other form.
bool OneInt(const ConsoleCommand* c, uint16_t* value) {
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_INT_32S) == 0 || cctm_IntListCount(&c->params) != 1 ||
      cctm_IntListInRange(&c->params, 0, 0, 65535) == 0)
    return false;
  *value = static_cast<uint16_t>(cctm_IntListGet(&c->params, 0));
  return true;
}

bool NoParams(const ConsoleCommand* c) { return cctm_ValueKindIs(&c->params, sidata_FLAVOUR_NONE) != 0; }

bool OpenAndIdle() { return db_IsInstanceOpen(1) && db_IsInstanceOpen(0) && cp_ConvModeGet() == 0; }

uint32_t ReadU16(uint32_t id, uint16_t record) { return db_ReadField(nullptr, id, record, 0, 16, 0, 0); }

void SendToCp(uint16_t id, uint16_t a, uint16_t b, uint16_t size) {
  struct {
    TaskMessage head;
    uint8_t body[4];
  } m{};
  m.head = {size, id, 0};
  sys_PutBe16(m.body, a);
  sys_PutBe16(m.body + 2, b);
  sys_SendCopy(TASK_CP, &m.head);
}

void PrintZone() {
  char text[8];
  (void)snprintf(text, sizeof text, "%u", static_cast<unsigned>(g_tc.zone));
  cctm_PrintText(kId404, text);
}

}  // namespace

void cctm_Cmd404(ConsoleCommand* c, ConsoleReply* reply) {
  if (!TestChannelEntry(c, reply, kId404)) return;
  if (!NoParams(c)) {
    uint16_t zone = 0;
    if (!OneInt(c, &zone) || !OpenAndIdle()) {
      reply->status = kStatusRefused;
      return;
    }
    g_tc.zone = zone;
  }
  PrintZone();
}

void cctm_Cmd400(ConsoleCommand* c, ConsoleReply* reply) {
  if (!TestChannelEntry(c, reply, kId400)) return;
  reply->status = kStatusRefused;
  uint16_t number = 0;
  if (!OneInt(c, &number) || !OpenAndIdle()) return;
  uint16_t first = 0;
  uint16_t last = db_GetRecordCount(nullptr, kEntryZone);
  if (last == 0 || !db_FindRecordsByValue(nullptr, kEntryZone, g_tc.zone, &first, &last)) return;
  if (!db_FindRecordsByValue(nullptr, kEntryNumber, number, &first, &last)) return;
  const uint16_t channel = cfg_GetEntryChannel(first);
  if (channel == 0xFFFF) return;
  cctm_GroupTestStop();
  pers_SetPendingConsoleCmd(kId400);
  g_tc.channel = channel;
  SendToCp(CCTM_MSG_SELECT_CHANNEL, channel, 0, 12);
  reply->status = CCTM_STATUS_ANSWER;
  reply->final = 0;
}

void cctm_Cmd405(ConsoleCommand* c, ConsoleReply* reply) {
  if (!TestChannelEntry(c, reply, kId405)) return;
  reply->status = kStatusRefused;
  if (NoParams(c)) {
    if (!db_IsInstanceOpen(1)) return;
    const uint16_t lists = db_GetRecordCount(nullptr, kListTable);
    for (uint16_t r = 0; r < lists; r++) {
      char text[24];
      (void)snprintf(text, sizeof text, ReadU16(kListVote, r) != 0 ? "ID(%d) VOTE" : "ID(%d) SCAN",
                     static_cast<int>(ReadU16(kListId, r)));
      cctm_PrintText(kId405, text);
    }
    reply->status = CCTM_STATUS_ANSWER;
    return;
  }
  uint16_t id = 0;
  if (!OneInt(c, &id) || !OpenAndIdle()) return;
  uint16_t first = 0;
  uint16_t last = db_GetRecordCount(nullptr, kListTable);
  if (last == 0 || !db_FindRecordsByValue(nullptr, kListId, id, &first, &last)) return;
  cctm_GroupTestStop();
  SendToCp(CCTM_MSG_GROUP_TEST_START, first, g_tc.channel, 12);
  g_tc.group_test = true;
  reply->status = CCTM_STATUS_ANSWER;
}

void cctm_GroupTestStop() {
  if (!g_tc.group_test) return;
  g_tc.group_test = false;
  SendToCp(CCTM_MSG_GROUP_TEST_STOP, 0, 0, 8);
}

bool cctm_GroupTestActive() { return g_tc.group_test; }

void cctm_TestChannelTestReset() { g_tc = TestChannelState{}; }
