// Engine helpers: the keypad lock's per-key rules and lock key, the lock's
// persistence and feedback, the two-position switch, the fault information
// and the number formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/operation_modes.h"
#include "storage/nv_store.h"
#include "tests/mmi/engine_state_fixture.h"

namespace engine_helpers_test {

class EngineHelpersTest : public EngineStateTest {
 protected:
  EngineHelpersTest() : EngineStateTest({MMI_NV_KEYPAD_LOCK}) {}
};

// The verdict of the lock for key, extra, the codeplug's per-key bits and
// the lock's bits, and which key is the lock key.
TEST_F(EngineHelpersTest, KeypadLockRules) {
  struct Case {
    const char* name;
    uint32_t field;  // set to 1 (0: none)
    uint32_t lockBits;
    uint32_t code;
    uint32_t extra;
    bool blocked;
  };
  const std::vector<Case> cases = {
      {"unlocked", 0x2E107, 0, 5, 0, false},
      {"digit with its bit", 0x2E107, 4, 1, 0, true},
      {"digit 12 with its bit", 0x2E107, 4, 12, 0, true},
      {"digit without its bit", 0x2E108, 4, 5, 0, false},
      {"key 13", 0x2E108, 4, 13, 0, true},
      {"key 29", 0x2E108, 4, 29, 0, true},
      {"key 17", 0x2E102, 4, 17, 0, true},
      {"key 22", 0x2E109, 4, 22, 0, true},
      {"key 22 other bit", 0x2E106, 4, 22, 0, false},
      {"switch extra 0", 0x2E100, 4, 23, 0, true},
      {"switch extra 1", 0x2E101, 4, 23, 1, true},
      {"switch extra 2 no bit", 0x2E100, 4, 23, 2, false},
      {"switch extra 3", 0x2E101, 4, 23, 3, false},
      {"key 24 never", 0x2E107, 4, 24, 0, false},
      {"another reason", 0, 4 | 1, 24, 0, true},
      {"another reason only", 0, 8, 5, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildChangedInstance(2, [&c](FcValue& v) {
      if (v.id == c.field) v.number = 1;
    });
    bool blocked = false;
    OnEngine([&c, &blocked] {
      mmi_LockBitsClear(~0u);
      mmi_LockBitsSet(c.lockBits);
      blocked = mmi_KeyLockBlocked(c.code, c.extra);
    });
    EXPECT_EQ(blocked, c.blocked);
  }
  // The lock key: 14 with 0x22616, 13 with 0x25304 = 18; none while another
  // reason holds.
  struct KeyCase {
    uint32_t key14;
    uint32_t key13;
    uint32_t lockBits;
    bool is13;
    bool is14;
  };
  for (const KeyCase& k : {KeyCase{0, 0, 0, false, false}, KeyCase{1, 0, 0, false, true},
                           KeyCase{0, 18, 4, true, false}, KeyCase{1, 17, 4, false, true},
                           KeyCase{1, 18, 4 | 2, false, false}}) {
    SCOPED_TRACE(std::to_string(k.key14) + " " + std::to_string(k.key13) + " " + std::to_string(k.lockBits));
    BuildChangedInstance(2, [&k](FcValue& v) {
      if (v.id == MMI_FIELD_LOCK_KEY_14) v.number = k.key14;
      if (v.id == MMI_FIELD_LOCK_KEY_13) v.number = k.key13;
    });
    bool is13 = false;
    bool is14 = false;
    OnEngine([&] {
      mmi_LockBitsClear(~0u);
      mmi_LockBitsSet(k.lockBits);
      is13 = mmi_KeyIsLockKey(13);
      is14 = mmi_KeyIsLockKey(14);
    });
    EXPECT_EQ(is13, k.is13);
    EXPECT_EQ(is14, k.is14);
  }
}

// The user's lock: states, NV 47, the popups of a change in normal
// operation, and the restore.
TEST_F(EngineHelpersTest, KeypadLockSetAndRestore) {
  OnEngine([] { mmi_EngineModeSet(MMI_MODE_OPERATION, false); });
  tk::RunFor(50);
  Posted().clear();
  uint32_t state = 9;
  OnEngine([&state] {
    mmi_KeypadLockSet(1, 1);
    state = mmi_KeypadLockState();
  });
  EXPECT_EQ(state, 1u);
  OnEngine([] { mmi_KeypadLockSet(1, 1); });  // no change: no popup
  OnEngine([] { mmi_LockBitsSet(1); });
  OnEngine([&state] { state = mmi_KeypadLockState(); });
  EXPECT_EQ(state, 2u);
  OnEngine([] { mmi_LockBitsClear(1); });
  OnEngine([] { mmi_KeypadLockToggle(); });
  tk::RunFor(50);
  EXPECT_EQ(Posted(), (std::vector<uint32_t>{MMI_TEXT_KEYPAD_LOCKED, MMI_TEXT_KEYPAD_UNLOCKED}));
  uint8_t nv = 9;
  OnEngine([&nv] { (void)nv_Read(MMI_NV_KEYPAD_LOCK, &nv, 1); });
  EXPECT_EQ(nv, 0u);
  OnEngine([] {
    mmi_KeypadLockSet(1, 0);
    mmi_LockBitsClear(~0u);
    mmi_KeypadLockRestore();
  });
  OnEngine([&state] { state = mmi_KeypadLockState(); });
  EXPECT_EQ(state, 1u);
}

TEST_F(EngineHelpersTest, DualSwitchAndFaultInformation) {
  struct Step {
    uint32_t action;
    uint8_t position;
    bool changed;
    bool idle;
  };
  const std::vector<Step> steps = {
      {1, 3, true, false},  {0, 3, true, true},    {1, 4, true, false},
      {1, 3, false, false}, {1, 5, false, false},  {0, 4, false, false},
      {0, 3, true, true},   {1, 12, false, true},
  };
  OnEngine([] { mmi_EngineHelpersInit(); });
  tk::ClearLogs();
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.action) + " " + std::to_string(s.position));
    bool changed = false;
    bool idle = false;
    OnEngine([&] {
      changed = mmi_DualSwitchUpdate(s.action, s.position);
      idle = mmi_DualSwitchIdle();
    });
    EXPECT_EQ(changed, s.changed);
    EXPECT_EQ(idle, s.idle);
  }
  EXPECT_EQ(tk::LogCount(MMI_LOG_SWITCH_THIRD), 1u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_SWITCH_FREE_POSITION), 1u);

  // The fault information keeps the first, unless a non-zero code replaces
  // an empty one of kind 0 or one of kind 1.
  struct Fault {
    uint32_t code;
    uint32_t kind;
    uint32_t keptCode;
  };
  const std::vector<std::vector<Fault>> runs = {
      {{5, 0, 5}, {6, 1, 5}},
      {{0, 0, 0}, {6, 1, 6}, {7, 0, 7}, {0, 1, 7}},
      {{5, 1, 5}, {8, 0, 8}, {9, 1, 8}},
  };
  for (const auto& run : runs) {
    OnEngine([] { mmi_EngineHelpersInit(); });
    for (const Fault& f : run) {
      uint32_t code = 0;
      OnEngine([&] {
        mmi_FaultInfoStore(2, f.code, f.kind);
        code = mmi_FaultInfoCode();
      });
      EXPECT_EQ(code, f.keptCode);
    }
  }
}

TEST_F(EngineHelpersTest, NumberFormats) {
  struct Suffix {
    uint32_t value;
    uint32_t size;
    const char* text;
    uint32_t count;
    bool shown;
  };
  // A size of 4 or less writes nothing and leaves the flag as it was.
  for (const Suffix& s : {Suffix{0x4123, 8, "291A", 4, true}, Suffix{0x0007, 8, "7", 1, false},
                          Suffix{0x4123, 4, "", 0, false}, Suffix{0x8FFF, 8, "4095B", 5, true},
                          Suffix{0x1007, 8, "7X", 2, false}, Suffix{0x4123, 5, "291A", 4, true}, Suffix{0x4FFF, 5, "4095", 4, true}}) {
    SCOPED_TRACE(s.value * 100 + s.size);
    char out[16] = "junk";
    EXPECT_EQ(mmi_FormatNumberSuffix(s.value, out, s.size), s.count);
    EXPECT_STREQ(out, s.text);
    EXPECT_EQ(mmi_SuffixShown(), s.shown);
  }
  struct Id {
    uint32_t value;
    bool b;
    const char* text;
    uint32_t middle;
  };
  for (const Id& i : {Id{0x8005, false, "L 0 1 1", 1}, Id{0x0000, false, "T 0 0 0", 0},
                      Id{0x3FFF, false, "T 511 7 3", 7}, Id{0x7FFF, false, "S 127 31 3", 31},
                      Id{0xFFFF, false, "H 3 1023 3", 1023}, Id{0x7FFF, true, "N 3 511 7", 511},
                      Id{0x3FFF, true, "R 127 15 7", 15}}) {
    SCOPED_TRACE(i.value);
    char out[24];
    EXPECT_EQ(i.b ? mmi_FormatId16B(i.value, out, sizeof out) : mmi_FormatId16(i.value, out, sizeof out), i.middle);
    EXPECT_STREQ(out, i.text);
  }
  char freq[20];
  mmi_FormatFrequency(851012500, freq, sizeof freq);
  EXPECT_STREQ(freq, "851.012500");
}

}  // namespace engine_helpers_test
