// The board control line's Bluetooth lines: the remote-device commands
// (good and bad forms, in one table run in order, since the remotes they add
// are kept) and the Bluetooth command message with a PIN as the PERS task
// receives it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/node_id.h"
#include "sim/board_commands.h"
#include "sim/bt_remotes.h"
#include "tests/mmi/mmi_fixture.h"

namespace {

std::string Board(const std::string& line) { return sim_BoardCommand(line.data(), line.size()); }

class BtRemoteCommandsTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    sim_BtRemotesReset();
    TapBoth();
  }
  void TearDown() override {
    UntapBoth();
    BootedTest::TearDown();
  }
};

}  // namespace

TEST_F(BtRemoteCommandsTest, RemoteLines) {
  const std::string a = "bt remote add 001BDC0F6003 name X profiles ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"bt remote add 001BDC0F6001 name Headset profiles hsp,spp pin 1234", "ok"},
      {"bt remote add 001BDC0F6002 name \"Serial One\" profiles spp never-pair", "ok"},
      {"  bt remote add 001bdc0f6001 name Again profiles hfp\r", "ok"},  // the same remote, replaced
      {"bt remote add 000000000000 name X profiles spp", "bad bt remote address"},
      {"bt remote add 001BDC0F600 name X profiles spp", "bad bt remote address"},
      {"bt remote add 001BDC0F60011 name X profiles spp", "bad bt remote address"},
      {"bt remote add 001BDC0F600G name X profiles spp", "bad bt remote address"},
      {"bt remote add \"001BDC0F6003\" name X profiles spp", "bad bt remote address"},
      {"bt remote add 001BDC0F6003 profiles spp", "bad bt remote name"},
      {"bt remote add 001BDC0F6003 name " + std::string(33, 'n') + " profiles spp", "bad bt remote name"},
      {"bt remote add 001BDC0F6003 name \"\" profiles spp", "bad bt remote name"},
      {"bt remote add 001BDC0F6003 name \"X profiles spp", "bad bt remote line"},
      {"bt remote add 001BDC0F6003 name \"X\"Y profiles spp", "bad bt remote line"},
      {"bt remote add 001BDC0F6003 name X", "bad bt remote profiles"},
      {a + "a2dp", "bad bt remote profiles"},
      {a + "spp,", "bad bt remote profiles"},
      {a + ",spp", "bad bt remote profiles"},
      {a + "spp pin " + std::string(17, '7'), "bad bt remote pin"},
      {a + "spp pin", "bad bt remote word"},
      {a + "hsp serial-tcp", "bad bt remote serial-tcp without spp"},
      {a + "spp serial-tcp", "bad bt remote serial-tcp"},  // no TCP side in the tests
      {a + "spp loud", "bad bt remote word"},
      {"bt remote range 001BDC0F6001 out", "ok"},
      {"bt remote range 001BDC0F6001 in", "ok"},
      {"bt remote range 001BDC0F6001 far", "bad bt remote command"},
      {"bt remote range 001BDC0F6009 in", "bad bt remote unknown"},
      {"bt remote drop 001BDC0F6001", "ok"},
      {"bt remote drop 001BDC0F6001 now", "bad bt remote command"},
      {"bt remote refuse 001BDC0F6001 pair on", "ok"},
      {"bt remote refuse 001BDC0F6001 pair off", "ok"},
      {"bt remote refuse 001BDC0F6001 search on", "ok"},
      {"bt remote refuse 001BDC0F6001 dance on", "bad bt remote command"},
      {"bt remote refuse 001BDC0F6001 audio maybe", "bad bt remote command"},
      {"bt remote close 001BDC0F6001 audio", "ok"},
      {"bt remote close 001BDC0F6001 serial", "ok"},
      {"bt remote close 001BDC0F6001 video", "bad bt remote command"},
      {"bt remote send 001BDC0F6002 68656C6C6F", "ok"},
      {"bt remote send 001BDC0F6002 \"AT+CKPD=200\"", "ok"},
      {"bt remote send 001BDC0F6002 " + std::string(256, 'A'), "ok"},  // 128 bytes
      {"bt remote send 001BDC0F6002 " + std::string(258, 'A'), "bad bt remote data"},
      {"bt remote send 001BDC0F6002 686", "bad bt remote data"},
      {"bt remote send 001BDC0F6002 zz", "bad bt remote data"},
      {"bt remote send 001BDC0F6002 \"\"", "bad bt remote data"},
      {"bt remote send 001BDC0F6002 \"tab\there\"", "bad bt remote data"},
      {"bt remote send 001BDC0F6002", "bad bt remote command"},
      {"bt remote", "bad bt remote command"},
      {"bt remote add", "bad bt remote command"},
      {"bt remote hop 001BDC0F6002", "bad bt remote command"},
      {"bt remotes", "bad bt command"},
      {"bt remote remove 001BDC0F6002", "ok"},
      {"bt remote remove 001BDC0F6002", "bad bt remote unknown"},
      {"bt remote send 001BDC0F6002 00", "bad bt remote unknown"},
  };
  for (const auto& [line, answer] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Board(line), answer);
  }
  // The table holds SIM_BT_REMOTES: 001BDC0F6001 and seven more.
  for (uint32_t i = 1; i < SIM_BT_REMOTES; i++) {
    EXPECT_EQ(Board("bt remote add 00000000010" + std::to_string(i) + " name R profiles spp"), "ok");
  }
  EXPECT_EQ(Board("bt remote add 001BDC0F6009 name R profiles spp"), "bad bt remote table full");
  EXPECT_EQ(Board("bt remote add 001BDC0F6001 name Kept profiles spp"), "ok");  // a replacement still fits
  for (uint32_t i = 1; i < SIM_BT_REMOTES; i++) {
    EXPECT_EQ(Board("bt remote remove 00000000010" + std::to_string(i)), "ok");
  }
  EXPECT_EQ(Board("bt remote remove 001BDC0F6001"), "ok");
}

// `bt 18 0 pin 1234`: the 36-byte 0x1D23 with the PIN length at 17 and the
// text NUL-filled at 18..33; a PIN of 16 characters or with a control byte
// is refused before anything is sent.
TEST_F(BtRemoteCommandsTest, CommandWithPin) {
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"bt 18 0 pin " + std::string(16, '9'), "bad bt pin"},
      {"bt 18 0 code 1234", "bad command"},
      {"bt 18 x pin 1234", "bad bt argument"},
  };
  for (const auto& [line, answer] : bad) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Board(line), answer);
  }
  ASSERT_EQ(Board("bt 18 0 pin 1234"), "ok");
  tk::RunFor(20);
  const uint8_t node = sys_LocalNodeId();
  const std::vector<uint8_t> want = {node, 0,   node, 0,   0, 0, 0, 18, 0, 4, '1', '2', '3', '4',
                                     0,    0,   0,    0,   0, 0, 0, 0,  0, 0, 0,   0,   0,   0};
  std::vector<std::vector<uint8_t>> got;
  for (const Heard& h : HeardList()) {
    if (h.task == TASK_PERS && h.id == 0x1D23) got.push_back(h.body);
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], want);
}
