// Key loads through the real engine on a programmed radio with the DSP
// model's block machine: messages 30 and 32 received on a local link, the
// exact acknowledgement (message 29) the transport is handed, and the keys
// then held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keymgmt/kmm_key_load.h"
#include "keymgmt/kmm_status.h"
#include "tests/keymgmt/kmm_key_load_fixture.h"

namespace {

using namespace kmm_load;

KmmBytes Item(uint16_t storage, uint16_t key_id, const KmmBytes& key, uint8_t format = 0) {
  return LoadCat({{format, static_cast<uint8_t>(storage >> 8), static_cast<uint8_t>(storage),
               static_cast<uint8_t>(key_id >> 8), static_cast<uint8_t>(key_id)},
              key});
}
// A keyset header; skipped: the further bytes and the name its format announces.
KmmBytes Keyset(uint8_t keyset, uint8_t algorithm, uint8_t length, uint8_t count, uint8_t format = 0,
                const KmmBytes& skipped = {}) {
  return LoadCat({{format, keyset, algorithm}, skipped, {length, count}});
}
const KmmBytes kClear = {0x00, 0x80, 0x00, 0x00};

TEST_F(KmmKeyLoadMessagesTest, KeysetLoadListsEveryKeyAndTheFirstFailure) {
  KmmBytes des2 = kDesKey;
  des2[0] = 0x15;
  // Two keysets of two keys; the third key's storage id lies outside its keyset.
  Receive(ToRadio(30, LoadCat({kClear, {2}, Keyset(0x01, 0x81, 8, 2), Item(0x0001, 0x0011, kDesKey),
                           Item(0x0002, 0x0012, des2), Keyset(0x02, 0x81, 8, 2, 0x62, {1, 2, 3, 4, 5, 6, 7, 8, 'K', 'S'}),
                           Item(0x1003, 0x0013, kDesKey), Item(0x0004, 0x0014, kDesKey)})));
  EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(29, {0x1E, 0x04, 0x81, 0x00, 0x11, 0x00, 0x81, 0x00, 0x12,
                                                              0x00, 0x81, 0x00, 0x13, 0x02, 0x81, 0x00, 0x14, 0x00})});
  EXPECT_FALSE(kmm_IsBusy());
  EXPECT_EQ(Material(Stored(0x0001, 0x01)), kDesKey);
  EXPECT_EQ(Material(Stored(0x0002, 0x01)), des2);
  EXPECT_EQ(Stored(0x1003, 0x02), nullptr);
  EXPECT_EQ(Material(Stored(0x0004, 0x02)), kDesKey);
  // The handler ends with the first failure as its second status.
  const KmmRun run = Run(kmm_HandleKeysetLoad, LoadCat({kClear, {1}, Keyset(0x01, 0x81, 8, 2), Item(0, 0x21, kDesKey),
                                                    Item(0x0007, 0x22, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x10})}),
                         29, 100);
  EXPECT_TRUE(run.result.done);
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.status2, 2);
  EXPECT_EQ(run.body, (KmmBytes{0x1E, 0x02, 0x81, 0x00, 0x21, 0x02, 0x81, 0x00, 0x22, 0x01}));
}

TEST_F(KmmKeyLoadMessagesTest, EmptyKeysetsAndWrappedKeys) {
  // No keyset: an empty acknowledgement.
  Receive(ToRadio(30, LoadCat({kClear, {0}})));
  EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(29, {0x1E, 0x00})});
  // A keyset without keys adds no item; the next keyset follows.
  Receive(ToRadio(30, LoadCat({kClear, {2}, Keyset(0x01, 0x81, 8, 0), Keyset(0x01, 0x81, 8, 1),
                           Item(0x0005, 0x0042, kDesKey)})));
  EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(29, {0x1E, 0x01, 0x81, 0x00, 0x42, 0x00})});
  // An AES-256 key wrapped under an AES-256 key-encryption key (RFC 3394 4.6).
  ASSERT_NE(StoreKek(0x84, 0x0B01, kAesKek256), 0u);
  Receive(ToRadio(30, LoadCat({{0x00, 0x84, 0x0B, 0x01}, {1}, Keyset(0x01, 0x84, 40, 1),
                           Item(0x0006, 0x0043, kAesWrap256)})));
  EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(29, {0x1E, 0x01, 0x84, 0x00, 0x43, 0x00})});
  EXPECT_EQ(Material(Stored(0x0006, 0x01)), kAesKey256);
}

TEST_F(KmmKeyLoadMessagesTest, SingleKeyBecomesTheTemporaryKey) {
  // Stored under 5001 for the item; answered with its status.
  Receive(ToRadio(32, LoadCat({kClear, {8, 0x81}, Item(0x0001, 0x0042, kDesKey)})));
  const KeyRefRecord* temp = kmm_KeyRefRecord(KMM_REF_TEMP_FIRST);
  EXPECT_EQ(temp->storageId(), KMM_STORAGE_SINGLE_KEY);
  EXPECT_EQ(Material(temp), kDesKey);
  EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(29, {0x20, 0x01, 0x81, 0x00, 0x42, 0x00})});
  OnPers([] { kmm_KeyRefClear(KMM_REF_TEMP_FIRST); });
  // A key-encryption key the radio does not hold: that status, nothing stored.
  Receive(ToRadio(32, LoadCat({{0x00, 0x84, 0x0B, 0x09}, {32, 0x84}, Item(0x0001, 0x0042, kAesKey256)})));
  EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(29, {0x20, 0x01, 0x84, 0x00, 0x42, 0x06})});
  EXPECT_EQ(kmm_KeyRefRecord(KMM_REF_TEMP_FIRST)->storageId(), 0);
}

}  // namespace

namespace {

TEST_F(KmmKeyLoadMessagesTest, ModifyKeyListsEveryKeyInOrder) {
  // The extended format byte of the decryption instruction on the key-fill link.
  const KmmBytes instruction = {0x00, 0x00, 0x80, 0x00, 0x00};
  Receive(ToRadio(19, LoadCat({instruction, {0x01, 0x81, 8, 3}, Item(0x0001, 0x0001, kDesKey),
                               Item(0x1002, 0x0002, kDesKey), Item(0x0003, 0x0003, kDesKey)})));
  EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(29, {0x13, 0x03, 0x81, 0x00, 0x01, 0x00, 0x81, 0x00, 0x02,
                                                              0x02, 0x81, 0x00, 0x03, 0x00})});
  EXPECT_EQ(Material(Stored(0x0001, 0x01)), kDesKey);
  EXPECT_EQ(Material(Stored(0x0003, 0x01)), kDesKey);
  // No keys: an acknowledgement without items.
  Receive(ToRadio(19, LoadCat({instruction, {0x01, 0x81, 8, 0}})));
  EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(29, {0x13, 0x00})});
  // The handler's second status is the first failure.
  const KmmRun run = Run(kmm_HandleModifyKey, LoadCat({instruction, {0x01, 0x81, 8, 2}, Item(0x0005, 5, kDesKey),
                                                       Item(0, 6, kDesKey)}),
                         29, 100);
  EXPECT_TRUE(run.result.done);
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.status2, 2);
}

}  // namespace
