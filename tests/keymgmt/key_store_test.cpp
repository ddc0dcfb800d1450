// The key store on a booted radio: the finders on one fixture, the writer,
// the validator, the keysets, the stored images byte for byte, their load
// and save across restarts and power cuts, and the unit key table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "keymgmt/kmm_auth_keys.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_keys_test.h"
#include "platform/board/boot_loader.h"
#include "platform/board/nor_flash.h"
#include "platform/testkit/testkit.h"
#include "storage/block_manager.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/storage/lbm_restart.h"
#include "trunking/group_crypto_state.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Fill(size_t n, uint8_t first) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + 3 * i);
  return b;
}

Bytes Var(uint16_t index, bool* stored = nullptr) {
  Bytes b(nv_RecordSize(index));
  const bool s = nv_Read(index, b.data(), static_cast<uint16_t>(b.size()));
  if (stored != nullptr) *stored = s;
  return b;
}

Bytes Image(uint32_t ref) {
  const KeyRefRecord* r = kmm_KeyRefRecord(ref);
  return r == nullptr ? Bytes{} : Bytes(r->image, r->image + KEYREF_RECORD_SIZE);
}

Bytes EmptyImage() {
  Bytes b(KEYREF_RECORD_SIZE, 0);
  b[6] = 0x80;
  return b;
}

// Every key material a test stored: no log record may carry four bytes of it.
std::vector<Bytes> g_keys;

class KeyStoreTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_keys.clear();
    Settle();
  }
  void TearDown() override {
    for (const Bytes& key : g_keys) {
      for (const HalLogRecord& r : tk::Logs()) {
        for (uint32_t word : {r.aux1, r.aux2}) {
          for (size_t i = 0; i + 4 <= key.size(); ++i) {
            EXPECT_NE(word, sys_GetBe32(key.data() + i)) << "log line " << r.line << " carries key bytes";
          }
        }
      }
    }
    BootedTest::TearDown();
  }
  static void Settle() {
    ASSERT_EQ(tk::RunUntil([] { return fs_LbmTestBusy() == 0; }, 600'000), KERN_RUN_CONDITION);
    tk::RunFor(50);
    ASSERT_EQ(tk::RunUntil([] { return fs_LbmTestBusy() == 0; }, 600'000), KERN_RUN_CONDITION);
  }
  static uint32_t Store(uint8_t keyset, uint8_t alg, uint16_t storage, uint16_t key_id, const Bytes& material,
                        uint32_t type = KEY_TYPE_TRAFFIC) {
    g_keys.push_back(material);
    return kmm_KeysTestStore(keyset, alg, storage, key_id, material, type);
  }
  // A power loss: the RAM state forgotten, the store and the key tables
  // loaded again from the flash as it is.
  static void Restart() {
    LbmRestartOnFlash();
    if (::testing::Test::HasFatalFailure()) return;
    nv_Load();
    kmm_KeysTestPowerUp();
    RunOnTask(TASK_PERS, [] { kmm_KeyTableLoad(); });
    Settle();
  }
};

// One fixture: temporaries 5001 and 5003, table records in keysets 0x01
// (active), 0x02 (inactive) and 0xFF (active, key-encryption keys), and the
// codeplug key record; each row a finder call and its answer.
TEST_F(KeyStoreTest, FindersOnOneFixture) {
  const uint32_t t5001 = Store(0x02, 0x84, 5001, 0x0500, Fill(32, 1));
  const uint32_t t5003 = Store(0x01, 0x84, 5003, 0x0503, Fill(32, 2));
  const uint32_t a = Store(0x01, 0x84, 10, 0x0101, Fill(32, 3));     // index 0
  const uint32_t b = Store(0x02, 0x85, 11, 0x0102, Fill(16, 4));     // index 1
  const uint32_t kek = Store(0xFF, 0x84, 12, 0x0F01, Fill(32, 5), KEY_TYPE_KEK);
  const uint32_t c = Store(0x01, 0x81, 13, 0x0103, Bytes(8, 0x01));  // index 3
  const uint32_t cp = Store(0x01, 0xAA, 40, 0x0777, Fill(5, 6), KEYREF_TYPE_CODEPLUG);
  ASSERT_EQ(std::vector<uint32_t>({t5001, t5003, a, b, kek, c, cp}),
            std::vector<uint32_t>({201, 203, 1, 2, 3, 4, KMM_REF_CODEPLUG}));
  struct Row {
    const char* name;
    bool by_storage;
    uint16_t storage_or_key;
    uint8_t keyset_or_alg;
    uint32_t type, state;
    uint32_t want;
  };
  const Row rows[] = {
      {"any storage, traffic, table: 5001 first", true, 5000, 0, 5, 3, t5001},
      {"any storage, key-encryption", true, 5000, 0, 2, 3, kek},
      {"any storage, active keysets", true, 5000, 0, 1, 1, a},
      {"storage 11 in its inactive keyset", true, 11, 0, 1, 2, b},
      {"storage 11 asked active", true, 11, 0, 1, 1, 0},
      {"storage 11 in keyset 0x01", true, 11, 0x01, 1, 3, 0},
      {"storage 0 refused", true, 0, 0, 1, 3, 0},
      {"type 0 refused", true, 10, 0, 0, 3, 0},
      {"state 0 refused", true, 10, 0, 1, 0, 0},
      {"5003 never found", true, 5003, 0, 7, 3, 0},
      {"5002 never found", true, 5002, 0, 7, 3, 0},
      {"codeplug record, type 1", true, 40, 0, 1, 1, cp},
      {"codeplug record, type 4", true, 40, 0, 4, 3, cp},
      {"codeplug record, type 7", true, 40, 0, 7, 3, cp},
      {"codeplug record excluded by type 5", true, 40, 0, 5, 3, 0},
      {"codeplug record excluded by type 6", true, 40, 0, 6, 3, 0},
      {"type 6: any type, table", true, 12, 0, 6, 3, kek},
      {"type 9 compared as itself", true, 12, 0, 9, 3, 0},
      {"algorithm and key", false, 0x0101, 0x84, 1, 3, a},
      {"algorithm and key, 5001 first", false, 0x0500, 0x84, 1, 3, t5001},
      {"algorithm and key, inactive asked active", false, 0x0102, 0x85, 1, 1, 0},
      {"algorithm 128", false, 0, 0x80, 7, 3, 0},
      {"algorithm and key of the codeplug record", false, 0x0777, 0xAA, 4, 2, cp},
      {"the codeplug record under type 5", false, 0x0777, 0xAA, 5, 3, 0},
      {"a key-encryption key asked as traffic", false, 0x0F01, 0x84, 1, 3, 0},
      {"a key-encryption key, type 2", false, 0x0F01, 0x84, 2, 1, kek},
      {"type 0 refused", false, 0x0101, 0x84, 0, 3, 0},
      {"state 0 refused", false, 0x0101, 0x84, 1, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    uint32_t ref = 77;
    const bool found = r.by_storage
                           ? kmm_KeyRefFindByStorage(&ref, r.storage_or_key, r.keyset_or_alg, r.type, r.state)
                           : kmm_KeyRefFindByAlgKey(&ref, r.keyset_or_alg, r.storage_or_key, r.type, r.state);
    EXPECT_EQ(found, r.want != 0);
    EXPECT_EQ(ref, r.want);
  }
  // The codeplug record is the last resort: a table traffic key of the same
  // storage id wins.
  const uint32_t d = Store(0x01, 0x84, 40, 0x0888, Fill(32, 7));
  uint32_t ref = 0;
  EXPECT_TRUE(kmm_KeyRefFindByStorage(&ref, 40, 0, 1, 3));
  EXPECT_EQ(ref, d);
  EXPECT_EQ(kmm_KeyRefStorageByAlgKey(0x85, 0x0102, 3), 11);
  EXPECT_EQ(kmm_KeyRefStorageByAlgKey(0x80, 0x0102, 3), 0);
  // Without 5001 the lowest table traffic key answers the any-storage query.
  kmm_KeyRefClear(t5001);
  EXPECT_TRUE(kmm_KeyRefFindByStorage(&ref, 5000, 0, 5, 3));
  EXPECT_EQ(ref, a);
  KeyRefList list{};
  kmm_KeyRefCollect(&list, 3, 0x01, 0xFF);
  EXPECT_EQ(std::vector<uint32_t>(list.refs, list.refs + list.count), std::vector<uint32_t>({a, c, d}));
  kmm_KeyRefCollect(&list, 3, 0, 0x80);
  EXPECT_EQ(list.count, 0);
  // The trunking seams: the key-present flag and the marked reference.
  EXPECT_EQ(kmm_KeyPresentFlag(), 1);
  kmm_KeyRefMark(b);
  EXPECT_EQ(kmm_KeysTestMarked(), b);
  EXPECT_EQ(Image(203), Image(t5003)) << "marking writes no temporary";
  KmmEraseCheck check{};
  kmm_KeyEraseCheck(1, &check);
  EXPECT_EQ(check.ok, 1);
}

// The writer's choice of record, its refusals and what sets the flag.
TEST_F(KeyStoreTest, Writer) {
  const Bytes k = Fill(32, 0x40);
  g_keys.push_back(k);
  uint32_t ref = 0;
  RunOnTask(TASK_PERS, [] { kmm_KeyRefSave(); });
  ASSERT_FALSE(kmm_KeysTestTableChanged());
  // Type 4 twice: the codeplug record, overwritten; the flag untouched.
  EXPECT_EQ(Store(0x01, 0x84, 7, 1, k, 4), KMM_REF_CODEPLUG);
  EXPECT_EQ(Store(0x01, 0x84, 8, 2, Fill(16, 9), 4), KMM_REF_CODEPLUG);
  EXPECT_EQ(kmm_KeyRefRecord(KMM_REF_CODEPLUG)->storageId(), 8);
  EXPECT_EQ(kmm_KeyRefRecord(KMM_REF_CODEPLUG)->keyType(), KEY_TYPE_TRAFFIC);
  EXPECT_EQ(kmm_KeyRefRecord(KMM_REF_CODEPLUG)->material()[20], k[20]) << "bytes past the length are kept";
  EXPECT_FALSE(kmm_KeysTestTableChanged());
  for (uint16_t s = 5001; s <= 5004; ++s) EXPECT_EQ(Store(0x01, 0x84, s, s, k, 3), 201u + (s - 5001));
  EXPECT_EQ(kmm_KeyRefRecord(203)->keyType(), 3) << "a temporary keeps its type";
  EXPECT_FALSE(kmm_KeysTestTableChanged());
  // Refusals: logged, a null reference.
  tk::ClearLogs();
  const char name[] = "ABCDE";
  EXPECT_FALSE(kmm_KeyRefCreate(&ref, 1, 0x84, 9, 1, 1, Fill(33, 1).data(), 33, nullptr, 0));
  EXPECT_FALSE(kmm_KeyRefCreate(&ref, 1, 0x84, 9, 1, 1, nullptr, 0, nullptr, 0));
  EXPECT_FALSE(kmm_KeyRefCreate(&ref, 1, 0x84, 0, 1, 1, k.data(), 32, nullptr, 0));
  EXPECT_FALSE(kmm_KeyRefCreate(&ref, 1, 0x84, 9, 1, 1, k.data(), 32, nullptr, 5));
  EXPECT_FALSE(kmm_KeyRefCreate(&ref, 1, 0x84, 9, 1, 1, k.data(), 32, name, 33));
  EXPECT_EQ(ref, 0u);
  EXPECT_EQ(tk::LogCount(KMM_LOG_STORE_REFUSED), 5u);
  // Material 0 is stored; type 5 is written as 1; a name is copied.
  EXPECT_TRUE(kmm_KeyRefCreate(&ref, 1, 0x84, 9, 1, 5, k.data(), 0, name, 5));
  EXPECT_EQ(ref, 1u);
  EXPECT_EQ(kmm_KeyRefRecord(ref)->keyType(), KEY_TYPE_TRAFFIC);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kmm_KeyRefRecord(ref)->name()), 5), "ABCDE");
  EXPECT_TRUE(kmm_KeysTestTableChanged());
  // A full table: 0, nothing logged, nothing changed.
  for (uint32_t i = 1; i < KMM_KEY_REFS; ++i) ASSERT_EQ(Store(0x01, 0x84, 100, 1, k), i + 1);
  tk::ClearLogs();
  EXPECT_EQ(Store(0x01, 0x84, 100, 1, k), 0u);
  EXPECT_TRUE(tk::Logs().empty());
  // Clearing: the codeplug record never, a temporary without the flag.
  RunOnTask(TASK_PERS, [] { kmm_KeyRefSave(); });
  kmm_KeyRefClear(KMM_REF_CODEPLUG);
  EXPECT_EQ(kmm_KeyRefRecord(KMM_REF_CODEPLUG)->storageId(), 8);
  kmm_KeyRefClear(202);
  EXPECT_EQ(Image(202), EmptyImage());
  EXPECT_FALSE(kmm_KeysTestTableChanged());
  kmm_KeyRefClear(5);
  EXPECT_EQ(Image(5), EmptyImage());
  EXPECT_TRUE(kmm_KeysTestTableChanged());
  // Copies into 5002 and 5004 only.
  kmm_KeyRefCopyToTemp(&ref, 2, 5004);
  EXPECT_EQ(ref, 204u);
  EXPECT_EQ(kmm_KeyRefRecord(204)->storageId(), 5004);
  EXPECT_EQ(kmm_KeyRefRecord(204)->keyId(), 1);
  kmm_KeyRefCopyToTemp(&ref, 2, 5003);
  EXPECT_EQ(ref, 0u);
  EXPECT_TRUE(tk::Logged(KMM_LOG_COPY_STORAGE));
  // Erasing by algorithm mask: 0x85 (bit 1) only.
  EXPECT_EQ(Store(0x01, 0x85, 300, 3, Fill(16, 1)), 5u);
  kmm_KeyRefErase(0x02);
  EXPECT_EQ(Image(5), EmptyImage());
  EXPECT_NE(Image(6), EmptyImage());
}

TEST_F(KeyStoreTest, ValidatorAndParity) {
  const Bytes des(8, 0x01);
  Bytes bad = des;
  bad[5] = 0x03;
  struct Row {
    uint8_t alg;
    Bytes key;
    bool null;
    uint8_t want;
  } rows[] = {{0x81, des, false, 0},          {0x81, bad, false, 2},          {0x81, Bytes(7, 1), false, 3},
              {0x84, Bytes(16), false, 3},    {0x84, Bytes(32), false, 0},    {0x85, Bytes(16), false, 0},
              {0x85, Bytes(32), false, 3},    {0xAA, Bytes(5), false, 0},     {0x83, Bytes(16), false, 4},
              {0x84, {}, true, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.alg) + "/" + std::to_string(r.key.size()));
    EXPECT_EQ(kmm_KeyValidate(r.alg, r.null ? nullptr : r.key.data(), static_cast<uint8_t>(r.key.size())), r.want);
  }
  EXPECT_TRUE(tk::Logged(KMM_LOG_VALIDATE_NULL));
  for (uint32_t v = 0; v < 256; ++v) {
    EXPECT_EQ(kmm_KeyByteOddParity(static_cast<uint8_t>(v)), __builtin_popcount(v) & 1) << v;
  }
}

// The default keyset table: activation within a group, the group lists and
// the key type of a group.
TEST_F(KeyStoreTest, Keysets) {
  RunOnTask(TASK_PERS, [] { kmm_KeyRefSave(); });
  kmm_KeysetActivate(0x02);
  EXPECT_EQ(std::vector<uint32_t>({kmm_KeysetState(0x01), kmm_KeysetState(0x02), kmm_KeysetState(0xFF),
                                   kmm_KeysetState(0xFE), kmm_KeysetState(0x03)}),
            std::vector<uint32_t>({2, 1, 1, 2, 0}));
  EXPECT_TRUE(kmm_KeysTestTableChanged());
  RunOnTask(TASK_PERS, [] { kmm_KeyRefSave(); });
  const Bytes before(kmm_KeysTestKeysetImage(), kmm_KeysTestKeysetImage() + 32);
  tk::ClearLogs();
  kmm_KeysetActivate(0);
  EXPECT_TRUE(tk::Logged(KMM_LOG_KEYSET_ZERO));
  EXPECT_EQ(Bytes(kmm_KeysTestKeysetImage(), kmm_KeysTestKeysetImage() + 32), before);
  EXPECT_FALSE(kmm_KeysTestTableChanged());
  KeysetList list{};
  uint8_t active = 9;
  kmm_KeysetListGroup(&list, &active, 0x00);
  EXPECT_EQ(Bytes(list.ids, list.ids + list.count), Bytes({0x01, 0x02}));
  EXPECT_EQ(active, 1);
  kmm_KeysetCollect(&list, 1, 0xFF, 0xFF);
  EXPECT_EQ(Bytes(list.ids, list.ids + list.count), Bytes({0x02, 0xFF}));
  EXPECT_TRUE(kmm_KeysetSameGroup(0xF1, 0xFE));
  EXPECT_FALSE(kmm_KeysetSameGroup(0, 0x01));
  EXPECT_EQ(kmm_KeysetGroupKeyType(0xF0), KEY_TYPE_KEK) << "without any key-encryption key";
  EXPECT_EQ(kmm_KeysetGroupKeyType(0x00), 0) << "no records";
  Store(0x02, 0x85, 7, 1, Fill(16, 2), 9);
  EXPECT_EQ(kmm_KeysetGroupKeyType(0x00), 9);
  kmm_KeysetCollect(&list, 3, 0x85, 0xFF);
  EXPECT_EQ(Bytes(list.ids, list.ids + list.count), Bytes({0x02}));
}

// Records and variables byte for byte.
TEST_F(KeyStoreTest, GoldenImages) {
  const Bytes material = Fill(32, 0x10);
  g_keys.push_back(material);
  uint32_t ref = 0;
  ASSERT_TRUE(kmm_KeyRefCreate(&ref, 0x01, 0x84, 0x1234, 0x5678, 1, material.data(), 32, "AB", 2));
  Bytes want = {0x12, 0x34, 0x56, 0x78, 0x01, 0x01, 0x84, 'A', 'B'};
  want.resize(39, 0);
  want.push_back(2);
  want.insert(want.end(), material.begin(), material.end());
  want.push_back(32);
  want.push_back(0);
  EXPECT_EQ(Image(ref), want);
  EXPECT_EQ(Image(2), EmptyImage());
  RunOnTask(TASK_PERS, [] { kmm_KeyRefSave(); });
  bool stored = false;
  const Bytes keysets = Var(KMM_NV_KEYSETS, &stored);
  EXPECT_TRUE(stored) << "written by the first save";
  EXPECT_EQ(keysets, Bytes({0x01, 0, 0, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 0, 0, 2, 0xFF, 0, 0, 0, 0, 0, 0, 1,
                            0xFE, 0, 0, 0, 0, 0, 0, 2}));
}

// The first start saves the empty tables and the zero unit table it made
// (the load posts the save); keys at indices 67 and 68 come back byte for
// byte after a restart.
TEST_F(KeyStoreTest, SavedAndLoadedAcrossARestart) {
  EXPECT_FALSE(kmm_KeysTestTableChanged() || kmm_KeysTestUnitKeysChanged()) << "reset at the load and saved";
  bool s4 = false, s5 = false, s3 = false;
  Bytes empty;
  const Bytes one = EmptyImage();
  for (uint32_t i = 0; i < KMM_KEY_REFS_VAR4; ++i) empty.insert(empty.end(), one.begin(), one.end());
  EXPECT_EQ(Var(KMM_NV_RECORDS_A, &s4), empty);
  EXPECT_EQ(Var(KMM_NV_UNIT_KEYS, &s3), Bytes(184, 0));
  (void)Var(KMM_NV_RECORDS_B, &s5);
  EXPECT_TRUE(s4 && s5 && s3);
  for (uint32_t i = 0; i < 67; ++i) ASSERT_NE(Store(0x01, 0x84, 500, 1, {}), 0u);
  EXPECT_EQ(Store(0x01, 0x84, 67, 0x67, Fill(32, 0x67)), 68u);
  EXPECT_EQ(Store(0x02, 0x85, 68, 0x68, Fill(16, 0x68)), 69u);
  for (uint32_t i = 0; i < 67; ++i) kmm_KeyRefClear(i + 1);
  RunOnTask(TASK_PERS, [] { kmm_KeyRefSave(); });
  Settle();
  const Bytes r67 = Image(68), r68 = Image(69);
  const Bytes v4 = Var(KMM_NV_RECORDS_A), v5 = Var(KMM_NV_RECORDS_B);
  EXPECT_EQ(Bytes(v4.end() - KEYREF_RECORD_SIZE, v4.end()), r67);
  EXPECT_EQ(Bytes(v5.begin(), v5.begin() + KEYREF_RECORD_SIZE), r68);
  Restart();
  EXPECT_EQ(Image(68), r67);
  EXPECT_EQ(Image(69), r68);
  EXPECT_EQ(Var(KMM_NV_RECORDS_A), v4);
  EXPECT_EQ(Var(KMM_NV_RECORDS_B), v5);
  uint32_t ref = 0;
  EXPECT_TRUE(kmm_KeyRefFindByAlgKey(&ref, 0x85, 0x68, 1, 2));
  EXPECT_EQ(ref, 69u);
  // A second load in the same boot does nothing.
  kmm_KeyRefClear(69);
  RunOnTask(TASK_PERS, [] { kmm_KeyTableLoad(); });
  EXPECT_EQ(Image(69), EmptyImage());
}

// A cut at every flash operation of a save leaves variables 4 and 5 of the
// same save, old or new.
TEST_F(KeyStoreTest, PowerCutDuringASaveGivesOldOrNewTables) {
  EXPECT_EQ(Store(0x01, 0x84, 1, 1, Fill(32, 1)), 1u);
  for (uint32_t i = 1; i < 68; ++i) ASSERT_NE(Store(0x01, 0x84, 500, 1, {}), 0u);
  EXPECT_EQ(Store(0x01, 0x84, 2, 2, Fill(32, 2)), 69u);
  RunOnTask(TASK_PERS, [] { kmm_KeyRefSave(); });
  Settle();
  const Bytes old4 = Var(KMM_NV_RECORDS_A), old5 = Var(KMM_NV_RECORDS_B);
  NorSnapshot* snap = board_NorSnapshot();
  auto change = [] {
    kmm_KeyRefClear(1);
    kmm_KeyRefClear(69);
    RunOnTask(TASK_PERS, [] { kmm_KeyRefSave(); });
    Settle();
  };
  const uint64_t first = board_NorOpCount();
  change();
  const uint64_t ops = board_NorOpCount() - first;
  const Bytes new4 = Var(KMM_NV_RECORDS_A), new5 = Var(KMM_NV_RECORDS_B);
  ASSERT_NE(old4, new4);
  ASSERT_NE(old5, new5);
  ASSERT_GT(ops, 3u);
  for (uint64_t n = 1; n <= ops + 1; ++n) {
    board_NorRestore(snap);
    Restart();
    if (HasFatalFailure()) break;
    board_NorCutAt(n, (n & 1) != 0, (n & 1) != 0, static_cast<uint32_t>(n));
    change();
    Restart();
    const Bytes a = Var(KMM_NV_RECORDS_A), b = Var(KMM_NV_RECORDS_B);
    const bool old_tables = a == old4 && b == old5;
    const bool new_tables = a == new4 && b == new5;
    ASSERT_TRUE(old_tables || new_tables) << "cut at " << n;
    EXPECT_EQ(Image(1), Bytes(a.begin(), a.begin() + KEYREF_RECORD_SIZE)) << "the load reads what was kept";
  }
  board_NorSnapshotFree(snap);
}

// Whether the NOR flash holds any 8-byte run of key.
bool NorHoldsRunOf(const Bytes& key) {
  static Bytes nor(4u << 20);
  board_NorPeek(0, nor.data(), static_cast<uint32_t>(nor.size()));
  for (size_t i = 0; i + 8 <= key.size(); ++i) {
    if (memmem(nor.data(), nor.size(), key.data() + i, 8) != nullptr) return true;
  }
  return false;
}

// The zeroize's save (every record and the unit keys, with a waiter on its
// durable commit) cut at flash operations spread over it and at each one
// around the waiter's call-back (where 34 is sent): once the waiter has run,
// the flash holds no copy even before a start repairs anything, and no key
// is loaded; before it, old or new
// tables, and new tables leave no copy either (the start-up finishes the
// scrubs the cut left).
TEST_F(KeyStoreTest, PowerCutAfterTheZeroizeSaveIsDurableLoadsNoKey) {
  static const Bytes traffic = Fill(32, 0x41), unit = Fill(16, 0x07);
  ASSERT_NE(Store(0x01, 0x84, 1, 1, traffic), 0u);
  uint8_t unit_key[KMM_AUTH_KEY_BYTES];
  std::copy(unit.begin(), unit.end(), unit_key);
  g_keys.push_back(unit);
  ASSERT_TRUE(kmm_AuthKeyStore(unit_key, {0x123456, 0x3A5, 0xBEE00}));
  RunOnTask(TASK_PERS, [] { kmm_KeyRefSave(); });
  Settle();
  ASSERT_TRUE(NorHoldsRunOf(traffic));
  NorSnapshot* snap = board_NorSnapshot();
  static bool durable_before_cut;
  static uint64_t durable_at;
  static NvWaiter waiter;
  auto zeroize = [] {
    durable_before_cut = false;
    RunOnTask(TASK_PERS, [] {
      kmm_KeyRefErase(KMM_ERASE_ALL);
      uint16_t n = 0;
      (void)kmm_AuthKeyDelete(nullptr, &n);
      waiter = {nullptr, nullptr, [](NvWaiter*, void*, uint32_t, uint32_t, uint32_t) {
                  durable_before_cut = !board_NorIsCut();
                  durable_at = board_NorOpCount();
                }};
      ASSERT_TRUE(kmm_KeyRefSaveDurable(&waiter));
    });
    Settle();
  };
  // Counted from a start, as every cut run is.
  Restart();
  const uint64_t first = board_NorOpCount();
  zeroize();
  const uint64_t ops = board_NorOpCount() - first;
  const uint64_t waited = durable_at - first;
  ASSERT_TRUE(durable_before_cut);
  ASSERT_GT(waited, 64u);
  EXPECT_FALSE(NorHoldsRunOf(traffic));
  EXPECT_FALSE(NorHoldsRunOf(unit));
  // Every operation from just before the waiter's call-back through the
  // scrubs a commit ends with, a spread of the others.
  std::vector<uint64_t> cuts;
  for (uint64_t n = 1; n <= ops + 1; n += ops / 32 + 1) cuts.push_back(n);
  for (uint64_t n = waited > 64 ? waited - 64 : 1; n <= ops + 1 && n <= waited + 640; ++n) cuts.push_back(n);
  for (const uint64_t n : cuts) {
    board_NorRestore(snap);
    Restart();
    if (HasFatalFailure()) break;
    board_NorCutAt(n, (n & 1) != 0, (n & 1) != 0, static_cast<uint32_t>(n));
    zeroize();
    const bool durable = durable_before_cut;
    if (durable) {
      // The flash as the cut left it, before any start-up repairs it.
      ASSERT_FALSE(NorHoldsRunOf(traffic)) << "cut at " << n;
      ASSERT_FALSE(NorHoldsRunOf(unit)) << "cut at " << n;
    }
    Restart();
    uint32_t ref = 0;
    const uint8_t* key = nullptr;
    uint16_t length = 0;
    const bool keys = kmm_KeyRefAt(0, &ref);
    const bool unit_key_left = kmm_AuthKeyLookup(0x123456, 0xBEE00, 0x3A5, &key, &length);
    ASSERT_EQ(keys, unit_key_left) << "old or new tables, cut at " << n;
    if (durable) {
      ASSERT_FALSE(keys) << "cut at " << n;
    }
    if (!keys) {
      ASSERT_FALSE(NorHoldsRunOf(traffic)) << "cut at " << n;
      ASSERT_FALSE(NorHoldsRunOf(unit)) << "cut at " << n;
    }
  }
  board_NorSnapshotFree(snap);
}

// Regression: the erase-keys command reported "erased" without a save, so a
// restart brought every key back.
TEST_F(KeyStoreTest, EraseKeysCommandIsSavedBeforeItReports) {
  ASSERT_NE(Store(0x01, 0x84, 1, 1, Fill(32, 9)), 0u);
  RunOnTask(TASK_PERS, [] { kmm_KeyRefSave(); });
  Settle();
  RunOnTask(TASK_PERS, [] { trk_KeysErase(); });
  Settle();
  Restart();
  uint32_t ref = 0;
  EXPECT_FALSE(kmm_KeyRefAt(0, &ref));
}

// A store that refuses sessions keeps both flags; the next save writes.
TEST_F(KeyStoreTest, RefusedSessionKeepsTheFlags) {
  const uint8_t unit_key[16] = {0x5A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x0F};
  g_keys.push_back(Bytes(unit_key, unit_key + 16));
  Store(0x01, 0x84, 5, 5, Fill(32, 3));
  ASSERT_TRUE(kmm_AuthKeyStore(unit_key, {0x123456, 0x3A5, 0xBEE00}));
  nv_TestRefuseSessions(true);
  RunOnTask(TASK_PERS, [] { kmm_KeyRefSave(); });
  EXPECT_TRUE(kmm_KeysTestTableChanged());
  EXPECT_TRUE(kmm_KeysTestUnitKeysChanged());
  EXPECT_EQ(Var(KMM_NV_UNIT_KEYS), Bytes(184, 0));
  nv_TestRefuseSessions(false);
  RunOnTask(TASK_PERS, [] { kmm_KeyRefSave(); });
  Settle();
  EXPECT_FALSE(kmm_KeysTestTableChanged());
  EXPECT_FALSE(kmm_KeysTestUnitKeysChanged());
  const Bytes v3 = Var(KMM_NV_UNIT_KEYS);
  EXPECT_EQ(Bytes(v3.begin(), v3.begin() + 7), Bytes({0xBE, 0xE0, 0x03, 0xA5, 0x12, 0x34, 0x56}));
  EXPECT_EQ(Bytes(v3.begin() + 7, v3.begin() + 23), Bytes(unit_key, unit_key + 16));
  const Bytes v4 = Var(KMM_NV_RECORDS_A);
  EXPECT_EQ(Image(1), Bytes(v4.begin(), v4.begin() + KEYREF_RECORD_SIZE));
}

// Mend: stored lengths above 32 would send every reader past the record's
// fields; the load empties such records, logs them and saves the repair.
TEST_F(KeyStoreTest, DamagedRecordsEmptiedAtLoad) {
  Store(0x01, 0x84, 1, 1, Fill(32, 1));
  Store(0x01, 0x84, 2, 2, Fill(32, 2));
  Store(0x01, 0x84, 3, 3, Fill(32, 3));
  RunOnTask(TASK_PERS, [] { kmm_KeyRefSave(); });
  Bytes v4 = Var(KMM_NV_RECORDS_A);
  v4[72] = 33;                           // record 0: materialLength
  v4[KEYREF_RECORD_SIZE * 2 + 39] = 40;  // record 2: nameLength
  ASSERT_TRUE(nv_BeginUpdate());
  nv_Write(KMM_NV_RECORDS_A, v4.data(), static_cast<uint16_t>(v4.size()));
  nv_EndUpdate(nullptr);
  Settle();
  const Bytes kept = Image(2);
  Restart();
  EXPECT_EQ(tk::LogCount(KMM_LOG_DAMAGED_RECORD), 2u);
  EXPECT_EQ(Image(1), EmptyImage());
  EXPECT_EQ(Image(3), EmptyImage());
  EXPECT_EQ(Image(2), kept);
  EXPECT_FALSE(kmm_KeysTestTableChanged()) << "the load saves its repair itself";
  EXPECT_FALSE(kmm_KeysTestUnitKeysChanged()) << "and the unit key table it reset";
  const Bytes repaired = Var(KMM_NV_RECORDS_A);
  EXPECT_EQ(Bytes(repaired.begin(), repaired.begin() + KEYREF_RECORD_SIZE), EmptyImage());
  // Found repaired in flash after one more restart: no second repair.
  const size_t logged = tk::LogCount(KMM_LOG_DAMAGED_RECORD);
  Restart();
  EXPECT_EQ(tk::LogCount(KMM_LOG_DAMAGED_RECORD), logged);
  EXPECT_EQ(Image(1), EmptyImage());
  EXPECT_EQ(Image(2), kept);
}

// The unit key table: the packed identity, find, store, delete and walk.
TEST_F(KeyStoreTest, UnitKeys) {
  uint8_t id[7];
  kmm_SuidPack({0x123456, 0x3A5, 0xBEE00}, id);
  EXPECT_EQ(Bytes(id, id + 7), Bytes({0xBE, 0xE0, 0x03, 0xA5, 0x12, 0x34, 0x56}));
  const SuidIdentity back = kmm_SuidUnpack(id);
  EXPECT_EQ(std::vector<uint32_t>({back.unit, back.system, back.wacn}),
            std::vector<uint32_t>({0x123456, 0x3A5, 0xBEE00}));
  kmm_SuidPack({0xFF123456, 0xF3A5, 0xFFBEE00}, id);
  EXPECT_EQ(Bytes(id, id + 7), Bytes({0xBE, 0xE0, 0x03, 0xA5, 0x12, 0x34, 0x56})) << "each part cut to its width";
  uint8_t key[16];
  for (uint8_t i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(0xA0 + i);
  g_keys.push_back(Bytes(key, key + 16));
  const uint8_t zeros[7] = {};
  EXPECT_EQ(kmm_SuidKeyFind(zeros), 0) << "the first free record";
  EXPECT_EQ(kmm_SuidKeyFind(id), KMM_SUID_NONE);
  for (uint32_t i = 0; i < 8; ++i) ASSERT_TRUE(kmm_AuthKeyStore(key, {0x100 + i, 0x3A5, 0xBEE00})) << i;
  EXPECT_EQ(kmm_SuidKeyFind(zeros), KMM_SUID_NONE) << "no free record";
  EXPECT_FALSE(kmm_AuthKeyStore(key, {0x200, 0x3A5, 0xBEE00})) << "a ninth identity";
  kmm_SuidPack({0x105, 0x3A5, 0xBEE00}, id);
  EXPECT_EQ(kmm_SuidKeyFind(id), 5);
  RunOnTask(TASK_PERS, [] { kmm_SuidKeySave(); });
  EXPECT_TRUE(kmm_AuthKeyStore(key, {0x105, 0x3A5, 0xBEE00})) << "the same key again";
  EXPECT_FALSE(kmm_KeysTestUnitKeysChanged());
  uint16_t count = 9;
  EXPECT_FALSE(kmm_AuthKeyDelete(zeros, &count));
  EXPECT_EQ(count, 0);
  // Erasing all of three: the key bytes go too (mend: a deleted key is not
  // kept in RAM or in the next save).
  kmm_SuidKeysTestPowerUp();
  for (uint32_t i : {1u, 4u, 6u}) ASSERT_TRUE(kmm_AuthKeyStore(key, {0x100 + i, 0x3A5, 0xBEE00}));
  // Records 0..2 hold units 1, 4, 6; record 0 is freed and the walk skips it.
  kmm_SuidPack({0x101, 0x3A5, 0xBEE00}, id);
  ASSERT_TRUE(kmm_AuthKeyDelete(id, &count));
  EXPECT_EQ(count, 1);
  uint16_t pos = 0;
  uint8_t got[7] = {};
  ASSERT_TRUE(kmm_AuthKeyAt(&pos, got));
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(got[6], 0x04);
  pos = 8;
  EXPECT_FALSE(kmm_AuthKeyAt(&pos, got));
  EXPECT_EQ(pos, 8) << "a position above 7 is kept";
  ASSERT_TRUE(kmm_AuthKeyStore(key, {0x101, 0x3A5, 0xBEE00}));
  EXPECT_TRUE(kmm_AuthKeyDelete(nullptr, &count));
  EXPECT_EQ(count, 3);
  const uint8_t* found = nullptr;
  uint16_t length = 9;
  EXPECT_FALSE(kmm_AuthKeyLookup(0x104, 0xBEE00, 0x3A5, &found, &length));
  EXPECT_EQ(length, 0);
  RunOnTask(TASK_PERS, [] { kmm_KeyRefSave(); });
  Settle();
  EXPECT_EQ(Var(KMM_NV_UNIT_KEYS), Bytes(184, 0)) << "no key byte left after the save";
}

// A radio started for key filling (restart letter '$') loads the tables: a
// key saved before is found, and a save keeps it.
class KeyFillStartTest : public tk::MachineTest {};

TEST_F(KeyFillStartTest, KeyFillStartLoadsTheTables) {
  FirstStartWithFactoryCodeplug();
  if (HasFatalFailure()) return;
  BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  tk::RunFor(500);
  const Bytes key = Fill(32, 0x77);
  ASSERT_EQ(kmm_KeysTestStore(0x01, 0x84, 9, 9, key), 1u);
  RunOnTask(TASK_PERS, [] { kmm_KeyRefSave(); });
  tk::RunFor(2'000);
  tk::MachineReset();
  bootldr_PowerUpLetterSet('$');
  BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  tk::RunFor(2'000);
  bootldr_PowerUpLetterSet('-');
  uint32_t ref = 0;
  EXPECT_TRUE(kmm_KeyRefFindByStorage(&ref, 9, 0, 1, 1));
  EXPECT_EQ(ref, 1u);
  const Bytes image = Image(1);
  RunOnTask(TASK_PERS, [] {
    kmm_KeysetActivate(0x01);
    kmm_KeyRefSave();
  });
  tk::RunFor(2'000);
  const Bytes v4 = Var(KMM_NV_RECORDS_A);
  EXPECT_EQ(Bytes(v4.begin(), v4.begin() + KEYREF_RECORD_SIZE), image) << "the save keeps the key";
}

}  // namespace
