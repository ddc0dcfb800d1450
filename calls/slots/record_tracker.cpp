#include "calls/slots/record_tracker.h"

#include "core/bitfield.h"
#include "core/fatal.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_net_services.h"
#include "ui/lists/system_lists.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kFieldValue = 0x1D000;
constexpr uint32_t kFieldKey = 0x1D001;
constexpr uint32_t kFieldNetworkEntry = 0x1154E;
constexpr uint32_t kFieldEntryNode = 0x1CF01;
constexpr uint32_t kFieldNodeValue = 0x14904;
constexpr uint32_t kReportCode = '&';
constexpr uint32_t kReportKind = 3;
constexpr uint16_t kItemBytes = 6;

CallTrackedRecord g{0, CALL_TRACKED_NONE, 0, 0, false};

uint16_t Read(uint32_t id, uint16_t row) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
  return static_cast<uint16_t>(db_ReadField(nullptr, id, row, 0, 16, 0, 0));
}

void Clear() {
  g.key = 0;
  g.record = CALL_TRACKED_NONE;
  g.value = 0;
}

}  // namespace

void call_TrackedRecordLoad() {
  if (g.loaded) return;
  uint8_t item[kItemBytes];
  (void)nv_Read(CALL_NV_TRACKED_RECORD, item, sizeof item);  // the default when never written
  g.value = sys_GetBe16(item);
  g.record = sys_GetBe16(item + 2);
  g.key = sys_GetBe16(item + 4);
  g.loaded = true;
  ui_IdSourceSet(call_TrackedNetworkFieldFor, call_TrackedRecordFor);
}

uint16_t call_TrackedRecordSelect(uint16_t record) {
  g.value = Read(kFieldValue, record);
  g.key = Read(kFieldKey, record);
  g.record = record;
  uint8_t item[kItemBytes];
  sys_PutBe16(item, g.value);
  sys_PutBe16(item + 2, g.record);
  sys_PutBe16(item + 4, g.key);
  if (nv_BeginUpdate()) {
    nv_Write(CALL_NV_TRACKED_RECORD, item, sizeof item);
    nv_EndUpdate(nullptr);
  }
  scp_SendEventReport(kReportCode, kReportKind, g.value);
  return g.value;
}

void call_TrackedRecordRefresh(uint16_t channel) {
  uint16_t network = 0;
  if (!cfg_GetChannelNetwork(channel, &network)) {
    Clear();
    return;
  }
  g.network_field = Read(kFieldNetworkEntry, network);
  const uint16_t key = cfg_GetChannelNetworkKey(channel);
  if (g.key != 0 && g.key == key) return;  // the tracked record still belongs to this network
  g.key = key;
  if (key == 0) {
    Clear();
    return;
  }
  const uint16_t node = Read(kFieldEntryNode, g.network_field);
  g.record = Read(kFieldNodeValue, Read(kFieldNodeValue, node));
  g.value = Read(kFieldValue, g.record);
}

uint16_t call_TrackedRecordFor(uint16_t channel) {
  call_TrackedRecordRefresh(channel);
  return g.record;
}

uint16_t call_TrackedNetworkFieldFor(uint16_t channel) {
  call_TrackedRecordRefresh(channel);
  return g.network_field;
}

CallTrackedRecord call_TrackedRecordState() { return g; }
void call_TrackedRecordTestReset() { g = {0, CALL_TRACKED_NONE, 0, 0, false}; }
