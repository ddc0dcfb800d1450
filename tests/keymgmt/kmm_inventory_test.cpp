// The inventory command on a booted radio: every list type and the paging
// edges, byte for byte, on one fixture of keys and SUIDs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keymgmt/kmm_inventory.h"
#include "keymgmt/kmm_message12.h"
#include "keymgmt/kmm_rsi.h"
#include "keymgmt/kmm_status.h"
#include "tests/keymgmt/kmm_handler_fixture.h"

namespace {

class KmmInventoryTest : public KmmHandlerTest {
 protected:
  // Default keysets (0x01 active, 0x02 inactive, 0xFF active, 0xFE
  // inactive); keys in 0x01 of algorithms 0x81, 0x84, 0x85 and a
  // key-encryption key in 0xFF; five SUIDs, entry 2 current.
  void Fixture() {
    ASSERT_NE(kmm_KeysTestStore(0x01, 0x81, 10, 0x0101, KmmBytes(8, 0x11)), 0u);
    ASSERT_NE(kmm_KeysTestStore(0x01, 0x84, 11, 0x0102, KmmBytes(32, 0x22)), 0u);
    ASSERT_NE(kmm_KeysTestStore(0x01, 0x85, 12, 0x0103, KmmBytes(16, 0x33)), 0u);
    ASSERT_NE(kmm_KeysTestStore(0x01, 0x81, 13, 0x0104, KmmBytes(8, 0x44)), 0u);
    ASSERT_NE(kmm_KeysTestStore(0xFF, 0x84, 14, 0x0F01, KmmBytes(32, 0x55), KEY_TYPE_KEK), 0u);
    kmm_SuidTableInit();  // the codeplug's trunked network: entry 0
    ASSERT_EQ(kmm_SuidCount(), 1u);
    for (uint32_t unit : {2u, 3u, 4u, 5u}) kmm_SuidFindOrAdd(0xABCDE, 0x123, unit);
    kmm_SuidFindOrAdd(0xABCDE, 0x123, 3);
    ASSERT_EQ(kmm_SuidCount(), 5u);
  }
};

KmmBytes Cat(std::initializer_list<KmmBytes> parts) {
  KmmBytes b;
  for (const KmmBytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

KmmBytes Suid(uint8_t unit) { return {0xAB, 0xCD, 0xE1, 0x23, 0x00, 0x00, unit}; }

TEST_F(KmmInventoryTest, ListTable) {
  Fixture();
  struct Row {
    const char* name;
    KmmBytes command;
    KmmBytes response;  // behind the header
    uint8_t status;
    uint32_t transport;
  };
  const std::vector<Row> rows = {
      {"active keyset ids", {2}, {2, 0, 2, 0x01, 0xFF}, 0, KMM_TRANSPORT_DATA},
      {"inactive keyset ids", {3}, {3, 0, 2, 0x02, 0xFE}, 0, KMM_TRANSPORT_DATA},
      {"active key ids: 0x81 groups, then 0x84; no 0x85",
       {4},
       {4, 0, 3, 0x01, 0x81, 2, 0x01, 0x01, 0x01, 0x04, 0x01, 0x84, 1, 0x01, 0x02, 0xFF, 0x84, 1, 0x0F, 0x01},
       0,
       KMM_TRANSPORT_DATA},
      {"inactive key ids", {5}, {5, 0, 0}, 0, KMM_TRANSPORT_DATA},
      {"RSIs, no group RSI, no number (no MAC on the serial IP link)", {11}, {11, 0, 1, 0x74, 0xCB, 0xB1}, 0,
       KMM_TRANSPORT_LOCAL},
      {"RSIs on the key-fill link: 2-byte numbers", {11}, {11, 0, 1, 0x74, 0xCB, 0xB1, 0, 0}, 0,
       KMM_TRANSPORT_KEYFILL},
      {"current SUID", {0xF7}, Cat({{0xF7, 0x01}, Suid(3), {0}}), 0, KMM_TRANSPORT_DATA},
      {"SUIDs from 0, 2 wanted", {0xF8, 0, 0, 0, 0, 2}, Cat({{0xF8, 0, 0, 2, 2}, Suid(1), {0}, Suid(2), {0}}), 0,
       KMM_TRANSPORT_DATA},
      {"SUIDs from 3, 10 wanted", {0xF8, 0, 0, 3, 0, 10}, Cat({{0xF8, 0, 0, 0, 2}, Suid(4), {0}, Suid(5), {0}}), 0,
       KMM_TRANSPORT_DATA},
      {"SUIDs from 2, none wanted", {0xF8, 0, 0, 2, 0, 0}, {0xF8, 0, 0, 2, 0}, 0, KMM_TRANSPORT_DATA},
      {"SUIDs from 5: wanted not read", {0xF8, 0, 0, 5}, {0xF8, 0, 0, 0, 0}, 0, KMM_TRANSPORT_DATA},
      {"keyset info", {0xF9}, {0xF9, 0, 4, 0x00, 0x01, 0x81, 0x00, 0x02, 0x81, 0x80, 0xFF, 0x81, 0x80, 0xFE, 0x81}, 0,
       KMM_TRANSPORT_DATA},
      {"active keys from 1, 3 wanted",
       {0xFD, 0, 0, 1, 0, 3},
       {0xFD, 0, 0, 4, 0, 3, 0x01, 0, 11, 0x84, 0x01, 0x02, 0x01, 0, 12, 0x85, 0x01, 0x03, 0x01, 0, 13, 0x81, 0x01,
        0x04},
       0,
       KMM_TRANSPORT_DATA},
      {"active keys, last page", {0xFD, 0, 0, 4, 0, 9}, {0xFD, 0, 0, 0, 0, 1, 0xFF, 0, 14, 0x84, 0x0F, 0x01}, 0,
       KMM_TRANSPORT_DATA},
      {"active keys from beyond the list", {0xFD, 0, 0, 9, 0, 9}, {0xFD, 0, 0, 0, 0, 0}, 0, KMM_TRANSPORT_DATA},
      {"window never stored", {0xFE}, {0xFE, 0x06, 0x90}, 0, KMM_TRANSPORT_DATA},
      {"facility RSI never stored", {0xFF}, {0xFF, 0x98, 0x96, 0x7F}, 0, KMM_TRANSPORT_DATA},
      {"type 0x10", {0x10}, {0x10}, 1, KMM_TRANSPORT_DATA},
      {"type 0xFC", {0xFC}, {0xFC}, 1, KMM_TRANSPORT_DATA},
      {"no type byte: type 0", {}, {0}, 1, KMM_TRANSPORT_DATA},
  };
  for (const Row& row : rows) {
    kmm_TransportTestSet(row.transport, 0);
    const KmmRun r = Run(kmm_command_decode, row.command, 14);
    EXPECT_TRUE(r.result.done) << row.name;
    EXPECT_EQ(r.result.status, row.status) << row.name;
    EXPECT_EQ(r.result.status2, 0) << row.name;
    EXPECT_EQ(r.body, row.response) << row.name;
  }
}

TEST_F(KmmInventoryTest, GroupRsiAndNoCurrentSuid) {
  Fixture();
  ASSERT_TRUE(kmm_RsiSet(2, 10000001));  // 98 96 81
  ASSERT_TRUE(kmm_MnSet(10000001, 0, 0x0102));
  // The fixture's first key is DES-OFB: responses carry its 4-byte MAC and 2-byte numbers.
  EXPECT_EQ(Run(kmm_command_decode, {11}, 14).body,
            KmmBytes({11, 0, 2, 0x74, 0xCB, 0xB1, 0, 0, 0x98, 0x96, 0x81, 0x01, 0x02}));
  kmm_SuidFindOrAdd(0, 0x123, 9);  // no SUID: none current
  EXPECT_EQ(Run(kmm_command_decode, {0xF7}, 14).body, Cat({{0xF7, 0}, KmmBytes(7, 0), {15}}))
      << "the spare entry's zero SUID";
  EXPECT_EQ(Run(kmm_command_decode, {0xF8, 0, 0, 2, 0, 1}, 14).body, Cat({{0xF8, 0, 0, 3, 1}, Suid(3), {0}}));
}

// 120 keys, 100 wanted: only whole entries that leave the MAC trailer room.
TEST_F(KmmInventoryTest, ActiveKeysPageFitsTheStream) {
  for (uint16_t i = 0; i < 120; ++i) ASSERT_NE(kmm_KeysTestStore(0x01, 0x84, 100 + i, i, KmmBytes(32, 7)), 0u);
  // The MAC type follows the key found: none on the serial IP link, DES-OFB
  // from temporary 5001 (found first), else the table's AES-256 keys.
  for (const auto& [mac, fit] : std::vector<std::pair<uint8_t, uint16_t>>{{0x00, 82}, {0x0C, 81}, {0x08, 80}}) {
    kmm_FrameTestReset();
    kmm_KeyRefClear(KMM_REF_TEMP_FIRST);
    kmm_TransportTestSet(mac == 0 ? KMM_TRANSPORT_LOCAL : KMM_TRANSPORT_DATA, 0);
    if (mac == 0x0C) {
      ASSERT_NE(kmm_KeysTestStore(0x01, 0x81, KMM_STORAGE_TEMP_FIRST, 1, KmmBytes(8, 9)), 0u);
    }
    const KmmRun r = Run(kmm_command_decode, {0xFD, 0, 0, 0, 0, 100}, 14);
    ASSERT_EQ(r.body.size(), 6u + 6u * fit) << int(mac);
    EXPECT_EQ(KmmBytes(r.body.begin(), r.body.begin() + 6), KmmBytes({0xFD, 0, 0, uint8_t(fit), 0, uint8_t(fit)}));
    const uint16_t trailer = mac == 0x0C ? 7 : mac == 0x08 ? 13 : 0;
    EXPECT_LE(r.header + r.body.size() + trailer, 512u) << int(mac);
    // The last entry is whole: key id fit - 1.
    EXPECT_EQ(r.body[r.body.size() - 1], fit - 1);
    EXPECT_FALSE(tk::Logged(KMM_LOG_INVENTORY_FIELD));
  }
  kmm_TransportTestSet(KMM_TRANSPORT_LOCAL, 0);
  const KmmRun last = Run(kmm_command_decode, {0xFD, 0, 0, 82, 0, 100}, 14);
  EXPECT_EQ(KmmBytes(last.body.begin(), last.body.begin() + 6), KmmBytes({0xFD, 0, 0, 0, 0, 38}));
  EXPECT_EQ(last.body.size(), 6u + 6u * 38);
}

TEST_F(KmmInventoryTest, NoResponseStreamIsLoggedAndCompleted) {
  const KmmRun r = Run(kmm_command_decode, {2}, 0);
  EXPECT_TRUE(r.result.done);
  EXPECT_EQ(r.result.status, 0);
  EXPECT_TRUE(tk::Logged(KMM_LOG_INVENTORY_FIELD));
}

}  // namespace
