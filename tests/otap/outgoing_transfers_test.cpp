// Outgoing file transfers on a booted, registered radio: the test server
// fetches a received file with GET_FILE_COMMAND and answers as a receiver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crc.h"
#include "core/task.h"
#include "otap/otap_entity.h"
#include "otap/outgoing_transfers.h"
#include "otap/registration.h"
#include "otap/udp_bearer.h"
#include "tests/otap/fs_write_kit.h"
#include "tests/otap/otap_log_kit.h"
#include "tests/otap/otap_radio_kit.h"
#include "tests/otap/otap_server_kit.h"
#include "tools/otap_file/otap_file.h"

namespace {

using OutBytes = std::vector<uint8_t>;

constexpr uint32_t kOutSufi = 0x77;
constexpr uint16_t kBlock = 1472 - 7;  // a 1500-byte bearer's largest data

OutBytes OutGetFile(uint32_t sufi) { return tk::OtapGetFile(otap_test::kEntity, sufi); }

bool OutLogged(const std::string& text) {
  for (const std::string& l : otap_test::LogTexts())
    if (l == text) return true;
  return false;
}

class OutgoingTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    otap_test::BootOtapRadio();
    server_.Install();
    server_.answer_register = true;
    otap_test::StartLog(0);
    otap_EntityStartPost();
    const OtapBearerRecord b = otap_test::Bearer(otap_test::kBearer, 1, 115200);
    otap_BearerUpPost(b.id, &b.info);
    ASSERT_EQ(tk::RunUntil([] { return otap_IsRegistered() != 0; }, 11'000), KERN_RUN_CONDITION);
    tk::RunFor(100);
    // A 20-block received file: 19 whole blocks and 100 bytes.
    OutBytes payload(19 * kBlock + 100 - 18);
    for (size_t i = 0; i < payload.size(); i++) payload[i] = static_cast<uint8_t>(i * 5 + 1);
    file_ = kr_otap_file::Wrap(kOutSufi, 1, {}, payload);
    otap_test::WriteFile("ru/t/00000077.dat", file_);
    server_.heard.clear();
  }
  std::vector<uint32_t> DataBlocks() const {
    std::vector<uint32_t> blocks;
    for (const tk::OtapHeard& h : server_.HeardOf(0x00, 0xF0))
      blocks.push_back(static_cast<uint32_t>(h.bytes[0] & 0xF) << 16 | h.bytes[1] << 8 | h.bytes[2]);
    return blocks;
  }
  tk::OtapServer server_;
  OutBytes file_;
};

TEST_F(OutgoingTest, FileIsAnnouncedSentResentAndFinished) {
  server_.Deliver(OutGetFile(kOutSufi));
  ASSERT_EQ(tk::RunUntil([this] { return DataBlocks().size() == 20; }, 10'000), KERN_RUN_CONDITION);
  const auto puts = server_.HeardOf(0x85);
  ASSERT_GE(puts.size(), 1u);
  // PUT_FILE: CRC-16 trailer, time exponent 4 (the budget: 104 ms of air
  // time x 300 / (profile count 3 x 1000) = 10 s), R; T 0; SUFI; 1465-byte
  // blocks, 20 of them.
  EXPECT_EQ(otap_UdpBearerProfileCount(), 3u);
  OutBytes want = {0x85, 0x29, puts[0].bytes[2], 0, 0, 0, 0, 0, 0, 0x77, 0x5B, 0x90, 0x00, 0x14};
  const uint16_t crc = sys_Crc16(want.data(), static_cast<uint32_t>(want.size()));
  want.push_back(static_cast<uint8_t>(crc >> 8));
  want.push_back(static_cast<uint8_t>(crc));
  EXPECT_EQ(puts[0].bytes, want);
  EXPECT_EQ(puts[0].port, otap_test::kPortB) << "to the server's secondary endpoint";
  // Every block in order, paced by the queue (a full datagram takes 104 ms).
  std::vector<uint32_t> in_order(20);
  for (uint32_t k = 0; k < 20; k++) in_order[k] = k;
  EXPECT_EQ(DataBlocks(), in_order);
  const auto data = server_.HeardOf(0x00, 0xF0);
  for (size_t i = 1; i + 1 < data.size(); i++) EXPECT_GE(data[i].ms - data[i - 1].ms, 100u) << i;
  EXPECT_EQ(OutBytes(data[19].bytes.begin() + 7, data[19].bytes.end()),
            OutBytes(file_.begin() + 19 * kBlock, file_.end()));
  // The server misses 3..5.
  server_.heard.clear();
  server_.Deliver(tk::OtapHoleListPdu(kOutSufi, {{3, 5}}));
  ASSERT_EQ(tk::RunUntil([this] { return DataBlocks().size() == 3; }, 5'000), KERN_RUN_CONDITION);
  EXPECT_EQ(DataBlocks(), (std::vector<uint32_t>{3, 4, 5}));
  server_.Deliver(tk::OtapDonePdu(kOutSufi, 0));
  tk::RunFor(500);
  EXPECT_FALSE(otap_OutgoingExists(kOutSufi));
  EXPECT_TRUE(OutLogged("Sending 00000077"));
  EXPECT_TRUE(OutLogged("Sent 00000077"));
}

TEST_F(OutgoingTest, SilentServerGetsElevenAbortsAfterTheTimeOut) {
  server_.Deliver(OutGetFile(kOutSufi));
  const uint64_t t0 = kern_Now() / KERN_COUNTS_PER_MS;
  ASSERT_EQ(tk::RunUntil([this] { return server_.HeardOf(0x13).size() == 11; }, 120'000), KERN_RUN_CONDITION);
  tk::RunFor(1'000);
  const auto aborts = server_.HeardOf(0x13);
  ASSERT_EQ(aborts.size(), 11u);
  EXPECT_EQ(aborts[0].bytes, (OutBytes{0x13, 0, 0, 0, 0x77, 0x12, 0x34, 0x56, 0}));
  const uint64_t timeout = 10'000 + otap_UdpBearerProfileTimeAMs() + 2'000;
  EXPECT_GE(aborts[0].ms, t0 + timeout);
  EXPECT_LE(aborts[0].ms, t0 + timeout + 300);
  for (size_t i = 1; i < aborts.size(); i++) EXPECT_NEAR(static_cast<double>(aborts[i].ms - aborts[i - 1].ms), 100, 30) << i;
  EXPECT_FALSE(otap_OutgoingExists(kOutSufi));
  EXPECT_TRUE(OutLogged("Failed to send 00000077"));
}

TEST_F(OutgoingTest, RequestsThatCannotBeServedAreAborted) {
  // A missing file: abort 255 at once, no transfer.
  server_.Deliver(OutGetFile(0x78));
  tk::RunFor(200);
  auto aborts = server_.HeardOf(0x13);
  ASSERT_EQ(aborts.size(), 1u);
  EXPECT_EQ(aborts[0].bytes, (OutBytes{0x13, 0, 0, 0, 0x78, 0x12, 0x34, 0x56, 255}));
  EXPECT_FALSE(otap_OutgoingExists(0x78));
  // Another SUFI while one runs: abort 2; the same SUFI announces again.
  otap_test::WriteFile("ru/t/00000079.dat", OutBytes(40, 1));
  server_.heard.clear();
  server_.Deliver(OutGetFile(kOutSufi));
  tk::RunFor(50);
  server_.Deliver(OutGetFile(0x79));
  tk::RunFor(50);
  aborts = server_.HeardOf(0x13);
  ASSERT_EQ(aborts.size(), 1u);
  EXPECT_EQ(aborts[0].bytes[8], 2);
  const size_t puts = server_.HeardOf(0x85).size();
  server_.Deliver(OutGetFile(kOutSufi));
  tk::RunFor(50);
  EXPECT_EQ(server_.HeardOf(0x85).size(), puts + 1);
  // A file without a valid header: aborts with 4.
  server_.Deliver(tk::OtapAbortPdu(kOutSufi, 0, 1));
  tk::RunFor(300);
  ASSERT_FALSE(otap_OutgoingExists(kOutSufi));
  server_.heard.clear();
  server_.Deliver(OutGetFile(0x79));
  tk::RunFor(200);
  aborts = server_.HeardOf(0x13);
  ASSERT_GE(aborts.size(), 1u);
  EXPECT_EQ(aborts[0].bytes[8], 4);
}

TEST_F(OutgoingTest, BudgetInSixtyFourBitsWithoutDivisionByZero) {
  RunOnTask(TASK_FS_CLIENT, [] {
  EXPECT_EQ(otap_OutgoingBudgetOf(0, 104, 1), 31u);
  EXPECT_EQ(otap_OutgoingBudgetOf(0, 1, 1), 1u) << "at least 1";
  const uint64_t m = 0xFFFFF;
  EXPECT_EQ(otap_OutgoingBudgetOf(m, 0xFFFF, 1), (m + 1) * 0xFFFF * 300 / 1000);
  EXPECT_EQ(otap_OutgoingBudgetOf(m, 0xFFFF, 0), otap_OutgoingBudgetOf(m, 0xFFFF, 1));
  });
}

}  // namespace
