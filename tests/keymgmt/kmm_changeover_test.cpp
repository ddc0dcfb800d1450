// The keyset changeover command on a programmed radio: each rule's result,
// echo and keyset states, and the superseded keyset's keys emptied or kept
// as the codeplug says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keymgmt/kmm_changeover.h"
#include "keymgmt/kmm_status.h"
#include "storage/codeplug_db.h"
#include "storage/codeplug_writer.h"
#include "tests/keymgmt/kmm_handler_fixture.h"

namespace {

class KmmChangeoverTest : public KmmHandlerTest {
 protected:
  static void SetClearSuperseded(uint16_t value) {
    RunOnTask(TASK_PERS, [value] {
      DbWriter* w = nullptr;
      ASSERT_EQ(db_BeginWrite(1, &w, 0), 0u);
      db_WriteField(w, KMM_FIELD_CLEAR_SUPERSEDED, 0, 0, 16, value);
      ASSERT_EQ(db_WaitWrite(w), 0u);
      ASSERT_EQ(db_EndWrite(&w, nullptr, nullptr), 0u);
    });
  }
  // The default table: 0x01 and 0xFF active, 0x02 and 0xFE inactive.
  static void DefaultKeysets() {
    kmm_KeysetActivate(0x01);
    kmm_KeysetActivate(0xFF);
  }
  static bool Held(uint16_t key_id) {
    uint32_t ref = 0;
    return kmm_KeyRefFindByAlgKey(&ref, 0x84, key_id, KEYREF_QUERY_ANY_TABLE, KEYSET_STATE_ANY);
  }
};

TEST_F(KmmChangeoverTest, RuleTable) {
  struct Row {
    const char* name;
    KmmBytes command;
    KmmBytes response;
    uint8_t status2;
    uint32_t state01, state02, stateFF, stateFE;  // after
  };
  const std::vector<Row> rows = {
      {"no instances", {0}, {0}, 0, 1, 2, 1, 2},
      {"changeover in group 0", {1, 0x01, 0x02}, {1, 0x01, 0x02}, 0, 2, 1, 1, 2},
      {"already active", {1, 0x01, 0x01}, {1, 0x00, 0x01}, 0, 1, 2, 1, 2},
      {"changeover of the key-encryption keysets", {1, 0xFF, 0xFE}, {1, 0xFF, 0xFE}, 0, 1, 2, 2, 1},
      {"different groups", {1, 0x01, 0xFE}, {1, 0x01, 0x00}, 1, 1, 2, 1, 2},
      {"superseded keyset absent", {1, 0x05, 0x02}, {1, 0x00, 0x00}, 2, 1, 2, 1, 2},
      {"activated keyset absent, superseded inactive", {1, 0x02, 0x07}, {1, 0x00, 0x00}, 2, 1, 2, 1, 2},
      {"refused then done", {2, 0x05, 0x02, 0x01, 0x02}, {2, 0x00, 0x00, 0x01, 0x02}, 2, 2, 1, 1, 2},
      {"body ends after the superseded id", {1, 0x01}, {1, 0x01, 0x00}, 2, 1, 2, 1, 2},
  };
  for (const Row& row : rows) {
    DefaultKeysets();
    const KmmRun r = Run(kmm_RespondChangeover, row.command, 6);
    EXPECT_EQ(r.body, row.response) << row.name;
    EXPECT_EQ(r.result.status, 0) << row.name;
    EXPECT_EQ(r.result.status2, row.status2) << row.name;
    EXPECT_EQ(std::vector<uint32_t>({kmm_KeysetState(0x01), kmm_KeysetState(0x02), kmm_KeysetState(0xFF),
                                     kmm_KeysetState(0xFE)}),
              std::vector<uint32_t>({row.state01, row.state02, row.stateFF, row.stateFE}))
        << row.name;
  }
}

TEST_F(KmmChangeoverTest, SupersededKeysClearedAsTheCodeplugSays) {
  for (const uint16_t clear : {0, 1}) {
    SetClearSuperseded(clear);
    for (const bool response : {true, false}) {
      DefaultKeysets();
      kmm_KeysTestEmptyRecords();
      ASSERT_NE(kmm_KeysTestStore(0x01, 0x84, 40, 0x0401, KmmBytes(32, 1)), 0u);
      ASSERT_NE(kmm_KeysTestStore(0x01, 0x81, 41, 0x0402, KmmBytes(8, 2)), 0u);
      ASSERT_NE(kmm_KeysTestStore(0x02, 0x84, 42, 0x0403, KmmBytes(32, 3)), 0u);
      // Already active: nothing is cleared whatever the setting.
      (void)Run(kmm_RespondChangeover, {1, 0x01, 0x01}, response ? 6 : 0);
      EXPECT_TRUE(Held(0x0401));
      const KmmRun r = Run(kmm_RespondChangeover, {1, 0x01, 0x02}, response ? 6 : 0);
      EXPECT_EQ(r.body, response ? KmmBytes({1, 0x01, 0x02}) : KmmBytes{}) << clear;
      EXPECT_EQ(kmm_KeysetState(0x02), KEYSET_ACTIVE) << clear << response;
      KeyRefList left{};
      kmm_KeyRefCollect(&left, KEYSET_STATE_ANY, 0x01, 255);
      EXPECT_EQ(left.count, clear != 0 ? 0u : 2u) << clear << response;
      EXPECT_TRUE(Held(0x0403)) << "the activated keyset keeps its keys";
      EXPECT_FALSE(tk::Logged(KMM_LOG_CHANGEOVER_FIELD));
    }
  }
}

}  // namespace
