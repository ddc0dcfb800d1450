// The talkgroup encryption state on the factory codeplug with the P25
// trunked network's key defaults set: key resolution as a table, the loads
// of kinds 0/1/2 with their choices, the secure switch toggle, the golden
// bytes of the four reports, the capability and state reports sent only on
// change (and not during an announced monitor), the key commands with good
// and bad key list records, the CP report held back in PERS mode 1, key
// erasure on a kill, and the codeplug key of each kind.
#include <gtest/gtest.h>

#include <cstring>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "drivers/radio_inhibit.h"
#include "keymgmt/kmm_keys_test.h"
#include "pers/core/pers_startup.h"
#include "storage/nv_store.h"
#include "tests/trunking/context_fixture.h"
#include "trunking/compat/group_crypto_aliases.h"
#include "trunking/group_crypto_state.h"
#include "trunking/unit_monitor.h"

namespace {

constexpr uint16_t kKey = 0x0101;       // a key number the key table holds
constexpr uint16_t kOtherKey = 0x0202;  // one it does not
constexpr uint16_t kTrunkedNetwork = 2;        // the factory's P25 trunked network

using Bytes = std::vector<uint8_t>;

class GroupCryptoTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    kmm_KeysTestEmptyRecords();
    savedMode_ = pers_GetMode();
    Plug({});
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 0); });
    pers_ModeTestSet(savedMode_);
    kmm_KeysTestEmptyRecords();
    ContextTest::TearDown();
  }

  // The factory codeplug with the trunked network's primary key default
  // {secure, key given, kKey}, key list records {0, kKey} and the extra
  // rows; the context loaded on the trunked network, the state fresh.
  void Plug(const Rows& extra, const Arrays& arrays = {}) {
    Rows rows = {{{0x1C81D, kTrunkedNetwork}, 2}, {{0x1C81F, kTrunkedNetwork}, 1}, {{0x1C821, kTrunkedNetwork}, kKey},
                 {{0x1DE00, 1}, 0},        {{0x1DE01, 1}, kKey}};
    for (const auto& [k, v] : extra) rows[k] = v;
    Build(rows, {{0xDE, 2}}, arrays);
    pers_ModeTestSet(PERS_MODE_RADIO);
    kmm_KeysTestEmptyRecords();
    EXPECT_EQ(kmm_KeysTestStore(1, 0x84, kKey, 0x55), 1u);
    Load(kTrunkedNetwork);
    tk::RunFor(10);
    OnPers([] { trk_GroupCryptoTestReset(); });
    Bodies().clear();
  }
  static TrkCryptoView View() {
    TrkCryptoView v{};
    RunOnTask(TASK_PERS, [&v] { v = trk_GroupCryptoTestView(); });
    return v;
  }
  // The bodies (from byte 8) of the PERS messages with this id.
  static std::vector<Bytes> Reports(uint16_t id) {
    tk::RunFor(5);
    return Sent(id);
  }
  static Bytes Variable(uint16_t index) {
    Bytes b(4);
    (void)nv_Read(index, b.data(), 4);
    return b;
  }
  void KeyCommand(uint16_t id, uint16_t record, uint8_t flag) {
    struct {
      TaskMessage head;
      uint8_t body[8];
    } m{{16, id, 0}, {}};
    sys_PutBe16(m.body + 4, record);
    m.body[6] = flag;
    OnPers([&m] {
      if (m.head.id == TRK_MSG_KEY_LIST_DEFAULT) {
        trk_KeyListDefaultMessage(&m.head);
      } else {
        trk_KeyListSelectMessage(&m.head);
      }
    });
  }
  static uint32_t Code(const Bytes& b) { return Be32(b, 20); }  // +28 of the message

  uint32_t savedMode_ = 0;
};

// mode × switch (hardware / soft) × keyGiven × defaultKey × forcedClear.
TEST_F(GroupCryptoTest, KeyResolution) {
  struct Case {
    const char* name;
    uint32_t mode;
    uint8_t hwPresent, hw, soft;
    uint32_t keyGiven;
    uint16_t keyId, defaultKey;
    uint8_t forcedClear;
    uint32_t keyState;
    uint16_t keyRef;
  };
  const Case cases[] = {
      {"clear: the key number still reported", 0, 0, 0, 1, 1, kKey, 0, 0, 0, kKey},
      {"secure, found", 2, 0, 0, 0, 1, kKey, 0, 0, 1, kKey},
      {"secure, missing", 2, 0, 0, 0, 1, kOtherKey, 0, 0, 2, kOtherKey},
      {"secure, key 0 (missing)", 2, 0, 0, 0, 1, 0, 0, 0, 2, 0},
      {"forced clear", 2, 0, 0, 0, 1, kKey, 0, 1, 0, kKey},
      {"switchable, soft switch off", 1, 0, 0, 0, 1, kKey, 0, 0, 0, kKey},
      {"switchable, soft switch on", 1, 0, 0, 1, 1, kKey, 0, 0, 1, kKey},
      {"switchable, hardware off beats soft on", 1, 1, 0, 1, 1, kKey, 0, 0, 0, kKey},
      {"switchable, hardware on beats soft off", 1, 1, 1, 0, 1, kKey, 0, 0, 1, kKey},
      {"not given: the default key", 2, 0, 0, 0, 0, kOtherKey, kKey, 0, 1, kKey},
      {"not given, no default: the record's key", 2, 0, 0, 0, 0, kOtherKey, 0, 0, 2, kOtherKey},
      {"given: the default key ignored", 2, 0, 0, 0, 1, kOtherKey, kKey, 0, 2, kOtherKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeySelection sel{};
    sel.mode = c.mode;
    sel.keyGiven = c.keyGiven;
    sel.keyId = c.keyId;
    sel.secureSwitch = c.soft;
    sel.defaultKey = c.defaultKey;
    KeySelectionExtras x{};
    x.hwSwitchPresent = c.hwPresent;
    x.hwSwitch = c.hw;
    x.forcedClear = c.forcedClear;
    const TrkKeyResolution r = trk_ResolveKeySelection(sel, x);
    EXPECT_EQ(r.keyState, c.keyState);
    EXPECT_EQ(r.keyRef, c.keyRef);
  }
}

TEST_F(GroupCryptoTest, LoadKindsAndChoices) {
  struct Case {
    const char* name;
    uint8_t sticky;
    uint32_t kind;
    uint16_t choice;
    uint16_t monitorKey;
    uint32_t keyState;
    uint16_t keyRef;
    uint8_t pending;
    uint16_t groupId;
  };
  const Case cases[] = {
      {"talkgroup change: the network default", 0, 1, 0, 0, 1, kKey, 0, 1},
      {"plain, no choice", 0, 0, 0, 0, 0, 0, 1, 1},
      {"plain, no key allowed", 0, 0, 0xFFFF, 0, 2, 0xFFFF, 1, 1},
      {"plain, a key", 0, 0, kOtherKey, 0, 1, kOtherKey, 1, 1},
      {"plain, refused choice without sticky", 0, 0, 0xFFFE, 0, 1, 0xFFFE, 1, 1},
      {"sticky, another key refused", 1, 0, kOtherKey, 0, 1, 0xFFFE, 1, 1},
      {"sticky, the resolved key", 1, 0, kKey, 0, 1, kKey, 1, 1},
      {"sticky, 0xFFFE keeps the resolved state", 1, 0, 0xFFFE, 0, 1, 0xFFFE, 1, 1},
      {"monitor with a key: secure", 0, 2, 0, kKey, 1, kKey, 0, 77},
      {"monitor without a key: clear", 0, 2, 0, 0, 0, 0, 0, 77},
  };
  uint8_t sticky = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.sticky != sticky) {
      sticky = c.sticky;
      Plug({{{0x1C81C, kTrunkedNetwork}, sticky}});
    }
    trk_RadioUnitMonitorTestSet({0, 0, 0, 0, c.monitorKey});
    OnPers([&c] { trk_LoadGroupKeySelection(c.kind == 2 ? 77 : 0, c.kind, c.choice); });
    const KeySelection m = View().main;
    EXPECT_EQ(m.keyState, c.keyState);
    EXPECT_EQ(m.keyRef, c.keyRef);
    EXPECT_EQ(m.pending, c.pending);
    EXPECT_EQ(m.groupId, c.groupId);
    EXPECT_EQ(m.groupRecord, 0);
  }
}

TEST_F(GroupCryptoTest, SecureSwitchToggle) {
  struct Case {
    const char* name;
    uint32_t mode;
    uint8_t hwPresent, pending;
    uint32_t answer;
  };
  const Case cases[] = {
      {"mode 1: toggled", 1, 0, 0, 0},
      {"hardware switch present", 1, 1, 0, 2},
      {"a selection pending", 1, 0, 1, 2},
      {"mode 2, selection not held", 2, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeySelection m{};
    m.mode = c.mode;
    m.keyGiven = 1;
    m.keyId = kKey;
    m.pending = c.pending;
    KeySelectionExtras x{};
    x.hwSwitchPresent = c.hwPresent;
    x.showKeyName = 1;
    uint32_t answer = 9;
    OnPers([&] {
      trk_GroupCryptoTestSet(m, x);
      answer = trk_ActionToggle();
    });
    EXPECT_EQ(answer, c.answer);
    const KeySelection after = View().main;
    EXPECT_EQ(after.secureSwitch, c.answer == 0 ? 1 : 0);
    if (c.answer == 0) {
      EXPECT_EQ(after.keyState, 1u) << "re-resolved with the switch on";
      EXPECT_EQ(Variable(TRK_NV_MAIN_KEY_SELECTION), (Bytes{1, 0, 0, 0}));
    }
  }
}

// Golden bytes of the four reports from one state: secure talkgroup 0x0ABC
// with key 0x0101 (named "Alpha") not found.
TEST_F(GroupCryptoTest, ReportBytes) {
  KeySelection m{};
  m.mode = 2;
  m.keyGiven = 0;
  m.keyId = kOtherKey;
  m.defaultKey = kOtherKey;
  m.groupId = 0x0ABC;
  m.pending = 1;
  KeySelectionExtras x{};
  x.showKeyName = 1;
  x.useAlternate = 1;
  OnPers([&] {
    trk_GroupCryptoTestSet(m, x);
    trk_SetChosenKey(kOtherKey);
    trk_SendCryptoCapability();
    trk_ReportGroupCryptoState(TRK_CRYPTO_KEY_PENDING, kOtherKey);
  });
  KeyCommand(TRK_MSG_KEY_LIST_SELECT, 5, 0);  // beyond the key list: failed
  const uint8_t node = sys_LocalNodeId();
  const TrkCryptoView v = View();
  const Bytes cp(v.lastCpReport + 8, v.lastCpReport + TRK_CRYPTO_CP_REPORT_SIZE);
  EXPECT_EQ(cp, (Bytes{0x02, 0x02, 0, 0, 0, 0, 0, 1, 0x0A, 0xBC, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0}));
  const auto capability = Reports(TRK_MSG_CRYPTO_CAPABILITY);
  ASSERT_FALSE(capability.empty());
  EXPECT_EQ(capability.front(), (Bytes{4, 2, node, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 3, 1, 0,
                                       0, 0}));
  const auto state = Reports(TRK_MSG_CRYPTO_STATE);
  ASSERT_FALSE(state.empty());
  Bytes want(40, 0);
  want[0] = 4, want[1] = 2, want[2] = node, want[3] = 2;
  want[7] = 1;  // unnamed: key 0x0202 has no name
  want[31] = 0;
  want[35] = 3;  // a key chosen
  want[36] = 0xFF, want[37] = 0xFF;
  EXPECT_EQ(state.front(), want);
  const auto command = Reports(TRK_MSG_CRYPTO_KEY_COMMAND);
  ASSERT_EQ(command.size(), 1u);
  Bytes wantCommand(24, 0);
  wantCommand[0] = 4, wantCommand[1] = 2, wantCommand[2] = node, wantCommand[3] = 2, wantCommand[23] = 5;
  EXPECT_EQ(command.front(), wantCommand);
}

// The state report's flags (+32), word +36 and secure word (+40) by reason,
// with the selection not held on P25 digital operation.
TEST_F(GroupCryptoTest, StateReportWords) {
  struct Case {
    const char* name;
    uint32_t keyState;
    uint8_t pending;
    uint16_t keyRef;
    uint32_t reason;
    uint16_t key;
    bool sent;
    uint32_t flags, word36, secure;
    uint32_t keyStateAfter;
    uint8_t pendingAfter;
  };
  const Case cases[] = {
      {"refresh, key missing", 2, 0, kOtherKey, 0, kOtherKey, true, 1, 0, 3, 2, 0},
      {"refresh, key missing while pending", 2, 1, kOtherKey, 0, kOtherKey, true, 0, 1, 3, 2, 1},
      {"refresh, refused choice: no report", 1, 0, 0xFFFE, 0, 0xFFFE, false, 0, 0, 0, 1, 0},
      {"refresh, clear", 0, 0, 0, 0, 0, true, 0, 0, 0, 0, 0},
      {"pending, no key allowed", 0, 0, 0, 1, 0xFFFF, true, 0, 1, 3, 2, 1},
      {"confirmed, key 0", 1, 1, kKey, 2, 0, true, 0, 0, 0, 0, 0},
      {"confirmed, a key", 0, 1, 0, 2, kKey, true, 0, 0, 3, 1, 0},
      {"talkgroup changed, key missing", 2, 0, kOtherKey, 3, 0, true, 1, 0, 3, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeySelection m{};
    m.keyState = c.keyState;
    m.pending = c.pending;
    m.keyRef = c.keyRef;
    KeySelectionExtras x{};
    x.showKeyName = 1;
    x.useAlternate = 1;
    OnPers([&] {
      trk_GroupCryptoTestReset();
      trk_GroupCryptoTestSet(m, x);
      trk_ReportGroupCryptoState(c.reason, c.key);
    });
    const auto state = Reports(TRK_MSG_CRYPTO_STATE);
    Bodies().clear();
    ASSERT_EQ(state.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(Be32(state[0], 24), c.flags);
      EXPECT_EQ(Be32(state[0], 28), c.word36);
      EXPECT_EQ(Be32(state[0], 32), c.secure);
    }
    EXPECT_EQ(View().main.keyState, c.keyStateAfter);
    EXPECT_EQ(View().main.pending, c.pendingAfter);
  }
}

// The capability report only on change; the state report once for two equal
// ones, and none while an announced radio unit monitor runs.
TEST_F(GroupCryptoTest, ReportsSentOnlyOnChange) {
  OnPers([] {
    trk_SendCryptoCapability();
    trk_SendCryptoCapability();
    trk_ReportGroupCryptoState(TRK_CRYPTO_REFRESH, 0);
    trk_ReportGroupCryptoState(TRK_CRYPTO_REFRESH, 0);
  });
  EXPECT_EQ(Reports(TRK_MSG_CRYPTO_CAPABILITY).size(), 1u);
  EXPECT_EQ(Reports(TRK_MSG_CRYPTO_STATE).size(), 1u);
  OnPers([] {
    trk_ReportGroupCryptoState(TRK_CRYPTO_GROUP_CHANGED, 0);  // another reason, same content
    trk_SetChosenKey(kKey);
    trk_SendCryptoCapability();
  });
  EXPECT_EQ(Reports(TRK_MSG_CRYPTO_CAPABILITY).size(), 2u);
  EXPECT_EQ(Reports(TRK_MSG_CRYPTO_STATE).size(), 2u);
  trk_RadioUnitMonitorTestSet({1, 0, 0, 1, 0});  // a monitor that announced itself
  OnPers([] { trk_ReportGroupCryptoState(TRK_CRYPTO_KEY_PENDING, kKey); });
  EXPECT_EQ(Reports(TRK_MSG_CRYPTO_STATE).size(), 2u) << "announced monitor";
  trk_RadioUnitMonitorTestSet({0, 0, 0, 0, 0});
  OnPers([] { trk_ReportGroupCryptoState(TRK_CRYPTO_KEY_PENDING, kKey); });
  EXPECT_EQ(Reports(TRK_MSG_CRYPTO_STATE).size(), 3u);
}

// 0x2808 with and without the flag, 0x2809 found and not found, and both
// naming a record at or beyond the key list's count.
TEST_F(GroupCryptoTest, KeyListCommands) {
  struct Case {
    const char* name;
    uint16_t id, record;
    uint8_t flag;
    std::vector<uint32_t> codes;
    Bytes var13;
    uint32_t marked;  // the reference marked, and the tables saved; 0 neither
  };
  const Case cases[] = {
      {"default without the flag", TRK_MSG_KEY_LIST_DEFAULT, 1, 0, {}, {0, 0, 0, 0}, 0},
      {"default with the flag", TRK_MSG_KEY_LIST_DEFAULT, 1, 1, {0}, {0, 0, 0x01, 0x01}, 0},
      {"default, record at the count", TRK_MSG_KEY_LIST_DEFAULT, 2, 1, {5}, {0, 0, 0, 0}, 0},
      {"default, record far beyond", TRK_MSG_KEY_LIST_DEFAULT, 0xFFFF, 1, {5}, {0, 0, 0, 0}, 0},
      {"select, found", TRK_MSG_KEY_LIST_SELECT, 1, 0, {3}, {0, 0, 0, 0}, 1},
      {"select, key 0 not held", TRK_MSG_KEY_LIST_SELECT, 0, 0, {5}, {0, 0, 0, 0}, 0},
      {"select, record at the count", TRK_MSG_KEY_LIST_SELECT, 2, 0, {5}, {0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] {
      trk_GroupCryptoTestReset();
      ASSERT_TRUE(nv_BeginUpdate());
      const uint8_t zero[4] = {};
      nv_Write(TRK_NV_MAIN_KEY_SELECTION, zero, 4);
      nv_EndUpdate(nullptr);
    });
    Bodies().clear();
    kmm_KeyRefMark(0);
    kmm_KeysetActivate(0x01);  // a change waiting for a save (the states as they were)
    KeyCommand(c.id, c.record, c.flag);
    std::vector<uint32_t> codes;
    for (const Bytes& b : Reports(TRK_MSG_CRYPTO_KEY_COMMAND)) codes.push_back(Code(b));
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(Variable(TRK_NV_MAIN_KEY_SELECTION), c.var13);
    EXPECT_EQ(kmm_KeysTestMarked(), c.marked);
    EXPECT_EQ(kmm_KeysTestTableChanged(), c.marked == 0) << "saved only after a selection";
    EXPECT_EQ(Reports(TRK_MSG_CRYPTO_STATE).size(), 1u) << "each ends with the state report";
  }
  EXPECT_TRUE(tk::Logged(TRK_LOG_KEY_LIST_RECORD));
  // The clear-default and erase-keys commands.
  OnPers([] { trk_KeyDefaultClear(); });
  EXPECT_EQ(Code(Reports(TRK_MSG_CRYPTO_KEY_COMMAND).back()), TRK_KEY_CMD_DEFAULT_CLEARED);
  // Key management's erase check passes: every key goes.
  uint32_t ref = 0;
  ASSERT_TRUE(kmm_KeyRefAt(0, &ref));
  OnPers([] { trk_KeysErase(); });
  EXPECT_EQ(Code(Reports(TRK_MSG_CRYPTO_KEY_COMMAND).back()), TRK_KEY_CMD_ERASED);
  EXPECT_FALSE(kmm_KeyRefAt(0, &ref));
}

// In PERS mode 1 (the CP task's running state, which has no entry for it)
// no 0x1861 leaves; in another mode it does.
TEST_F(GroupCryptoTest, CpReportNotSentInPersMode1) {
  OnPers([] { trk_ApplySelectedGroup(0); });
  EXPECT_EQ(View().cpReports, 0u);
  EXPECT_EQ(View().main.keyRef, kKey) << "the state itself is kept";
  pers_ModeTestSet(PERS_MODE_TEST);
  OnPers([] { trk_ApplySelectedGroup(0); });
  tk::RunFor(5);
  EXPECT_EQ(View().cpReports, 1u);
}

// Keys are erased when the radio is killed with 0x1DF02 set, and at an
// emergency start with 0x1DF01 (which also forces clear).
TEST_F(GroupCryptoTest, KeyErasure) {
  Plug({{{0x1DF01, 0}, 1}, {{0x1DF02, 0}, 1}});
  OnPers([] { trk_GroupCryptoStartup(); });
  tk::RunFor(10);
  uint32_t ref = 0;
  OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_STUNNED, 0); });
  tk::RunFor(10);
  EXPECT_TRUE(kmm_KeyRefAt(0, &ref)) << "stunned keeps the keys";
  OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_KILLED, 0); });
  tk::RunFor(10);
  EXPECT_FALSE(kmm_KeyRefAt(0, &ref));
  EXPECT_FALSE(kmm_KeysTestTableChanged()) << "erased and saved";
  uint8_t stored[KEYREF_RECORD_SIZE] = {};
  uint8_t var4[5032];
  (void)nv_Read(KMM_NV_RECORDS_A, var4, sizeof var4);
  std::memcpy(stored, var4, sizeof stored);
  EXPECT_EQ(stored[0] << 8 | stored[1], 0) << "the saved record 0 is empty";
  EXPECT_EQ(stored[6], KMM_ALGORITHM_CLEAR);
  ASSERT_EQ(kmm_KeysTestStore(1, 0x84, kKey, 0x55), 1u);
  OnPers([] {
    trk_ApplySelectedGroup(0);
    trk_NoteEmergencyStart(nullptr);
  });
  EXPECT_FALSE(kmm_KeyRefAt(0, &ref));
  const TrkCryptoView v = View();
  EXPECT_EQ(v.extras.forcedClear, 1);
  EXPECT_EQ(v.main.keyState, 0u) << "forced clear";
}

// The codeplug key of each kind is created with its algorithm and length
// and its bytes; a full key table is logged and the radio goes on.
TEST_F(GroupCryptoTest, CodeplugKeyKinds) {
  struct Case {
    uint32_t kind;
    uint16_t algorithm;
    uint16_t length;
  };
  for (const Case& c : {Case{0, 0xAA, 5}, Case{1, 0x81, 8}, Case{2, 0x84, 32}}) {
    SCOPED_TRACE(c.kind);
    std::vector<uint32_t> words(c.length);
    for (uint16_t i = 0; i < c.length; ++i) words[i] = static_cast<uint8_t>(0x30 + i);
    Plug({{{0x1DF08, 0}, 0x77}, {{0x1DF09, 0}, 0x4321}, {{0x1DF0B, 0}, c.kind}}, {{{0x1DF0A, 0}, words}});
    kmm_KeysTestEmptyRecords();
    OnPers([] { trk_LoadCodeplugKey(); });
    uint16_t keyset = 0, algorithm = 0, storage = 0, key_id = 0;
    kmm_KeyRefFields(KMM_REF_CODEPLUG, &keyset, &algorithm, &storage, &key_id);
    EXPECT_EQ(algorithm, c.algorithm);
    EXPECT_EQ(key_id, 0x77);
    EXPECT_EQ(storage, 0x4321);
    uint8_t* material = nullptr;
    uint16_t length = 0;
    kmm_KeyRefMaterial(KMM_REF_CODEPLUG, &material, &length);
    const Bytes want(words.begin(), words.end());
    EXPECT_TRUE(Bytes(material, material + length) == want) << "the codeplug's key bytes";
    uint32_t ref = 0;
    EXPECT_FALSE(kmm_KeyRefAt(0, &ref)) << "the codeplug key record, not a table record";
    EXPECT_TRUE(kmm_KeyRefFindByStorage(&ref, 0x4321, 0, 1, 1));
    EXPECT_EQ(ref, KMM_REF_CODEPLUG);
  }
  // A full table leaves room for the codeplug key: it has a record of its own.
  for (uint32_t i = 0; i < KMM_KEY_REFS; ++i) ASSERT_NE(kmm_KeysTestStore(1, 0x84, 1000, 0), 0u);
  OnPers([] { trk_LoadCodeplugKey(); });
  uint16_t keyset = 0, algorithm = 0, storage = 0, key_id = 0;
  kmm_KeyRefFields(KMM_REF_CODEPLUG, &keyset, &algorithm, &storage, &key_id);
  EXPECT_EQ(storage, 0x4321);
  EXPECT_FALSE(tk::Logged(TRK_LOG_KEY_TABLE_FULL));
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// The hardware switch (only a change in mode 1 re-resolves and tells the
// PERS side), the emergency profile's forced clear, the alternate key and
// the name state 3 of an applied talkgroup.
TEST_F(GroupCryptoTest, SwitchesOverridesAndAlternateKey) {
  KeySelection m{};
  m.mode = 1;
  m.keyGiven = 1;
  m.keyId = kKey;
  KeySelectionExtras x{};
  x.showKeyName = 1;
  OnPers([&] { trk_GroupCryptoTestSet(m, x); });
  struct Step {
    uint8_t position;
    uint32_t keyState;
    size_t statusEvents;
  };
  for (const Step& s : {Step{1, 1, 1}, Step{1, 1, 1}, Step{0, 0, 2}}) {
    SCOPED_TRACE(s.position);
    OnPers([&s] { trk_UnitSubServiceSet(s.position); });
    EXPECT_EQ(View().main.keyState, s.keyState);
    EXPECT_EQ(View().extras.hwSwitchPresent, 1);
    EXPECT_EQ(Reports(0x1C5C).size(), s.statusEvents);
  }
  // 0x13521 of the emergency profile at the current network's index.
  Plug({{{0x13521, 1}, 1}, {{0x1C81D, 1}, 2}, {{0x1C81F, 1}, 1}, {{0x1C821, 1}, kKey}});
  Load(1);
  tk::RunFor(10);
  OnPers([] { trk_ApplySelectedGroup(0); });
  EXPECT_EQ(View().main.keyState, 1u);
  OnPers([] { trk_GroupOverrideApply(); });
  EXPECT_EQ(View().main.keyState, 0u) << "forced clear";
  OnPers([] { trk_GroupOverrideRemove(); });
  EXPECT_EQ(View().main.keyState, 1u);
  const auto state = Reports(TRK_MSG_CRYPTO_STATE);
  ASSERT_EQ(state.size(), 3u) << "applied, forced clear, cleared";
  EXPECT_EQ(Be32(state[0], 4), 3u) << "an applied talkgroup: names not shown";
  EXPECT_EQ(Be32(state[2], 32), 3u) << "secure again";
  // The alternate key: network 0x1C833 without the alternate mode; with it,
  // the alternate record (loaded from the primary set with 0x1C80B).
  struct Alt {
    uint8_t altMode, useAlternate;
    uint16_t want;
  };
  for (const Alt& a : {Alt{0, 0, 0x0303}, Alt{1, 1, kKey}, Alt{1, 0, 0}}) {
    SCOPED_TRACE(a.want);
    Plug({{{0x1C80C, kTrunkedNetwork}, a.altMode},
          {{0x1C80B, kTrunkedNetwork}, a.useAlternate},
          {{0x1C833, kTrunkedNetwork}, 0x0303}});
    EXPECT_EQ(On([] {
                trk_ApplySelectedGroup(0);
                return trk_GetSecondGroupSlot();
              }),
              a.want);
  }
}

// A codeplug key of an unknown kind or of the wrong length is a codeplug
// fault: the radio stops.
TEST_F(GroupCryptoTest, CodeplugKeyFaultsStop) {
  Plug({{{0x1DF08, 0}, 0x77}, {{0x1DF0B, 0}, 1}}, {{{0x1DF0A, 0}, std::vector<uint32_t>(7, 0x21)}});
  EXPECT_FATAL(OnPers([] { trk_LoadCodeplugKey(); }), TRK_FATAL_CODEPLUG_KEY_LENGTH, 7u);
}

TEST_F(GroupCryptoTest, CodeplugKeyUnknownKindStops) {
  Plug({{{0x1DF08, 0}, 0x77}, {{0x1DF0B, 0}, 3}});
  EXPECT_FATAL(OnPers([] { trk_LoadCodeplugKey(); }), TRK_FATAL_CODEPLUG_KEY_KIND, 3u);
}

}  // namespace
