// Keyloading mode end to end: a programmed radio started with restart letter
// '$' gives port 0 to the key-fill link; a key-fill device prompts, loads a
// key-encryption key in the clear and then a DES key enciphered under it,
// disconnects, and falls silent; the key is then in persistent variable 4.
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
#include "platform/testkit/testkit.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/keymgmt/kmm_key_load_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace {

using namespace kmm_load;

constexpr uint32_t kConsoleController = 2;  // UART channel 0: port 0


// A plain KMM frame around kmm, its check value from the layer's own CRC.
KmmBytes KeyloadFrame(const KmmBytes& kmm, uint32_t rsi) {
  const auto length = static_cast<uint16_t>(kmm.size() + 6);
  KmmBytes f = LoadCat({{0xC2, uint8_t(length >> 8), uint8_t(length), 0x00, uint8_t(rsi >> 16), uint8_t(rsi >> 8),
                         uint8_t(rsi)},
                        kmm});
  const uint16_t crc = kfd_Crc16(f.data() + 3, static_cast<uint32_t>(f.size() - 3));
  f.push_back(uint8_t(crc));
  f.push_back(uint8_t(crc >> 8));
  return f;
}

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
  static std::string Exchange(const std::string& s, uint64_t ms = 200) {
    for (size_t at = 0; at < s.size(); at += 100) {
      board_SerialFeed(kConsoleController, reinterpret_cast<const uint8_t*>(s.data() + at),
                       std::min<size_t>(100, s.size() - at));
      tk::RunFor(20);
    }
    tk::RunFor(ms);
    uint8_t out[1200];
    const size_t n = board_SerialTake(kConsoleController, out, sizeof out);
    return std::string(reinterpret_cast<char*>(out), n);
  }
};

TEST_F(KfdKeyloadingTest, KeyFillDeviceLoadsAnEncipheredKey) {
  EXPECT_EQ(io_PortGetOwner(0), KFD_PORT_OWNER);
  // Keyloading mode's start leaves the CP task in its start-up state, where
  // the DSP's answers to the crypto machines are not taken: the block machine
  // that deciphers keys serves in the alternate state, set here.
  EXPECT_EQ(cp_CpStateGet(), CP_STATE_STARTUP);
  RunOnTask(TASK_CP, [] { (void)cp_CpStateSet(CP_STATE_ALTERNATE); });
  EXPECT_EQ(Exchange("", 1'000), ":");
  EXPECT_EQ(Exchange("H"), "h");
  EXPECT_EQ(Exchange("SKC0"), "kD0\r");
  // The key-encryption key in the clear (keyset 0xFF, format bit 7), then the
  // DES key enciphered under it (DES-OFB, zero IV).
  const KmmBytes kek_load = ToRadio(30, LoadCat({{0x00, 0x80, 0x00, 0x00}, {1}, {0x00, 0xFF, 0x81, 8, 1},
                                                 {0x80, 0xF0, 0x01, 0x0A, 0x01}, kDesKek}));
  const std::string kek_answer = Exchange("K" + HexOf(KeyloadFrame(kek_load, 1)));
  EXPECT_EQ(kek_answer.substr(0, 1), "k");
  EXPECT_NE(kek_answer.find("1E01810A0100"), std::string::npos) << kek_answer;
  const KmmBytes key_load = ToRadio(30, LoadCat({{0x00, 0x81, 0x0A, 0x01}, {1}, {0x00, 0x01, 0x81, 8, 1},
                                                 {0x00, 0x00, 0x07, 0x00, 0x42}, DesEnciphered(kDesKey, kDesKek)}));
  const KmmBytes answer = {0x1D, 0x00, 0x0D, 0x00, 0x98, 0x96, 0x7F, 0x74, 0xCB, 0xB1,
                           0x1E, 0x01, 0x81, 0x00, 0x42, 0x00};
  EXPECT_EQ(Exchange("K" + HexOf(KeyloadFrame(key_load, 1))), "k" + HexOf(KeyloadFrame(answer, 0x98967F)) + "\r");
  EXPECT_EQ(Exchange("K92"), "k90x");
  EXPECT_EQ(std::count(Heard().begin(), Heard().end(), PATH_MSG_POWER_EVENT), 0);
  // Saved when the item ended: the key's record in variable 4.
  KmmBytes v4(nv_RecordSize(KMM_NV_RECORDS_A));
  ASSERT_TRUE(nv_Read(KMM_NV_RECORDS_A, v4.data(), static_cast<uint16_t>(v4.size())));
  bool found = false;
  for (size_t at = 0; at + KEYREF_RECORD_SIZE <= v4.size(); at += KEYREF_RECORD_SIZE) {
    if (v4[at] == 0x00 && v4[at + 1] == 0x07 && v4[at + 2] == 0x00 && v4[at + 3] == 0x42) {
      found = std::equal(kDesKey.begin(), kDesKey.end(), v4.begin() + static_cast<long>(at) + 40);
    }
  }
  EXPECT_TRUE(found) << "storage 7, key 0x42 with its material";
  // Silence after traffic: the power-down request.
  tk::RunFor(5'200);
  EXPECT_EQ(std::count(Heard().begin(), Heard().end(), PATH_MSG_POWER_EVENT), 1);
}

}  // namespace
