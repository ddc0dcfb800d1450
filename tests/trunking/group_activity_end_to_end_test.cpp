// The group call activity tracker on a registered radio with the P25 site
// model: the site's key group and announcement blocks travel through the
// decoder and the trunking event bus to the tracker, which keeps the
// affiliated group under the key that carries it.
#include <gtest/gtest.h>

#include "platform/board/p25_site_model.h"
#include "platform/board/p25_tsbk.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "trunking/group_activity.h"
#include "trunking/registration_records.h"

namespace group_activity_e2e {

class GroupActivityEndToEnd : public RegisteredRadioTest {
 protected:
  // The site sends the blocks after its next broadcasts.
  static void SendActivityBlocks(const std::vector<p25model::Tsbk>& tsbks) {
    board_P25SiteExtra(tsbks);
    tk::RunFor(1'000);
  }
  static uint16_t KeyOf(uint16_t group) {
    uint16_t key = 0;
    RunOnTask(TASK_PERS, [&key, group] { key = trk_GetActivityKey(group); });
    return key;
  }
  static uint32_t KindOf(uint16_t key) {
    uint32_t kind = 0;
    RunOnTask(TASK_PERS, [&kind, key] { kind = trk_GetActivityKind(key); });
    return kind;
  }
};

TEST_F(GroupActivityEndToEnd, SiteBlocksReachTheTracker) {
  Registered();
  // The alternate-state boot runs no radio-mode start: the tracker's start
  // is run here as that start runs it.
  RunOnTask(TASK_PERS, [] { trk_GroupActivityInit(); });
  tk::RunFor(50);

  SendActivityBlocks({p25model::KeyGroupAdd(1000, 77, kRegGroup, 0)});
  EXPECT_EQ(KeyOf(kRegGroup), 1000) << "the affiliated group kept, 77 dropped";
  EXPECT_EQ(KeyOf(77), 0);
  EXPECT_EQ(KindOf(1000), TRK_ACTIVITY_KEY);

  SendActivityBlocks({p25model::GroupAnnouncement(false, false, true, 3, 2000, kRegGroup, 0x81, 0x1234)});
  EXPECT_EQ(KeyOf(kRegGroup), 2000) << "moved to the announced call";
  EXPECT_EQ(KindOf(1000), 0u) << "the key left without members";
  GroupActivity copy{};
  RunOnTask(TASK_PERS, [&copy] { copy = trk_GetActivityCopy(0); });
  EXPECT_EQ(copy.option, 3);
  EXPECT_EQ(copy.serviceByte, 0x81);
  EXPECT_EQ(copy.serviceWord, 0x1234);

  uint32_t unit = 0;
  RunOnTask(TASK_PERS, [&unit] { unit = trk_GetActiveUnitId(); });
  SendActivityBlocks({p25model::GroupAnnouncementToUnit(false, 5, 3000, unit)});
  uint16_t unitKey = 0;
  RunOnTask(TASK_PERS, [&unitKey] { unitKey = trk_GetUnitActivityKey(); });
  EXPECT_EQ(unitKey, 3000);

  SendActivityBlocks({p25model::KeyGroupRemove(2000, 2000, 0, 0)});
  EXPECT_EQ(KeyOf(kRegGroup), 0) << "removed by its key";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace group_activity_e2e
