// Link settings on a booted radio: DSP parameter 106 and its cache, the test
// overrides 220-224, the reset of the link initialisation, the periodic item
// and the persistent transmit statistics.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/bitfield.h"
#include "cp/core/shared_state.h"
#include "p25/link/link_settings.h"
#include "storage/nv_store.h"
#include "tests/radio_hw/signalling_fixture.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

class LinkSettingsTest : public SignallingTest {
 protected:
  void SetUp() override {
    SignallingTest::SetUp();
    Cp([] {
      StoreStats({});
      p25_LinkSettingsTestReset();
    });
    board_DspClearLogs();
    tk::ClearLogs();
  }
  void Cp(std::function<void()> fn) {
    OnCp(std::move(fn));
    tk::RunFor(5);
  }
  // The values DSP command 106 was sent with since the last call.
  static std::vector<uint32_t> Sent106() {
    std::vector<uint32_t> out;
    for (const auto& c : board_DspCommands())
      if (c.opcode == 106) out.push_back(sys_GetBe16(c.items.at(0).data.data()));
    board_DspClearLogs();
    return out;
  }
  // The stored statistics record, decoded.
  static std::vector<uint32_t> Stored() {
    uint8_t b[P25_STATS_BYTES];
    (void)nv_Read(P25_STATS_NV_INDEX, b, sizeof b);
    std::vector<uint32_t> out{b[0]};
    for (int i = 1; i < 6; ++i) out.push_back(sys_GetBe32(b + 4 * i));
    out.push_back(b[1] | b[2] | b[3]);  // padding
    return out;
  }
  // Writes {enabled, signalling, class 1, other, data, link inits} as stored.
  static void StoreStats(std::vector<uint32_t> v) {
    v.resize(6, 0);
    uint8_t b[P25_STATS_BYTES] = {};
    b[0] = static_cast<uint8_t>(v[0]);
    for (int i = 1; i < 6; ++i) sys_PutBe32(b + 4 * i, v[i]);
    ASSERT_TRUE(nv_BeginUpdate());
    nv_Write(P25_STATS_NV_INDEX, b, sizeof b);
    nv_EndUpdate(nullptr);
  }
  static std::vector<uint32_t> Rec(std::vector<uint32_t> v) {
    v.resize(6, 0);
    v.push_back(0);
    return v;
  }
};

// One step on the CP task and the 106 value it sends (kNone: nothing).
struct Step106 {
  const char* what;
  std::function<void()> run;
  uint32_t sent;
};

TEST_F(LinkSettingsTest, Parameter106IsSentOnlyWhenItDiffers) {
  const Step106 steps[] = {
      {"220 on 250 ms", [] { p25_TestCmd220Apply(1, 250); }, 1200},
      {"the same again", [] { p25_TestCmd220Apply(1, 250); }, kNone},
      {"220 off", [] { p25_TestCmd220Apply(0, 0); }, 100},
      {"220 off while the cache holds 100", [] { p25_TestCmd220Apply(0, 0); }, kNone},
      {"13,653 ms fits", [] { p25_TestCmd220Apply(1, 13653); }, 65534},
      {"13,654 ms is clamped", [] { p25_TestCmd220Apply(1, 13654); }, 0xFFFF},
      {"220 off after the clamp", [] { p25_TestCmd220Apply(0, 0); }, 100},
      {"65,535 ms", [] { p25_TestCmd220Apply(1, 0xFFFF); }, 0xFFFF},
      {"0 ms", [] { p25_TestCmd220Apply(1, 0); }, 0},
      {"a 32-bit count does not wrap", [] { p25_TestCmd220Apply(1, 0xFFFFFFFF); }, 0xFFFF},
      {"A",
       [] {
         p25_DspParam106StoreA(7);
         p25_DspParam106SetA();
       },
       7},
      {"B",
       [] {
         p25_DspParam106StoreB(9);
         p25_DspParam106SetB();
       },
       9},
      {"C",
       [] {
         p25_DspParam106StoreC(5);
         p25_DspParam106SetC();
       },
       5},
      {"0", [] { p25_DspParam106Set0(); }, 0},
      {"0 again", [] { p25_DspParam106Set0(); }, kNone},
      {"storing alone sends nothing", [] { p25_DspParam106StoreA(0x1234); }, kNone},
      {"reset: cache 100, nothing sent", [] { p25_LinkSettingsReset(); }, kNone},
      {"A is 0 after reset", [] { p25_DspParam106SetA(); }, 0},
      {"B is 0 after reset", [] { p25_DspParam106SetB(); }, kNone},
      {"C is kept", [] { p25_DspParam106SetC(); }, 5},
  };
  board_DspClearLogs();
  for (const Step106& s : steps) {
    SCOPED_TRACE(s.what);
    Cp(s.run);
    EXPECT_EQ(Sent106(), s.sent == kNone ? std::vector<uint32_t>{} : std::vector<uint32_t>{s.sent});
  }
}

// Commands 221-224: the override frame type and the counted overrides.
TEST_F(LinkSettingsTest, CountedOverrides) {
  struct Case {
    const char* what;
    std::function<void()> run;
    uint16_t frame_type;
    uint8_t header_on;
    uint32_t header_count;
  };
  const Case cases[] = {
      {"224 on with count 0 stays off", [] { p25_TestCmd224Apply(1, 0); }, 0, 0, 0},
      {"224 on with count 5 forces type 3", [] { p25_TestCmd224Apply(1, 5); }, 3, 1, 5},
      {"224 off while the type is 3 sets 0", [] { p25_TestCmd224Apply(0, 0); }, 0, 0, 0},
      {"221 with 3 switches 224 on with count 1", [] { p25_TestCmd221Apply(3); }, 3, 1, 1},
      {"224 off while the type is 2 keeps it",
       [] {
         p25_TestCmd221Apply(2);
         p25_TestCmd224Apply(0, 6);
       },
       2, 0, 6},
      {"221 with 3 keeps a count of 6", [] { p25_TestCmd221Apply(3); }, 3, 1, 6},
      {"221 with another type leaves 224", [] { p25_TestCmd221Apply(1); }, 1, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp(c.run);
    const P25TestOverrides* o = p25_TestOverrides();
    EXPECT_EQ(o->frame_type, c.frame_type);
    EXPECT_EQ(o->new_header.on, c.header_on);
    EXPECT_EQ(o->new_header.count, c.header_count);
  }
  // After a reset (done flags set), switching 223 or 224 on makes it live
  // again: counter and done cleared.
  Cp([] {
    P25TestOverrides* o = p25_TestOverrides();
    o->terminators.counter = 4;
    o->new_header.counter = 4;
    p25_LinkSettingsReset();
  });
  const P25TestOverrides* o = p25_TestOverrides();
  EXPECT_EQ(o->terminators.done, 1);
  EXPECT_EQ(o->new_header.done, 1);
  Cp([] {
    p25_TestCmd224Apply(1, 1);
    p25_TestCmd223Apply(1, 2);
    p25_TestCmd222Apply(1, 3);
  });
  EXPECT_EQ(o->new_header.on, 1);
  EXPECT_EQ(o->new_header.counter | o->new_header.done, 0u);
  EXPECT_EQ(o->terminators.on, 1);
  EXPECT_EQ(o->terminators.count, 2u);
  EXPECT_EQ(o->terminators.counter | o->terminators.done, 0u);
  EXPECT_EQ(o->ldu1_on, 1);
  EXPECT_EQ(o->ldu1_count, 3u);
  Cp([] { p25_TestCmd223Apply(0, 0); });
  EXPECT_EQ(o->terminators.on, 0);
}

TEST_F(LinkSettingsTest, ResetValues) {
  Cp([] {
    RadioSharedState* s = cp_SharedStateModify();
    s->LinkWord = s->LinkParameter = 5;
    s->AlgorithmId = 0x84;
    s->KeyId = 0x4321;
    P25TxState* t = p25_TxState();
    t->tx_active = t->busy_start = t->insertion_state = t->tsbk_crc = 1;
    t->current_type = 2;
    t->periodic_state = P25_SLOT_IN_USE;
    p25_TxAnalogRequestSet();
    const uint8_t lc[P25_LC_BYTES] = {0x49};
    p25_TxSetLinkControl(lc);
    p25_TxSetLowSpeedData(7);
    p25_DspParam106StoreA(1);
    p25_DspParam106StoreB(2);
    p25_DspParam106StoreC(3);
    p25_TestCmd220Apply(1, 250);
    p25_TestCmd222Apply(1, 1);
    p25_TestCmd223Apply(1, 1);
    p25_TestCmd224Apply(1, 1);
  });
  board_DspClearLogs();
  Cp([] { p25_LinkSettingsReset(); });
  const RadioSharedState* s = cp_SharedStateGet();
  EXPECT_EQ(s->LinkWord, 1u);
  EXPECT_EQ(s->LinkParameter, 1u);
  EXPECT_EQ(s->AlgorithmId, 128u);
  EXPECT_EQ(s->KeyId, 0u);
  const P25TxState* t = p25_TxState();
  EXPECT_EQ(p25_TxGetLowSpeedData(), 0xDEAD);
  EXPECT_EQ(t->current_type, P25_FRAME_NONE);
  EXPECT_EQ(t->tx_active | t->busy_start | t->insertion_state | t->tsbk_crc, 0);
  EXPECT_EQ(t->one_shot_flag, P25_SLOT_EMPTY);
  EXPECT_EQ(t->periodic_state, P25_SLOT_EMPTY);
  EXPECT_FALSE(p25_TxAnalogRequestGet());
  const P25Param106View v = p25_DspParam106View();
  EXPECT_EQ(v.cache, 100u);
  EXPECT_EQ(v.a | v.b, 0u);
  EXPECT_EQ(v.c, 3u);
  EXPECT_TRUE(Sent106().empty());
  const P25TestOverrides* o = p25_TestOverrides();
  EXPECT_EQ(o->ldu1_on | o->terminators.on | o->new_header.on, 0);
  EXPECT_EQ(o->terminators.done, 1);
  EXPECT_EQ(o->new_header.done, 1);
}

// The periodic item by the state of the one held: stored when empty, dropped
// otherwise, and logged with the state and the item's byte 3 while one is in
// use.
TEST_F(LinkSettingsTest, PeriodicItemByState) {
  for (uint8_t state = 0; state < 4; ++state) {
    SCOPED_TRACE(static_cast<int>(state));
    tk::ClearLogs();
    uint8_t item[P25_PERIODIC_ITEM_BYTES];
    for (uint8_t i = 0; i < P25_PERIODIC_ITEM_BYTES; ++i) item[i] = static_cast<uint8_t>(0x40 + i);
    Cp([&] {
      P25TxState* t = p25_TxState();
      std::memset(t->periodic_item, 0, sizeof t->periodic_item);
      t->periodic_state = state;
      p25_PeriodicItemPost(item);
      item[3] = 0;  // the post took a copy
    });
    const P25TxState* t = p25_TxState();
    EXPECT_EQ(t->periodic_state, state == 0 ? static_cast<uint8_t>(P25_SLOT_STORED) : state);
    EXPECT_EQ(t->periodic_item[3], state == 0 ? 0x43 : 0);
    EXPECT_EQ(t->periodic_item[21], state == 0 ? 0x55 : 0);
    std::vector<HalLogRecord> logged;
    for (const HalLogRecord& r : tk::Logs())
      if (r.line == P25_LOG_PERIODIC_BUSY) logged.push_back(r);
    ASSERT_EQ(logged.size(), state >= 2 ? 1u : 0u);
    if (!logged.empty()) {
      EXPECT_EQ(logged[0].aux1, state);
      EXPECT_EQ(logged[0].aux2, 0x43u);
    }
  }
}

TEST_F(LinkSettingsTest, StatisticsCountWhileEnabled) {
  Cp([] {
    p25_TxStatsCount(P25_STATS_SIGNALLING);  // off: nothing
    p25_TxStatsEnable();
  });
  EXPECT_EQ(Stored(), Rec({1}));
  Cp([] {
    p25_TxStatsCount(P25_STATS_SIGNALLING);
    p25_TxStatsCount(P25_STATS_VOICE_CLASS1);
    p25_TxStatsCount(P25_STATS_VOICE_CLASS1);
    p25_TxStatsCount(P25_STATS_VOICE_OTHER);
    p25_TxStatsCount(P25_STATS_DATA);
    p25_TxStatsCount(P25_STATS_DATA);
    p25_TxStatsCount(P25_STATS_DATA);
    p25_TxStatsCount(4);
    p25_LinkSettingsReset();
  });
  EXPECT_EQ(Stored(), Rec({1, 1, 2, 1, 3, 1})) << "each change written at once";
  EXPECT_TRUE(tk::Logged(P25_LOG_STATS_COUNTER));
  TxStatistics r{};
  Cp([&] { r = p25_TxStatsRead(); });
  EXPECT_EQ(r.enabled, 1);
  EXPECT_EQ(r.signalling, 1u);
  EXPECT_EQ(r.voice_class1, 2u);
  EXPECT_EQ(r.voice_other, 1u);
  EXPECT_EQ(r.data, 3u);
  EXPECT_EQ(r.link_inits, 1u);
  // Off: neither transmissions nor link initialisations count.
  Cp([] {
    p25_TxStatsDisable();
    p25_TxStatsCount(P25_STATS_DATA);
    p25_LinkSettingsReset();
  });
  EXPECT_EQ(Stored(), Rec({0, 1, 2, 1, 3, 1}));
  Cp([] { p25_TxStatsReset(); });
  EXPECT_EQ(Stored(), Rec({}));
  Cp([&] { r = p25_TxStatsRead(); });
  EXPECT_EQ(r.enabled | r.signalling | r.voice_class1 | r.voice_other | r.data | r.link_inits, 0u);
}

TEST_F(LinkSettingsTest, StatisticsCountersSaturate) {
  Cp([] {
    StoreStats({1, 0xFFFFFFFF, 0xFFFFFFFE, 0, 0, 0xFFFFFFFF});
    (void)p25_TxStatsRead();
    p25_TxStatsCount(P25_STATS_SIGNALLING);
    p25_TxStatsCount(P25_STATS_VOICE_CLASS1);
    p25_TxStatsCount(P25_STATS_VOICE_CLASS1);
    p25_LinkSettingsReset();
  });
  EXPECT_EQ(Stored(), Rec({1, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF}));
}

// Regression: after a restart the in-memory copy is zero; an enable or
// disable before any read wrote that zero copy over the stored counts.
TEST_F(LinkSettingsTest, EnableOrDisableAfterRestartKeepsStoredCounts) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<uint32_t> stored_after;
  };
  const Case cases[] = {
      {"enable", [] { p25_TxStatsEnable(); }, {1, 4, 5, 6, 7, 8}},
      {"disable", [] { p25_TxStatsDisable(); }, {0, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&] {
      StoreStats({1, 4, 5, 6, 7, 8});
      p25_LinkSettingsTestReset();  // power-up: the in-memory copy zeroed
      c.change();
    });
    EXPECT_EQ(Stored(), Rec(c.stored_after));
  }
  // A link initialisation after a restart reloads only while the in-memory
  // copy says counting is on, which it does not yet: nothing counted.
  Cp([] {
    StoreStats({1, 4, 5, 6, 7, 8});
    p25_LinkSettingsTestReset();
    p25_LinkSettingsReset();
    p25_TxStatsCount(P25_STATS_DATA);
  });
  EXPECT_EQ(Stored(), Rec({1, 4, 5, 6, 7, 8}));
  // Once read, counting goes on from the stored counts.
  Cp([] {
    (void)p25_TxStatsRead();
    p25_TxStatsCount(P25_STATS_DATA);
    p25_LinkSettingsReset();
  });
  EXPECT_EQ(Stored(), Rec({1, 4, 5, 6, 8, 9}));
}

}  // namespace
