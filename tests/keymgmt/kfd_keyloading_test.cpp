// Keyloading mode end to end: a programmed radio started with restart letter
// '$' gives port 0 to the key-fill link; the test kit's key-fill device
// prompts, loads a key-encryption key in the clear and then a DES key
// wrapped under it, disconnects, and falls silent; after a restart in
// keyloading mode the key is in persistent variable 4 and in the inventory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/power_down.h"
#include "cp/core/cp_task.h"
#include "drivers/serial_port_manager.h"
#include "keymgmt/keyfill/kfd_frame.h"
#include "keymgmt/keyfill/kfd_link.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_message12.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/board/boot_loader.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/kfd_peer.h"
#include "platform/testkit/testkit.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/keymgmt/kmm_key_load_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace {

using namespace kmm_load;

constexpr uint32_t kConsoleController = 2;  // UART channel 0: port 0


class KfdKeyloadingTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    // Programmed first (the image is built by an ordinary boot), then
    // restarted with the letter. The engine's idle timer of an earlier
    // machine is gone with it.
    kmm_IdleTimerTestReset();
    BootProgrammed(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    RestartInKeyloadingMode();
  }
  void RestartInKeyloadingMode() {
    pers_MessageTap(nullptr);
    tk::MachineReset();
    kmm_IdleTimerTestReset();
    bootldr_PowerUpLetterSet('$');
    BootProgrammedAgain(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    bootldr_PowerUpLetterSet('-');
    board_SerialSetInstant(true);
    Heard().clear();
    pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) { Heard().push_back(id); });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    board_SerialSetInstant(false);
    tk::MachineTest::TearDown();
  }
  static std::vector<uint16_t>& Heard() {
    static std::vector<uint16_t> v;
    return v;
  }
  // Characters to the console port, in pieces as a serial line brings them.
  static void Feed(const std::string& s) {
    for (size_t at = 0; at < s.size(); at += 100) {
      board_SerialFeed(kConsoleController, reinterpret_cast<const uint8_t*>(s.data() + at),
                       std::min<size_t>(100, s.size() - at));
      tk::RunFor(20);
    }
  }
  // Runs ms and hands the device what the radio wrote; the replies it then holds.
  static const std::vector<tk::KfdReply>& Hear(tk::KfdPeer* peer, uint64_t ms = 200) {
    tk::RunFor(ms);
    uint8_t out[1200];
    const size_t n = board_SerialTake(kConsoleController, out, sizeof out);
    peer->Take(std::string(reinterpret_cast<char*>(out), n));
    return peer->replies();
  }
  // Sends a KMM frame and answers the KMM of the reply frame (empty: none).
  static KmmBytes Load(tk::KfdPeer* peer, const KmmBytes& kmm) {
    const size_t before = peer->replies().size();
    peer->SendFrame(tk::KfdPeer::KmmFrame(kmm, 1));
    const std::vector<tk::KfdReply>& r = Hear(peer);
    KmmBytes answer;
    if (r.size() != before + 1 || r.back().kind != tk::KfdReply::kFrame ||
        !tk::KfdPeer::KmmOf(r.back().frame, &answer)) {
      return {};
    }
    return answer;
  }
  static tk::KfdPeer::WriteFn Line() {
    return [](const std::string& s) { Feed(s); };
  }
};

TEST_F(KfdKeyloadingTest, KeyFillDeviceLoadsAWrappedKeyKeptOverARestart) {
  EXPECT_EQ(io_PortGetOwner(0), KFD_PORT_OWNER);
  // Keyloading mode never starts the CP task: its crypto machines serve in
  // the start-up state.
  EXPECT_EQ(cp_CpStateGet(), CP_STATE_STARTUP);
  tk::KfdPeer kfd(Line());
  EXPECT_EQ(Hear(&kfd, 1'000).size(), 1u);
  EXPECT_EQ(kfd.prompts(), 1u);
  kfd.Hello();
  ASSERT_EQ(Hear(&kfd).size(), 2u);
  EXPECT_EQ(kfd.replies()[1].kind, tk::KfdReply::kHello);
  kfd.SendFrame({0xC0});
  ASSERT_EQ(Hear(&kfd).size(), 3u);
  EXPECT_EQ(kfd.replies()[2].frame, KmmBytes{0xD0});
  EXPECT_FALSE(kfd.replies()[2].ended);
  // The key-encryption key in the clear (keyset 0xFF), then the DES key
  // wrapped under it (DES-OFB), each acknowledged at once.
  const tk::KfdKey kek = {0x81, 0x0A01, kDesKek};
  const tk::KfdKey key = {0x81, 0x0042, kDesKey};
  KmmBytes body;
  ASSERT_TRUE(tk::KfdPeer::KeysetLoadBody(kek, 0, 0xF001, true, nullptr, &body));
  EXPECT_EQ(Load(&kfd, tk::KfdPeer::Kmm(30, 7654321, 9999999, body)),
            LoadCat({{0x1D, 0x00, 0x0D, 0x00, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1}, {0x1E, 0x01, 0x81, 0x0A, 0x01, 0x00}}));
  ASSERT_TRUE(tk::KfdPeer::KeysetLoadBody(key, 0x01, 0x0007, false, &kek, &body));
  EXPECT_EQ(Load(&kfd, tk::KfdPeer::Kmm(30, 7654321, 9999999, body)),
            LoadCat({{0x1D, 0x00, 0x0D, 0x00, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1}, {0x1E, 0x01, 0x81, 0x00, 0x42, 0x00}}));
  kfd.SendFrame({0x92});
  ASSERT_EQ(Hear(&kfd).size(), 6u);
  EXPECT_EQ(kfd.replies()[5].frame, KmmBytes{0x90});
  EXPECT_TRUE(kfd.replies()[5].ended);
  EXPECT_EQ(std::count(Heard().begin(), Heard().end(), PATH_MSG_POWER_EVENT), 0);
  // Silence after traffic: the power-down request.
  tk::RunFor(5'200);
  EXPECT_EQ(std::count(Heard().begin(), Heard().end(), PATH_MSG_POWER_EVENT), 1);

  // Keyloading mode again on the same image: the key's record is in
  // variable 4 and the new session's inventory of active keys lists it.
  RestartInKeyloadingMode();
  ASSERT_FALSE(HasFatalFailure());
  KmmBytes v4(nv_RecordSize(KMM_NV_RECORDS_A));
  ASSERT_TRUE(nv_Read(KMM_NV_RECORDS_A, v4.data(), static_cast<uint16_t>(v4.size())));
  bool found = false;
  for (size_t at = 0; at + KEYREF_RECORD_SIZE <= v4.size(); at += KEYREF_RECORD_SIZE) {
    if (v4[at] == 0x00 && v4[at + 1] == 0x07 && v4[at + 2] == 0x00 && v4[at + 3] == 0x42) {
      found = std::equal(kDesKey.begin(), kDesKey.end(), v4.begin() + static_cast<long>(at) + 40);
    }
  }
  EXPECT_TRUE(found) << "storage 7, key 0x42 with its material";
  tk::KfdPeer again(Line());
  EXPECT_EQ(Hear(&again, 1'000).size(), 1u);
  const KmmBytes inventory = Load(&again, tk::KfdPeer::Kmm(13, 7654321, 9999999, {0xFD, 0, 0, 0, 0, 10}));
  ASSERT_GE(inventory.size(), 16u) << "an inventory answer";
  EXPECT_EQ(inventory[0], 14);
  const KmmBytes entry = {0x01, 0x00, 0x07, 0x81, 0x00, 0x42};
  EXPECT_NE(std::search(inventory.begin() + 16, inventory.end(), entry.begin(), entry.end()), inventory.end())
      << HexOf(inventory);
}

}  // namespace
