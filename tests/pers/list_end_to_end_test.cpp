// The list service end to end on a started radio with the factory codeplug,
// driven by a list client on (5, 3) through the PERS task: the zone list and
// zone 1's channels, a channel chosen from the list running, the change
// notice of a channel change, a 21st open refused and another node's close
// refused while the radio keeps running; the stored message lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/fault_log.h"
#include "calls/arbiter/message_lists.h"
#include "cp/network/network_context.h"
#include "pers/core/pers_list_service.h"
#include "pers/core/pers_routing.h"
#include "tests/cp/started_radio_fixture.h"
#include "tests/pers/list_client.h"
#include "ui/lists/list_slots.h"

namespace {

using Strings = std::vector<std::string>;

class ListEndToEnd : public StartedRadioTest {
 protected:
  void TearDown() override {
    pers_ChannelRunningListenerSet(nullptr);
    StartedRadioTest::TearDown();
  }
  static std::vector<uint16_t>& Running() {
    static std::vector<uint16_t> channels;
    return channels;
  }
};

TEST_F(ListEndToEnd, ZoneAndChannelLists) {
  Running().clear();
  // What the simulator prints as "kr5100: channel <c> running".
  pers_ChannelRunningListenerSet([](uint16_t channel) { Running().push_back(channel); });
  ListClient client(5, 3);

  const uint8_t zones = client.Open(0);
  ASSERT_LT(zones, LIST_SLOT_COUNT);
  std::vector<uint8_t> flags;
  EXPECT_EQ(client.Items(zones, 5, 1, 0, &flags), Strings{"ZONE 1"});
  EXPECT_EQ(flags, std::vector<uint8_t>{LIST_ITEM_FIRST | LIST_ITEM_LAST | LIST_ITEM_CURRENT});

  const uint8_t channels = client.Open(1);
  ASSERT_LT(channels, LIST_SLOT_COUNT);
  EXPECT_EQ(client.Items(channels, 5), (Strings{"CHANNEL 1", "CHANNEL 2", "CHANNEL 3"}));

  // The second item is entry 1: its channel runs.
  const auto result = client.Select(channels, 1);
  ASSERT_EQ(result.size(), 20u);
  EXPECT_EQ(result[6], 2) << "a channel entry";
  tk::RunFor(500);
  ASSERT_FALSE(Running().empty());
  EXPECT_EQ(Running().back(), 1);
  EXPECT_EQ(cp_LastChannelGet(), 1u);

  // Choosing the zone asks for its first channel and raises the channel
  // change: the client's channel list is rebuilt and announced.
  client.Notices();
  EXPECT_EQ(client.Select(zones, 0).at(6), 9) << "the zone entry's type";
  tk::RunFor(500);
  EXPECT_EQ(client.Notices(), std::vector<uint8_t>{channels});

  // Another node cannot close the client's list; the client can.
  {
    ListClient other(6, 3);
    tk::ClearLogs();
    other.Close(channels);
    EXPECT_TRUE(tk::Logged(PERS_LOG_LIST_NOT_HELD));
  }
  ListClient again(5, 3);
  EXPECT_EQ(again.Items(channels, 1), Strings{"CHANNEL 1"}) << "still open";
  again.Close(channels);
  EXPECT_FALSE(ui_ListSlotActive(channels));

  // 19 more lists fill the 20 slots; the 21st open is refused and the radio
  // serves on.
  for (int i = 0; i < 19; i++) ASSERT_LT(again.Open(0), LIST_SLOT_COUNT) << i;
  tk::ClearLogs();
  EXPECT_EQ(again.Open(0), LIST_SLOT_GONE);
  EXPECT_TRUE(tk::Logged(UI_LOG_LIST_FULL));
  EXPECT_EQ(again.Items(zones, 1), Strings{"ZONE 1"});
}

// The stored message lists (kinds 60 and 61): newest first with their item
// words, a read mark announced as a change and shown, each slot its own
// cursor, an empty list opened.
TEST_F(ListEndToEnd, StoredMessageLists) {
  static uint16_t first, second;
  RunOnTask(TASK_PERS, [] {
    StoredMessage m{};
    std::strcpy(m.text, "first");
    m.time = MSGLIST_TIME_UNKNOWN;
    first = call_MessageListAdd(call_MessageListB(), &m);
    std::strcpy(m.text, "second");
    second = call_MessageListAdd(call_MessageListB(), &m);
  });
  tk::RunFor(10);
  ListClient client(5, 3);
  const uint8_t b = client.Open(60);
  const uint8_t again = client.Open(60);
  ASSERT_LT(b, LIST_SLOT_COUNT);
  ASSERT_LT(again, LIST_SLOT_COUNT);
  std::vector<uint8_t> flags;
  std::vector<uint32_t> values;
  EXPECT_EQ(client.Items(b, 5, 1, 0, &flags, &values), (Strings{"second", "first"}));
  EXPECT_EQ(flags, (std::vector<uint8_t>{LIST_ITEM_FIRST, LIST_ITEM_LAST}));
  EXPECT_EQ(values, (std::vector<uint32_t>{second, first}));
  EXPECT_EQ(client.Items(again, 1, 2), Strings{"first"}) << "the other slot's cursor";

  client.Notices();
  RunOnTask(TASK_PERS, [] { call_MessageListMark(first, MSGLIST_FLAG_READ); });
  tk::RunFor(100);
  const std::vector<uint8_t> notices = client.Notices();
  EXPECT_EQ(notices.size(), 2u) << "both slots told";
  values.clear();
  (void)client.Items(b, 5, 1, 0, nullptr, &values);
  EXPECT_EQ(values, (std::vector<uint32_t>{second, first | 4u << 16})) << "read";

  const uint8_t a = client.Open(61);
  ASSERT_LT(a, LIST_SLOT_COUNT);
  EXPECT_TRUE(client.Items(a, 5).empty());
  for (uint8_t slot : {a, b, again}) client.Close(slot);
  EXPECT_FALSE(ui_ListSlotActive(b));
}

}  // namespace
