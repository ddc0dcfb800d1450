// The key item store: one item after a decryption instruction, through the
// CP task's block machine when a key-encryption key is named; one row per
// status, the key finally held (or not), and the bytes each item consumes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keymgmt/kmm_delete_key.h"
#include "keymgmt/kmm_key_items.h"
#include "keymgmt/kmm_status.h"
#include "keymgmt/kmm_transports.h"
#include "tests/keymgmt/kmm_key_load_fixture.h"

namespace {

using namespace kmm_load;
using KmmKeyItemsTest = KmmKeyLoadTest;

KmmKeyItemRequest g_request;
std::vector<KmmKeyItemResult> g_results;
uint16_t g_unread;

void Collect(const KmmKeyItemResult* r) {
  g_results.push_back(*r);
  g_unread = sys_StreamAvailable(kmm_InputStream());
}

// The decryption instruction, then one item.
void ItemHandler() {
  uint32_t kek = 0;
  kmm_ReadDecryptionInstruction(kmm_InputStream(), false, &kek);
  g_request.kek = kek;
  g_request.done = Collect;
  kmm_KeyItemStart(&g_request);
}

KmmBytes Clear() { return {0x00, 0x80, 0x00, 0x00}; }
KmmBytes Kek(uint8_t algorithm, uint16_t key_id) {
  return {0x00, algorithm, static_cast<uint8_t>(key_id >> 8), static_cast<uint8_t>(key_id)};
}
KmmBytes KeyItem(uint8_t format, uint16_t storage, uint16_t key_id, const KmmBytes& key) {
  return LoadCat({{format, static_cast<uint8_t>(storage >> 8), static_cast<uint8_t>(storage),
               static_cast<uint8_t>(key_id >> 8), static_cast<uint8_t>(key_id)},
              key});
}

struct KeyItemRow {
  const char* name;
  uint32_t transport;
  uint8_t algorithm;  // of the keys
  uint8_t keyset;
  KmmBytes body;
  uint8_t status;
  KmmBytes held;  // the material then held at storage 0x0001 of keyset 0x01 (empty: none)
};

TEST_F(KmmKeyItemsTest, StatusTable) {
  KmmBytes parity = kDesKey;
  parity[3] ^= 0x01;
  KmmBytes spoiled = kAesWrap256;
  spoiled[0] ^= 0x01;
  const KmmBytes des_wrapped = DesEnciphered(kDesKey, kDesKek);
  const uint8_t kLocal = KMM_TRANSPORT_KEYFILL;
  const std::vector<KeyItemRow> rows = {
      {"clear DES key, key-fill link", kLocal, 0x81, 0x01, LoadCat({Clear(), KeyItem(0, 1, 0x42, kDesKey)}), 0, kDesKey},
      {"clear DES key, local endpoint", KMM_TRANSPORT_LOCAL, 0x81, 0x01, LoadCat({Clear(), KeyItem(0, 1, 0x42, kDesKey)}), 0,
       kDesKey},
      {"clear key over the data service", KMM_TRANSPORT_DATA, 0x81, 0x01, LoadCat({Clear(), KeyItem(0, 1, 0x42, kDesKey)}),
       1, {}},
      {"clear key over the air endpoint", KMM_TRANSPORT_UDP, 0x81, 0x01, LoadCat({Clear(), KeyItem(0, 1, 0x42, kDesKey)}), 1,
       {}},
      {"DES parity error", kLocal, 0x81, 0x01, LoadCat({Clear(), KeyItem(0, 1, 0x42, parity)}), 1, {}},
      {"DES key under a DES key-encryption key", KMM_TRANSPORT_DATA, 0x81, 0x01,
       LoadCat({Kek(0x81, 0x0A01), KeyItem(0, 1, 0x42, des_wrapped)}), 0, kDesKey},
      {"AES-256 wrapped under AES-256 (40 bytes)", KMM_TRANSPORT_DATA, 0x84, 0x01,
       LoadCat({Kek(0x84, 0x0B01), KeyItem(0, 1, 0x42, kAesWrap256)}), 0, kAesKey256},
      {"AES-128 wrapped under AES-128", KMM_TRANSPORT_DATA, 0x85, 0x01,
       LoadCat({Kek(0x85, 0x0C01), KeyItem(0, 1, 0x42, kAesWrap128)}), 0, kAesKey128},
      {"a spoiled wrap fails its integrity", KMM_TRANSPORT_DATA, 0x84, 0x01,
       LoadCat({Kek(0x84, 0x0B01), KeyItem(0, 1, 0x42, spoiled)}), 4, {}},
      {"41 bytes under an AES key-encryption key", KMM_TRANSPORT_DATA, 0x84, 0x01,
       LoadCat({Kek(0x84, 0x0B01), KeyItem(0, 1, 0x42, LoadCat({kAesWrap256, {0x00}}))}), 1, {}},
      {"40 clear bytes", kLocal, 0x84, 0x01, LoadCat({Clear(), KeyItem(0, 1, 0x42, kAesWrap256)}), 1, {}},
      {"33 clear bytes", kLocal, 0x84, 0x01, LoadCat({Clear(), KeyItem(0, 1, 0x42, Series(1, 33))}), 1, {}},
      {"key-encryption key not held", KMM_TRANSPORT_DATA, 0x84, 0x01,
       LoadCat({Kek(0x84, 0x0B09), KeyItem(0, 1, 0x42, kAesKey256)}), 6, {}},
      {"algorithm 0x83 not available", kLocal, 0x83, 0x01, LoadCat({Clear(), KeyItem(0, 1, 0x42, kDesKey)}), 9, {}},
      {"keyset 0", kLocal, 0x81, 0x00, LoadCat({Clear(), KeyItem(0, 1, 0x42, kDesKey)}), 2, {}},
      {"storage 0", kLocal, 0x81, 0x01, LoadCat({Clear(), KeyItem(0, 0, 0x42, kDesKey)}), 2, {}},
      {"storage outside its keyset", kLocal, 0x81, 0x01, LoadCat({Clear(), KeyItem(0, 0x1001, 0x42, kDesKey)}), 2, {}},
      {"keyset unknown to the radio", kLocal, 0x81, 0x03, LoadCat({Clear(), KeyItem(0, 1, 0x42, kDesKey)}), 2, {}},
      {"erase of a key not stored", kLocal, 0x81, 0x01, LoadCat({Clear(), KeyItem(0x20, 1, 0x42, KmmBytes(8, 0))}), 2, {}},
      {"a key-encryption key in a traffic group", kLocal, 0x81, 0x01, LoadCat({Clear(), KeyItem(0x80, 1, 0x42, kDesKey)}), 1,
       {}},
  };
  for (const KeyItemRow& row : rows) {
    SCOPED_TRACE(row.name);
    kmm_KeysTestEmptyRecords();
    // A traffic key of the group makes the group a traffic key group.
    ASSERT_NE(kmm_KeysTestStore(0x01, 0x81, 0x0002, 0x0007, kDesKey), 0u);
    ASSERT_NE(StoreKek(0x81, 0x0A01, kDesKek), 0u);
    ASSERT_NE(StoreKek(0x84, 0x0B01, kAesKek256), 0u);
    ASSERT_NE(StoreKek(0x85, 0x0C01, kAesKek128), 0u);
    kmm_TransportTestSet(row.transport, 0);
    g_results.clear();
    g_request = {0, row.algorithm, row.keyset, static_cast<uint8_t>(row.body.size() - 9), 0, nullptr};
    Run(ItemHandler, row.body, 0, kSettleMs);
    ASSERT_EQ(g_results.size(), 1u);
    EXPECT_EQ(g_results[0].status, row.status);
    EXPECT_EQ(g_results[0].keyId, 0x42);
    EXPECT_EQ(g_unread, 0) << "the item is consumed whatever its status";
    EXPECT_EQ(Material(Stored(1, 0x01)), row.held);
  }
}

TEST_F(KmmKeyItemsTest, ErasesNamesAndTheTableFull) {
  kmm_TransportTestSet(KMM_TRANSPORT_KEYFILL, 0);
  // Four further bytes and a name: consumed, the name stored.
  g_results.clear();
  g_request = {0, 0x81, 0x01, 8, 0, nullptr};
  Run(ItemHandler, LoadCat({Clear(), KeyItem(0x42, 1, 0x42, kDesKey), {9, 9, 9, 9}, {'A', 'B'}}), 0, kSettleMs);
  ASSERT_EQ(g_results.size(), 1u);
  EXPECT_EQ(g_results[0].status, 0);
  EXPECT_EQ(g_unread, 0);
  const KeyRefRecord* r = Stored(1, 0x01);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->name()), r->nameLength()), "AB");
  EXPECT_EQ(r->keyId(), 0x42);
  EXPECT_EQ(r->keyType(), KEY_TYPE_TRAFFIC);
  // The erase order removes it.
  g_results.clear();
  Run(ItemHandler, LoadCat({Clear(), KeyItem(0x20, 1, 0x42, KmmBytes(8, 0))}), 0, kSettleMs);
  ASSERT_EQ(g_results.size(), 1u);
  EXPECT_EQ(g_results[0].status, 0);
  EXPECT_EQ(Stored(1, 0x01), nullptr);
  // A full table refuses a new record with 5; an existing storage id is
  // replaced in place.
  for (uint16_t i = 0; i < KMM_KEY_REFS; ++i) ASSERT_NE(kmm_KeysTestStore(0x01, 0x81, 0x0100 + i, i, kDesKey), 0u);
  g_results.clear();
  Run(ItemHandler, LoadCat({Clear(), KeyItem(0, 1, 0x42, kDesKey)}), 0, kSettleMs);
  ASSERT_EQ(g_results.size(), 1u);
  EXPECT_EQ(g_results[0].status, 5);
  g_results.clear();
  Run(ItemHandler, LoadCat({Clear(), KeyItem(0, 0x0100, 0x77, kDesKey)}), 0, kSettleMs);
  ASSERT_EQ(g_results.size(), 1u);
  EXPECT_EQ(g_results[0].status, 0);
  ASSERT_NE(Stored(0x0100, 0x01), nullptr);
  EXPECT_EQ(Stored(0x0100, 0x01)->keyId(), 0x77);
}

TEST_F(KmmKeyItemsTest, SingleKeyIsTheTemporaryTrafficKey) {
  kmm_TransportTestSet(KMM_TRANSPORT_KEYFILL, 0);
  struct Case {
    uint8_t format;
    uint8_t status;
  };
  for (const Case c : {Case{0x80, 1}, Case{0x20, 1}, Case{0x00, 0}}) {
    SCOPED_TRACE(int(c.format));
    kmm_KeysTestEmptyRecords();
    g_results.clear();
    g_request = {0, 0x81, 0, 8, 1, nullptr};
    Run(ItemHandler, LoadCat({Clear(), KeyItem(c.format, 0x0123, 0x42, kDesKey)}), 0, kSettleMs);
    ASSERT_EQ(g_results.size(), 1u);
    EXPECT_EQ(g_results[0].status, c.status);
    const KeyRefRecord* temp = kmm_KeyRefRecord(KMM_REF_TEMP_FIRST);
    ASSERT_NE(temp, nullptr);
    if (c.status == 0) {
      EXPECT_EQ(temp->storageId(), KMM_STORAGE_SINGLE_KEY);
      EXPECT_EQ(temp->keysetId(), 1);
      EXPECT_EQ(temp->keyId(), 0x42);
      EXPECT_EQ(temp->keyType(), KEY_TYPE_TRAFFIC);
      EXPECT_EQ(Material(temp), kDesKey);
    } else {
      EXPECT_EQ(temp->storageId(), 0);
    }
  }
}

}  // namespace
