// The id history list end to end: a whole radio registered on the P25 site
// model's control channel takes the site's call alert from unit 000123; a
// list client then finds that unit first in the id history list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/board/p25_site_units.h"
#include "tests/pers/list_client.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "trunking/report_hooks.h"
#include "trunking/unit_services_receive.h"

namespace id_history_end_to_end_test {

class IdHistoryEndToEnd : public RegisteredRadioTest {
 protected:
  void SetUp() override {
    RegisteredRadioTest::SetUp();
    // The kit's start skips the mode-2 start, which subscribes the services.
    RunOnTask(TASK_PERS, [] {
      trk_UnitServicesInit();
      trk_ClearCallerHistory();
    });
  }
};

TEST_F(IdHistoryEndToEnd, TheSitesCallerIsFirst) {
  Registered();
  board_P25SiteSendCallAlert(kRegUnit, 0x000123);
  tk::RunFor(2'000);
  ListClient client(5, 3);
  const uint8_t slot = client.Open(34);
  ASSERT_LT(slot, 20);
  const std::vector<std::string> items = client.Items(slot, 5);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0], "ID: 291");
}

}  // namespace id_history_end_to_end_test
