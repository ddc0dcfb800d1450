// The decryption instruction reader and the delete-key command on a
// programmed radio: statuses, the bytes each consumes, the key-encryption
// key's copy, and which keys are deleted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keymgmt/kmm_delete_key.h"
#include "keymgmt/kmm_status.h"
#include "tests/keymgmt/kmm_handler_fixture.h"

namespace {

using KmmDeleteKeyTest = KmmHandlerTest;

constexpr uint32_t kTempKek = KMM_REF_TEMP_FIRST + 3;  // storage 5004

TEST_F(KmmDeleteKeyTest, DecryptionInstructionTable) {
  struct Row {
    const char* name;
    KmmBytes instruction;  // without the extended byte
    uint8_t status;
    bool found;
    uint16_t consumed;  // without the extended byte; 0: the body ends inside the instruction
  };
  const std::vector<Row> rows = {
      {"clear: no lookup", {0x00, 0x80, 0x0F, 0x01}, 0, false, 4},
      {"clear, not to be performed", {0x40, 0x80, 0x0F, 0x01}, 1, false, 4},
      {"key-encryption key found", {0x00, 0x84, 0x0F, 0x01}, 0, true, 4},
      {"found, trailing byte consumed", {0x80, 0x84, 0x0F, 0x01, 0xEE}, 0, true, 5},
      {"found, not to be performed", {0x40, 0x84, 0x0F, 0x01}, 1, true, 4},
      {"not held: 6 wins over 1", {0x40, 0x84, 0x0F, 0x09}, 6, false, 4},
      {"a traffic key does not count", {0x00, 0x84, 0x0F, 0x02}, 6, false, 4},
      {"body ends before the algorithm: clear", {0x00}, 0, false, 0},
  };
  for (const bool extended : {false, true}) {
    for (const Row& row : rows) {
      KmmBytes body = row.instruction;
      if (extended) body.insert(body.begin() + 1, 0x77);
      if (row.consumed != 0) body.push_back(0xA5);  // the handler's next field
      kmm_KeysTestEmptyRecords();
      ASSERT_NE(kmm_KeysTestStore(0xFF, 0x84, 20, 0x0F01, KmmBytes(32, 0x5A), KEY_TYPE_KEK), 0u);
      ASSERT_NE(kmm_KeysTestStore(0x01, 0x84, 21, 0x0F02, KmmBytes(32, 0x6B)), 0u);  // a traffic key
      ByteStream* s = sys_StreamNewReader(body.data(), static_cast<uint32_t>(body.size()), 1);
      uint32_t ref = 99;
      kmm_ReadDecryptionInstruction(s, extended, &ref);
      const std::string name = std::string(row.name) + (extended ? " (extended)" : "");
      EXPECT_EQ(kmm_DecryptionStatus(), row.status) << name;
      EXPECT_EQ(ref, row.found ? kTempKek : 0u) << name;
      if (row.found) {
        const KeyRefRecord* copy = kmm_KeyRefRecord(kTempKek);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->storageId(), 5004);
        EXPECT_EQ(copy->keyId(), 0x0F01);
        EXPECT_EQ(KmmBytes(copy->material(), copy->material() + copy->materialLength()), KmmBytes(32, 0x5A)) << name;
      }
      if (row.consumed != 0) {
        EXPECT_EQ(sys_StreamReadPos(s), row.consumed + (extended ? 1 : 0)) << name;
      }
      sys_StreamFree(s);
    }
  }
  // The status is reset by the next read.
  const KmmBytes missing = {0x00, 0x84, 0x0F, 0x09};
  const KmmBytes clear = {0x00, 0x80, 0, 0};
  for (const KmmBytes* body : {&missing, &clear}) {
    ByteStream* s = sys_StreamNewReader(body->data(), static_cast<uint32_t>(body->size()), 1);
    uint32_t ref = 0;
    kmm_ReadDecryptionInstruction(s, false, &ref);
    sys_StreamFree(s);
  }
  EXPECT_EQ(kmm_DecryptionStatus(), 0);
}

TEST_F(KmmDeleteKeyTest, DeleteKeyTable) {
  struct Row {
    const char* name;
    KmmBytes command;
    KmmBytes response;
    uint8_t status2;
    bool held_after;  // 0x84/0x0102 still held
  };
  const std::vector<Row> rows = {
      {"no keys", {0}, {0}, 0, true},
      {"a missing then a held key", {2, 0x84, 0x09, 0x09, 0x84, 0x01, 0x02},
       {2, 0x84, 0x09, 0x09, 2, 0x84, 0x01, 0x02, 0}, 2, false},
      {"the same key twice", {2, 0x84, 0x01, 0x02, 0x84, 0x01, 0x02}, {2, 0x84, 0x01, 0x02, 0, 0x84, 0x01, 0x02, 2}, 2,
       false},
      {"body ends after the count", {1}, {1, 0x80, 0, 0, 2}, 2, true},
      {"entry without its algorithm byte", {2, 0x84, 0x01, 0x03}, {2, 0x84, 0x01, 0x03, 0, 0x80, 0, 0, 2}, 2, true},
      {"no body: no keys", {}, {0}, 0, true},
  };
  for (const Row& row : rows) {
    kmm_KeysTestEmptyRecords();
    ASSERT_NE(kmm_KeysTestStore(0x01, 0x84, 30, 0x0102, KmmBytes(32, 0x21)), 0u);
    ASSERT_NE(kmm_KeysTestStore(0x01, 0x84, 31, 0x0103, KmmBytes(32, 0x31)), 0u);
    // A key of id 0 and a clear-algorithm id that a leftover value could name.
    ASSERT_NE(kmm_KeysTestStore(0x01, 0x84, 32, 0x0000, KmmBytes(32, 0x41)), 0u);
    const KmmRun r = Run(kmm_RespondDeleteKey, row.command, 9);
    EXPECT_TRUE(r.result.done) << row.name;
    EXPECT_EQ(r.result.status, 0) << row.name;
    EXPECT_EQ(r.result.status2, row.status2) << row.name;
    EXPECT_EQ(r.body, row.response) << row.name;
    uint32_t ref = 0;
    EXPECT_EQ(kmm_KeyRefFindByAlgKey(&ref, 0x84, 0x0102, KEYREF_QUERY_ANY_TABLE, KEYSET_STATE_ANY), row.held_after)
        << row.name;
    EXPECT_TRUE(kmm_KeyRefFindByAlgKey(&ref, 0x84, 0x0000, KEYREF_QUERY_ANY_TABLE, KEYSET_STATE_ANY)) << row.name;
  }
}

TEST_F(KmmDeleteKeyTest, WithoutResponseStreamKeysAreDeleted) {
  ASSERT_NE(kmm_KeysTestStore(0x01, 0x81, 30, 0x0102, KmmBytes(8, 0x21)), 0u);
  tk::ClearLogs();
  const KmmRun r = Run(kmm_RespondDeleteKey, {2, 0x81, 0x01, 0x02, 0x84, 0x07, 0x07}, 0);
  EXPECT_EQ(r.result.status2, 2);
  uint32_t ref = 0;
  EXPECT_FALSE(kmm_KeyRefFindByAlgKey(&ref, 0x81, 0x0102, KEYREF_QUERY_ANY_TABLE, KEYSET_STATE_ANY));
  EXPECT_TRUE(kmm_KeysTestTableChanged());
  EXPECT_FALSE(tk::Logged(KMM_LOG_DELETE_FIELD)) << "no response is no fault";
}

}  // namespace
