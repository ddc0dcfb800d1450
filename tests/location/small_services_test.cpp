// The small services: a new selection block reads 0 throughout and every
// head record gets one; without a current head the readers answer null and
// 0; the status records' hold flag and the status module's start, which
// stops the radio before it changes a word while a record exists.
#include <gtest/gtest.h>

#include "location/services/small_services.h"
#include "mmi/heads/head_state.h"
#include "pers/pers_cp_services.h"
#include "pers/status/status_module.h"
#include "pers/status/status_records.h"
#include "platform/testkit/testkit.h"

namespace {

class SmallServicesTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    pers_StatusRecordsTestReset();
    pers_StatusModuleTestReset();
  }
  void TearDown() override {
    pers_StatusRecordsTestReset();
    tk::MachineTest::TearDown();
  }
  static void Words(uint32_t mode, uint32_t secondary) { pers_StatusModuleTestSetWords(mode, secondary); }
  static std::vector<uint32_t> Words() {
    const PersStatusModuleView v = pers_StatusModuleView();
    return {v.words, v.words + PERS_STATUS_WORDS};
  }
};

TEST_F(SmallServicesTest, SelectionBlocksStartZeroed) {
  SelectionBlock* b = mmi_SelectionBlockNew();
  const auto* bytes = reinterpret_cast<const uint8_t*>(b);
  for (size_t i = 0; i < sizeof *b; ++i) ASSERT_EQ(bytes[i], 0u) << i;
  const HeadState* h = mmi_HeadStateCreate();
  ASSERT_NE(h->selection, nullptr);
  EXPECT_EQ(h->selection->entries[10].second, 0u);
  // The readers follow the current head's record; without one null and 0.
  const HeadState* current = mmi_HeadStateCurrent();
  const SelectionBlock* block = current != nullptr ? current->selection : nullptr;
  EXPECT_EQ(mmi_SelectionBlockGet(), block);
  EXPECT_EQ(mmi_SelectionIndexGet(), block != nullptr ? block->index : 0u);
  EXPECT_EQ(mmi_SelectionValueGet(), block != nullptr ? block->value : 0u);
}

TEST_F(SmallServicesTest, HoldFlagOfTheSecondRecord) {
  EXPECT_FATAL(pers_StatusRecordHoldSet(), 0u, 0u);
  EXPECT_FATAL(pers_StatusRecordHoldClear(), 0u, 0u);
  StatusRecord* r = pers_StatusRecordTestCreate(1);
  pers_StatusRecordHoldClear();  // already clear
  EXPECT_EQ(r->hold, 0u);
  pers_StatusRecordHoldSet();
  pers_StatusRecordHoldSet();
  EXPECT_EQ(r->hold, 1u);
  pers_StatusRecordHoldClear();
  EXPECT_EQ(r->hold, 0u);
}

TEST_F(SmallServicesTest, StatusModuleStartChecksBothRecordsFirst) {
  Words(7, 9);
  pers_StatusModuleInit();
  EXPECT_EQ(Words(), (std::vector<uint32_t>{0, 1, 0, 1}));
  for (uint32_t which : {0u, 1u}) {
    SCOPED_TRACE(which);
    pers_StatusRecordsTestReset();
    (void)pers_StatusRecordTestCreate(which);
    Words(7, 9);
    const std::vector<uint32_t> before = Words();
    EXPECT_FATAL(pers_StatusModuleInit(), 0u, 0u);
    EXPECT_EQ(Words(), before);
  }
}

}  // namespace
