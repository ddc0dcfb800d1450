// Incoming file transfers on a booted, registered radio, driven by the test
// server over the UDP bearer fake on the virtual clock: blocks with holes,
// hole lists, restarts, checks, refusals and time-outs.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/task.h"
#include "cp/core/boot_identity.h"
#include "otap/incoming_transfers.h"
#include "otap/otap_entity.h"
#include "otap/otap_files.h"
#include "otap/otap_pdu.h"
#include "otap/registration.h"
#include "otap/udp_bearer.h"
#include "storage/flash_fs.h"
#include "tests/otap/fs_write_kit.h"
#include "tests/otap/otap_log_kit.h"
#include "tests/otap/otap_radio_kit.h"
#include "tests/otap/otap_server_kit.h"
#include "tests/otap/update_steps_kit.h"
#include "tools/otap_file/otap_file.h"

namespace {

using InBytes = std::vector<uint8_t>;
using InHoles = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t kInSufi = 0x100;

// A manifest-typed file of exactly size bytes (so any SUFI is taken).
InBytes InFile(uint32_t sufi, uint32_t size, uint8_t seed = 1) {
  InBytes payload(size - OTAP_HEADER_FIXED);
  for (size_t i = 0; i < payload.size(); i++) payload[i] = static_cast<uint8_t>(i * 7 + seed);
  return kr_otap_file::Wrap(sufi, 2, {}, payload);
}

InBytes InReadFile(const char* path) { return otap_test::ReadVolumeFile(path).value_or(InBytes{}); }

bool InContains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l == text) return true;
  return false;
}

class IncomingTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    otap_test::BootOtapRadio();
    StartRegistered();
  }
  void StartRegistered() {
    server_.Install();
    server_.answer_register = true;
    otap_test::StartLog(0);
    otap_EntityStartPost();
    const OtapBearerRecord b = otap_test::Bearer(otap_test::kBearer, 1, 115200);
    otap_BearerUpPost(b.id, &b.info);
    ASSERT_EQ(tk::RunUntil([] { return otap_IsRegistered() != 0; }, 11'000), KERN_RUN_CONDITION);
    tk::RunFor(100);
    server_.heard.clear();
  }
  // A board reset keeping the flash, then the same start.
  void Restart() {
    tk::MachineReset();
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    RunOnTask(TASK_PERS, [] { cp_NodeTableInit(); });
    otap_SetOperationPermission(1);
    tk::RunFor(100);
    StartRegistered();
  }
  tk::OtapOfferPlan OfferOf(uint16_t block_size, uint32_t blocks, uint32_t sufi = kInSufi, uint8_t exponent = 0) const {
    return {otap_test::kEntity, sufi, true, block_size, blocks, exponent};
  }
  void Offer(const tk::OtapOfferPlan& o, bool r, uint8_t ns) {
    server_.Deliver(tk::OtapOffer(o, r, ns));
    tk::RunFor(50);
  }
  // The offer handed straight to the engine with the accept flag.
  static void OfferDirect(const tk::OtapOfferPlan& o, uint8_t accept, bool r = false, uint8_t ns = 1) {
    const InBytes bytes = tk::OtapOffer(o, r, ns);
    RunOnTask(TASK_FS_CLIENT, [&bytes, accept] {
      PduBuffer* p = otap_PduBufferFromBytes(bytes.data(), static_cast<uint16_t>(bytes.size()));
      const OtapEndpoint from = {otap_test::kServer, otap_test::kPortA};
      otap_TransferStep(&from, p, accept);
      otap_PduBufferFree(p);
    });
  }
  std::vector<InHoles> HoleLists() const {
    std::vector<InHoles> lists;
    for (const tk::OtapHeard& h : server_.HeardOf(0x11)) lists.push_back(tk::OtapHolesOf(h.bytes));
    return lists;
  }
  bool Exists(uint32_t sufi, void (*path_of)(uint32_t, char*, uint32_t)) const {
    char path[OTAP_PATH_SIZE];
    path_of(sufi, path, sizeof path);
    return fs_Exists(path);
  }
  tk::OtapServer server_;
};

TEST_F(IncomingTest, DroppedBlocksAreAskedForUntilTheFileIsDone) {
  const InBytes file = InFile(kInSufi, 299 * 64 + 32);  // 300 blocks, the last 32 bytes
  const tk::OtapOfferPlan o = OfferOf(64, 300);
  Offer(o, false, 1);
  tk::OtapDrop every_tenth;
  every_tenth.every = 10;
  server_.SendBlocks(file, kInSufi, 64, every_tenth);
  Offer(o, true, 2);
  ASSERT_EQ(server_.HeardOf(0x11).size(), 1u);
  InHoles expected;
  for (uint32_t k = 0; k < 300; k += 10) expected.emplace_back(k, k);
  EXPECT_EQ(HoleLists()[0], expected);
  const InBytes first = server_.HeardOf(0x11)[0].bytes;
  EXPECT_EQ(InBytes(first.begin(), first.begin() + 15),
            (InBytes{0x11, 0, 0, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0, 0x0A}));
  // The same Ns again asks for nothing.
  Offer(o, true, 2);
  EXPECT_EQ(server_.HeardOf(0x11).size(), 1u);

  for (uint32_t k = 0; k < 300; k += 10) {
    server_.Deliver(tk::OtapFileBlock(file, kInSufi, 64, k));
    tk::RunFor(10);
  }
  Offer(o, true, 3);
  ASSERT_EQ(tk::RunUntil([this] { return !server_.HeardOf(0x12).empty(); }, 5'000), KERN_RUN_CONDITION);
  tk::RunFor(2'000);
  const auto dones = server_.HeardOf(0x12);
  ASSERT_EQ(dones.size(), 1u);
  EXPECT_EQ(dones[0].bytes, (InBytes{0x12, 0, 0, 0x01, 0x00, 0x12, 0x34, 0x56}));
  EXPECT_EQ(InReadFile("ru/t/00000100.dat"), file);
  EXPECT_FALSE(Exists(kInSufi, otap_PartialFilePath));
  EXPECT_FALSE(Exists(kInSufi, otap_TransferMapPath));
  EXPECT_FALSE(otap_IncomingExists(kInSufi));
  const auto lines = otap_test::LogTexts();
  EXPECT_TRUE(InContains(lines, "Receiving 00000100"));
  EXPECT_TRUE(InContains(lines, "Received 00000100"));
}

TEST_F(IncomingTest, RestartResumesFromTheMapFile) {
  const InBytes file = InFile(kInSufi, 100 * 48);
  const tk::OtapOfferPlan o = OfferOf(48, 100);
  Offer(o, false, 1);
  server_.SendBlocks(file, kInSufi, 48, {}, 0, 60);
  Offer(o, true, 2);  // the status step saves the map
  tk::RunFor(200);
  EXPECT_EQ(InReadFile("ru/t/00000100.map").size(), 18u + 8u + 16u);
  Restart();
  Offer(o, true, 1);
  ASSERT_EQ(HoleLists().size(), 1u);
  EXPECT_EQ(HoleLists()[0], (InHoles{{60, 99}}));
  server_.SendBlocks(file, kInSufi, 48, {}, 60);
  Offer(o, true, 2);
  ASSERT_EQ(tk::RunUntil([this] { return !server_.HeardOf(0x12).empty(); }, 5'000), KERN_RUN_CONDITION);
  EXPECT_EQ(InReadFile("ru/t/00000100.dat"), file);
}

TEST_F(IncomingTest, CompletePartialFileLeftByARestartIsFinalisedAtTheNextOffer) {
  // What a restart between the last map write and the check leaves.
  const InBytes file = InFile(kInSufi, 20 * 32);
  otap_test::WriteFile("ru/t/00000100.prt", file);
  otap_test::WriteFile("ru/t/00000100.map", {0, 0, 1, 0, 0, 0, 0, 20, 0, 32, 0, 0x12, 0x34, 0x56, 0, 0, 0, 0,
                                             0, 0, 0, 20, 0, 0, 0, 0, 0x00, 0x0F, 0xFF, 0xFF});
  Offer(OfferOf(32, 20), false, 1);
  ASSERT_EQ(tk::RunUntil([this] { return !server_.HeardOf(0x12).empty(); }, 5'000), KERN_RUN_CONDITION);
  EXPECT_TRUE(InContains(otap_test::LogTexts(),
                         "Found partial file at 100% for PUTFILE (sufi=256) - moving to finalise"));
  EXPECT_EQ(InReadFile("ru/t/00000100.dat"), file);
  // A map for another block size starts afresh: nothing is there.
  server_.heard.clear();
  otap_test::WriteFile("ru/t/00000101.prt", InFile(0x101, 20 * 32));
  otap_test::WriteFile("ru/t/00000101.map", {0, 0, 1, 1, 0, 0, 0, 20, 0, 32, 0, 0x12, 0x34, 0x56, 0, 0, 0, 0,
                                             0, 0, 0, 20, 0, 0, 0, 0, 0x00, 0x0F, 0xFF, 0xFF});
  Offer(OfferOf(64, 10, 0x101), true, 1);
  ASSERT_EQ(HoleLists().size(), 1u);
  EXPECT_EQ(HoleLists()[0], (InHoles{{0, 9}}));
}

TEST_F(IncomingTest, WrongPayloadCrcDeletesThePartialFileAndAborts) {
  InBytes file = InFile(kInSufi, 10 * 64);
  file[300] ^= 0x5A;
  const tk::OtapOfferPlan o = OfferOf(64, 10);
  Offer(o, false, 1);
  server_.SendBlocks(file, kInSufi, 64);
  Offer(o, true, 2);
  ASSERT_EQ(tk::RunUntil([this] { return !server_.HeardOf(0x13).empty(); }, 5'000), KERN_RUN_CONDITION);
  EXPECT_EQ(server_.HeardOf(0x13)[0].bytes, (InBytes{0x13, 0, 0, 0x01, 0x00, 0x12, 0x34, 0x56, 4}));
  tk::RunFor(200);
  EXPECT_FALSE(Exists(kInSufi, otap_PartialFilePath));
  EXPECT_FALSE(Exists(kInSufi, otap_TransferMapPath));
  EXPECT_FALSE(Exists(kInSufi, otap_ReceivedFilePath));
  const auto lines = otap_test::LogTexts();
  bool crc_line = false;
  for (const std::string& l : lines) crc_line = crc_line || l.rfind("Abort: Crc didn't match, expected: ", 0) == 0;
  EXPECT_TRUE(crc_line);
  EXPECT_TRUE(InContains(lines, "Failed to receive 00000100"));
}

TEST_F(IncomingTest, RefusedOffersGetOneAbortWithinTheirWindow) {
  otap_test::WriteFile("ru/t/00000200.dat", InBytes(20, 1));
  otap_test::WriteFile("ru/c/00000201.dat", InBytes(20, 1));
  struct Case {
    const char* name;
    tk::OtapOfferPlan offer;
    uint8_t accept;
    uint8_t reason;
  };
  const uint32_t e = otap_test::kEntity;
  const Case cases[] = {
      {"not wanted", {e, 0x300, false, 64, 4, 2}, 0, 5},
      {"received already", {e, 0x200, false, 64, 4, 2}, 1, 3},
      {"committed already", {e, 0x201, false, 64, 4, 1}, 1, 3},
      {"too small", {e, 0x301, false, 17, 1, 2}, 1, 4},
      {"no window", {e, 0x302, false, 17, 1, 0}, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.heard.clear();
    const uint64_t t0 = kern_Now() / KERN_COUNTS_PER_MS;
    OfferDirect(c.offer, c.accept);
    OfferDirect(c.offer, c.accept, true, 2);  // a repeat changes nothing
    tk::RunFor(8'000);
    const auto aborts = server_.HeardOf(0x13);
    ASSERT_EQ(aborts.size(), 1u);
    const uint32_t s = c.offer.sufi;
    EXPECT_EQ(aborts[0].bytes, (InBytes{0x13, static_cast<uint8_t>(s >> 24), static_cast<uint8_t>(s >> 16),
                                        static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s), 0x12, 0x34, 0x56,
                                        c.reason}));
    const uint32_t window = (1u << c.offer.exponent) - 1;
    const uint64_t latest = window == 0 ? 500 : window * 1000;
    EXPECT_GE(aborts[0].ms, t0 + 1);
    EXPECT_LE(aborts[0].ms, t0 + latest + 50);  // the transmit queue's pacing
    EXPECT_FALSE(otap_IncomingExists(s));
  }
  EXPECT_TRUE(InContains(otap_test::LogTexts(), "Sending an abort because 17 < 18"));
}

TEST_F(IncomingTest, ChangedOffersTimeOutsAndTheEleventhTransferAbort) {
  // Ten transfers run; the eleventh offer is refused with 2.
  for (uint32_t s = 1; s <= 10; s++) OfferDirect(OfferOf(64, 4, s, 1), 1);
  OfferDirect(OfferOf(64, 4, 11, 1), 1);
  tk::RunFor(1'500);
  auto aborts = server_.HeardOf(0x13);
  ASSERT_EQ(aborts.size(), 1u);
  EXPECT_EQ(aborts[0].bytes[4], 11);
  EXPECT_EQ(aborts[0].bytes[8], 2);
  // A changed block size aborts the transfer with 2.
  server_.heard.clear();
  OfferDirect(OfferOf(32, 4, 1, 0), 1);
  tk::RunFor(1'100);  // within the transfer's window of 1 s
  aborts = server_.HeardOf(0x13);
  ASSERT_EQ(aborts.size(), 1u);
  EXPECT_EQ(aborts[0].bytes[4], 1);
  EXPECT_EQ(aborts[0].bytes[8], 2);
  EXPECT_FALSE(otap_IncomingExists(1));
  // Nothing more arrives: every other transfer aborts with 0 after time A.
  server_.heard.clear();
  tk::RunFor(otap_UdpBearerProfileTimeAMs() + 2'000);
  aborts = server_.HeardOf(0x13);
  ASSERT_EQ(aborts.size(), 9u);
  for (const tk::OtapHeard& h : aborts) EXPECT_EQ(h.bytes[8], 0);
  for (uint32_t s = 2; s <= 10; s++) EXPECT_FALSE(otap_IncomingExists(s));
}

TEST_F(IncomingTest, ShortBlocksAndBlockNumbersPastSixteenBits) {
  // Only the last block may be short.
  const InBytes file = InFile(kInSufi, 2 * 64 + 40);
  const tk::OtapOfferPlan o = OfferOf(64, 3);
  Offer(o, false, 1);
  server_.Deliver(tk::OtapDataPdu(1, kInSufi, file.data() + 64, 50));
  server_.Deliver(tk::OtapFileBlock(file, kInSufi, 64, 0));
  server_.Deliver(tk::OtapFileBlock(file, kInSufi, 64, 2));
  tk::RunFor(50);
  Offer(o, true, 2);
  ASSERT_EQ(HoleLists().size(), 1u);
  EXPECT_EQ(HoleLists()[0], (InHoles{{1, 1}}));

  // 65,537 blocks of one byte: block 65,536 is its own block, at its offset.
  server_.heard.clear();
  const tk::OtapOfferPlan big = OfferOf(1, 65537, 0x500);
  Offer(big, false, 1);
  const uint8_t byte = 0xA5;
  server_.Deliver(tk::OtapDataPdu(65536, 0x500, &byte, 1));
  tk::RunFor(20);
  server_.Deliver(tk::OtapDataPdu(0, 0x500, &byte, 1));
  tk::RunFor(20);
  Offer(big, true, 2);
  tk::RunFor(500);
  ASSERT_EQ(HoleLists().size(), 1u);
  EXPECT_EQ(HoleLists()[0], (InHoles{{1, 65535}}));
  const InBytes prt = InReadFile("ru/t/00000500.prt");
  ASSERT_EQ(prt.size(), 65537u);
  EXPECT_EQ(prt[65536], 0xA5);
  EXPECT_EQ(prt[0], 0xA5);
}

TEST_F(IncomingTest, ServerAbortEndsTheTransferAndEndAllClearsEverything) {
  const tk::OtapOfferPlan o = OfferOf(64, 4, kInSufi, 3);
  Offer(o, false, 1);
  ASSERT_TRUE(otap_IncomingExists(kInSufi));
  server_.Deliver(tk::OtapAbortPdu(kInSufi, 0, 0));
  tk::RunFor(50);
  EXPECT_FALSE(otap_IncomingExists(kInSufi));
  EXPECT_TRUE(InContains(otap_test::LogTexts(), "Failed to receive 00000100"));
  Offer(o, false, 2);
  OfferDirect(OfferOf(64, 4, 0x300, 3), 0);  // into the refusal slot
  RunOnTask(TASK_FS_CLIENT, [] { otap_IncomingEndAll(); });
  EXPECT_FALSE(otap_IncomingExists(kInSufi));
  server_.heard.clear();
  tk::RunFor(8'000);
  EXPECT_TRUE(server_.HeardOf(0x13).empty()) << "the refusal slot was cleared";
}

}  // namespace
