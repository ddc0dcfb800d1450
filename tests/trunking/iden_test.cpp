// The channel identifier table: the frequency arithmetic and its bound
// forms, variable 20 (golden bytes, one commit per change, packing, the
// 33rd plan, an unreadable image, replay on load), the spacing that does
// not fit the record, the conditions of an identifier update and the
// copies made for an adjacent system.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "storage/block_manager.h"
#include "storage/nv_store.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "p25/diag/link_override.h"
#include "tests/trunking/site_kit.h"
#include "trunking/trk_iden.h"

namespace {

constexpr uint32_t kWacn = kKitWacn;
constexpr uint16_t kSystem = kKitSystem;

uint32_t Commits() {
  LbmVersion* v = fs_LbmOpenPartition(NV_PARTITION);
  const uint32_t n = fs_LbmGetVersionNumber(v);
  fs_LbmRelease(&v);
  return n;
}

TrkEvent IdenUp(uint32_t id, uint8_t identifier, uint32_t base, uint32_t spacing, int32_t offset, uint8_t slots) {
  TrkEvent e{};
  trk_EventWrite(&e, TRK_EV_ID, 4, id);
  trk_EventWrite(&e, TRK_EV_IDEN_BASE, 4, base);
  trk_EventWrite(&e, TRK_EV_IDEN_SPACING, 4, spacing);
  trk_EventWrite(&e, TRK_EV_IDEN_OFFSET, 4, static_cast<uint32_t>(offset));
  trk_EventWrite(&e, TRK_EV_IDEN_ID, 1, identifier);
  trk_EventWrite(&e, TRK_EV_IDEN_SLOTS, 1, slots);
  return e;
}

std::vector<uint8_t> Image() {
  std::vector<uint8_t> image(TRK_IDEN_IMAGE_BYTES);
  trk_IdenTestImage(image.data());
  return image;
}

std::vector<uint8_t> Stored() {
  std::vector<uint8_t> image(TRK_IDEN_IMAGE_BYTES);
  EXPECT_TRUE(nv_Read(TRK_NV_IDEN, image.data(), TRK_IDEN_IMAGE_BYTES));
  return image;
}

const std::vector<uint8_t> kEmptyRecord = {0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};

class IdenTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    Cp([] {
      trk_IdenInit();
    });
  }
  static void Cp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }
};

TEST_F(IdenTest, FrequencyArithmetic) {
  Cp([] {
    trk_IdenStore({851'006'250, 806'006'250, 12'500, 2}, 1, kSystem, kWacn);
    trk_IdenStore({851'006'250, 806'006'250, 12'500, 4}, 2, kSystem, kWacn);
    trk_IdenStore({769'006'250, 799'006'250, 6'250, 1}, 3, kSystem, kWacn);
    struct Case {
      TrkChannel channel;
      uint16_t system;
      uint32_t rx, tx, slot, slots;
    };
    const Case cases[] = {
        {{1, 101}, kSystem, 851'631'250, 806'631'250, 1, 2},  // carrier 50
        {{2, 101}, kSystem, 851'318'750, 806'318'750, 1, 4},  // carrier 25
        {{3, 101}, kSystem, 769'637'500, 799'637'500, 0, 1},
        {{3, 0}, kSystem, 769'006'250, 799'006'250, 0, 1},
        {{4, 101}, kSystem, 0, 0, 0, 1},   // unknown identifier
        {{1, 101}, 0x124, 0, 0, 0, 1},     // unknown system
        {{16, 101}, kSystem, 0, 0, 0, 1},  // beyond the identifiers
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << int(c.channel.identifier) << "/" << c.channel.number);
      EXPECT_EQ(trk_ChannelRxFrequency(c.channel, c.system, kWacn), c.rx);
      EXPECT_EQ(trk_ChannelTxFrequency(c.channel, c.system, kWacn), c.tx);
      EXPECT_EQ(trk_ChannelSlot(c.channel, c.system, kWacn), c.slot);
      EXPECT_EQ(trk_IdenSlotsPerCarrier(c.channel.identifier, c.system, kWacn), c.slots);
      // An explicitly given transmit channel uses the receive formula.
      EXPECT_EQ(trk_ChannelPairTxFrequency(c.channel, true, c.system, kWacn), c.rx);
      EXPECT_EQ(trk_ChannelPairTxFrequency(c.channel, false, c.system, kWacn), c.tx);
    }
  });
}

TEST_F(IdenTest, SiteAndHomeFormsFollowTheNetworkStatusAndTheNetworkType) {
  Cp([] {
    trk_IdenStore({851'006'250, 806'006'250, 12'500, 2}, 1, kSystem, kWacn);
    const TrkChannel c = {1, 101};
    // Network status not valid, not a trunked system.
    EXPECT_EQ(trk_SiteChannelRxFrequency(c), 0u);
    EXPECT_EQ(trk_SiteChannelTxFrequency(c), 0u);
    EXPECT_EQ(trk_SiteChannelSlot(c), 0u);
    EXPECT_EQ(trk_SiteSlotsPerCarrier(1), 1u);
    EXPECT_EQ(trk_HomeChannelRxFrequency(c), 0u);
    IdenEntry e{};
    EXPECT_EQ(trk_IdenLookupSite(&e, 1), 0u);
    TrkSiteOnSystem(kWacn, kSystem);
    EXPECT_EQ(trk_SiteChannelRxFrequency(c), 851'631'250u);
    EXPECT_EQ(trk_SiteChannelTxFrequency(c), 806'631'250u);
    EXPECT_EQ(trk_SiteChannelSlot(c), 1u);
    EXPECT_EQ(trk_SiteSlotsPerCarrier(1), 2u);
    EXPECT_EQ(trk_HomeChannelRxFrequency(c), 851'631'250u);
    EXPECT_EQ(trk_HomeChannelTxFrequency(c), 806'631'250u);
    EXPECT_EQ(trk_IdenLookupSite(&e, 1), 1u);
    EXPECT_EQ(e.spacing, 12'500u);
    // The link override's channel frequencies are the site's.
    EXPECT_EQ(trk_IdenFrequencyGet(1, 101, 1), 851'631'250u);
    EXPECT_EQ(trk_IdenFrequencyGet(1, 101, 0), 806'631'250u);
    cp_SharedStateModify()->NetworkType = 0;
    EXPECT_EQ(trk_HomeChannelRxFrequency(c), 0u);
  });
}

TEST_F(IdenTest, AnIdentifierUpdateIsPersistedOnceAsGoldenBytes) {
  uint32_t before = 0;
  Cp([&] {
    TrkSiteOnSystem(kWacn, kSystem);
    before = Commits();
    const TrkEvent e = IdenUp(0x3D, 1, 851'006'250, 12'500, -45'000'000, 2);
    trk_IdenOnUpdate(&e);
    trk_IdenOnUpdate(&e);  // the same plan again: nothing written
  });
  tk::RunFor(500);
  Cp([&] {
    EXPECT_EQ(Commits(), before + 1);
    const std::vector<uint8_t> image = Stored();
    EXPECT_EQ(image, Image());
    const std::vector<uint8_t> first(image.begin(), image.begin() + 20);
    EXPECT_EQ(first, (std::vector<uint8_t>{0x01, 0,    0,    0,    0xBE, 0xE0, 0x01, 0x23, 0x32, 0xB9,
                                           0x53, 0x2A, 0x30, 0x0A, 0xAD, 0xEA, 0x30, 0xD4, 0x02, 0x00}));
    for (uint32_t j = 1; j < TRK_IDEN_RECORDS; ++j)
      EXPECT_EQ(std::vector<uint8_t>(image.begin() + j * 20, image.begin() + j * 20 + 20), kEmptyRecord) << j;
    // A changed plan rewrites its own record; another identifier takes the next.
    const TrkEvent changed = IdenUp(0x3D, 1, 851'012'500, 12'500, -45'000'000, 2);
    const TrkEvent other = IdenUp(0x34, 2, 769'006'250, 6'250, 30'000'000, 1);
    trk_IdenOnUpdate(&changed);
    trk_IdenOnUpdate(&other);
    EXPECT_EQ(trk_IdenTestUsedRecords(), 2u);
    const std::vector<uint8_t> now = Image();
    EXPECT_EQ(now[0], 1);
    EXPECT_EQ(now[20], 2);
    EXPECT_EQ(std::vector<uint8_t>(now.begin() + 40, now.begin() + 60), kEmptyRecord);
  });
}

TEST_F(IdenTest, ThirtyThreePlansLoadReplayAndAnUnreadableImage) {
  Cp([] {
    // A fresh radio has no variable 20: the load saved 32 empty records.
    std::vector<uint8_t> empty;
    for (uint32_t j = 0; j < TRK_IDEN_RECORDS; ++j) empty.insert(empty.end(), kEmptyRecord.begin(), kEmptyRecord.end());
    EXPECT_EQ(Stored(), empty);
    EXPECT_EQ(trk_IdenTestUsedRecords(), 0u);
    // 33 persisted plans: 16 identifiers of three systems (the last only partly).
    for (uint32_t n = 0; n < 33; ++n)
      trk_IdenPut({851'000'000 + n * 1000, 806'000'000, 12'500, 1}, static_cast<uint8_t>(n % 16),
                  static_cast<uint16_t>(kSystem + n / 16), kWacn, true, TRK_IDEN_NO_RECORD);
    EXPECT_EQ(trk_IdenTestUsedRecords(), 32u);
    EXPECT_EQ(trk_ChannelRxFrequency({0, 0}, kSystem + 2, kWacn), 851'032'000u);  // usable at once
  });
  tk::RunFor(500);
  // A restart: the 32 persisted plans come back, the 33rd not.
  Cp([] {
    trk_IdenTestPowerUp();
    trk_IdenInit();
    EXPECT_EQ(trk_IdenTestUsedRecords(), 32u);
    EXPECT_EQ(trk_ChannelRxFrequency({0, 0}, kSystem, kWacn), 851'000'000u);
    EXPECT_EQ(trk_ChannelRxFrequency({15, 0}, kSystem + 1, kWacn), 851'031'000u);
    EXPECT_EQ(trk_ChannelRxFrequency({0, 0}, kSystem + 2, kWacn), 0u);
    // Replayed with their record indices: a changed plan rewrites its record.
    trk_IdenPut({851'500'000, 806'000'000, 12'500, 1}, 3, kSystem, kWacn, true, TRK_IDEN_NO_RECORD);
    EXPECT_EQ(trk_IdenTestUsedRecords(), 32u);
    const std::vector<uint8_t> image = Image();
    EXPECT_EQ(image[3 * 20], 3);
    EXPECT_EQ(image[3 * 20 + 8], 0x32);  // 851,500,000 = 0x32C0DBE0
    EXPECT_EQ(image[3 * 20 + 9], 0xC0);
  });
}

// A spacing above 65,535 Hz is kept exactly in memory, never truncated
// into the two bytes of the record.
TEST_F(IdenTest, ASpacingThatDoesNotFitIsUsedButNotPersisted) {
  Cp([] {
    TrkSiteOnSystem(kWacn, kSystem);
    const TrkEvent e = IdenUp(0x3D, 5, 851'006'250, 127'875, 0, 1);
    trk_IdenOnUpdate(&e);
    EXPECT_EQ(trk_ChannelRxFrequency({5, 2}, kSystem, kWacn), 851'006'250u + 2 * 127'875u);
    EXPECT_EQ(trk_IdenTestUsedRecords(), 0u);
    EXPECT_EQ(tk::LogCount(TRK_LOG_IDEN_SPACING), 1u);
  });
}

TEST_F(IdenTest, AnUpdateIsTakenOnlyOnAValidAllowedTrunkedSiteOutsideTheOverrideMode) {
  struct Case {
    const char* what;
    uint32_t type;
    bool network_valid;
    uint32_t home_wacn;
    uint32_t override_mode;
    bool taken;
  };
  const Case cases[] = {
      {"home system", 3, true, kWacn, 0, true},
      {"override mode 1", 3, true, kWacn, 1, true},
      {"override mode 2", 3, true, kWacn, 2, false},
      {"not trunked", 0, true, kWacn, 0, false},
      {"network status not valid", 3, false, kWacn, 0, false},
      {"system not allowed", 3, true, 0xBEE01, 0, false},
  };
  uint8_t identifier = 8;  // one per case: a plan taken earlier stays
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp([&c, identifier] {
      trk_SiteTestPowerUp();
      if (c.network_valid) TrkSiteOnSystem(kWacn, kSystem);
      RadioSharedState* s = cp_SharedStateModify();
      s->NetworkType = c.type;
      s->HomeWacn = c.home_wacn;
      TrkHomeFromSharedState();
      p25_LinkOverrideTestEdit()->active = c.override_mode > 1 ? 1 : 0;  // active: override mode 2
      const TrkEvent e = IdenUp(0x33, identifier, 851'006'250, 12'500, 0, 4);
      trk_IdenOnUpdate(&e);
      p25_LinkOverrideTestEdit()->active = 0;
      s->NetworkType = 3;
      s->HomeWacn = kWacn;
      TrkHomeFromSharedState();
      EXPECT_EQ(trk_IdenSlotsPerCarrier(identifier, kSystem, kWacn), c.taken ? 4u : 1u);
    });
    ++identifier;
  }
}

TEST_F(IdenTest, AnAdjacentSystemGetsTheCurrentPlansOfItsChannels) {
  struct Case {
    uint32_t wacn;     // in the event; 0 means the current WACN
    uint16_t system;   // the adjacent system
    uint16_t allowed;  // the one system allowed (the home system of the stand-in)
    uint8_t t, r;
    bool has_t, has_r;
  };
  const Case cases[] = {
      {0, 0x200, 0x200, 1, 2, true, true},         {0, 0x201, 0x201, 1, 1, true, true},
      {0, 0x202, 0x202, 3, 1, false, true},  // a plan the current system lacks is not copied
      {kWacn, 0x203, 0x203, 1, 2, true, true},     {0, 0x204, 0x205, 1, 2, false, false},  // not allowed
      {0xBEE01, 0x206, 0x206, 1, 2, false, false},  // another WACN: another, not allowed, system
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    Cp([&c] {
      TrkSiteOnSystem(kWacn, kSystem);
      trk_IdenStore({851'006'250, 806'006'250, 12'500, 1}, 1, kSystem, kWacn);
      trk_IdenStore({769'006'250, 799'006'250, 6'250, 2}, 2, kSystem, kWacn);
      cp_SharedStateModify()->HomeSystem = c.allowed;
      TrkHomeFromSharedState();
      TrkEvent e{};
      trk_EventWrite(&e, TRK_EV_ID, 4, 0x3C);
      trk_EventWrite(&e, TRK_EV_ADJ_WACN, 4, c.wacn);
      trk_EventWrite(&e, TRK_EV_ADJ_SYSTEM, 2, c.system);
      trk_EventWrite(&e, TRK_EV_STS_CHANNEL_T, 1, c.t);
      trk_EventWrite(&e, TRK_EV_STS_CHANNEL_R, 1, c.r);
      trk_IdenOnAdjacentStatus(&e);
      const uint32_t wacn = c.wacn != 0 ? c.wacn : kWacn;
      IdenEntry got{};
      EXPECT_EQ(trk_IdenLookup(&got, c.t, c.system, wacn), c.has_t ? 1u : 0u);
      EXPECT_EQ(trk_IdenLookup(&got, c.r, c.system, wacn), c.has_r ? 1u : 0u);
      if (c.has_r) {
        EXPECT_EQ(got.spacing, c.r == 1 ? 12'500u : 6'250u);
      }
    });
  }
  // The current system itself is no adjacent system: nothing new persisted.
  Cp([] {
    const uint32_t used = trk_IdenTestUsedRecords();
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, 0x3C);
    trk_EventWrite(&e, TRK_EV_ADJ_SYSTEM, 2, kSystem);
    trk_EventWrite(&e, TRK_EV_STS_CHANNEL_T, 1, 1);
    cp_SharedStateModify()->HomeSystem = kSystem;
    TrkHomeFromSharedState();
    trk_IdenOnAdjacentStatus(&e);
    EXPECT_EQ(trk_IdenTestUsedRecords(), used);
  });
}

}  // namespace

namespace {

// A preset record of table 0x1E7: set, identifier + 1, base, spacing,
// transmit offset, access type.
struct Preset {
  uint16_t set;
  uint8_t identifier_plus_one;
  uint32_t base;
  uint16_t spacing;
  int32_t offset;
  uint16_t access;
};

// Instance 1 of the factory codeplug with table 0x1E7 holding the presets
// (sorted by set, as the programming tool writes them).
uint32_t BuildPresets(const std::vector<Preset>& presets) {
  static std::vector<FcTable> tables;
  static std::vector<FcValue> values;
  FcInstance inst = fc_FactoryInstance(1);
  tables.assign(inst.tables, inst.tables + inst.tableCount);
  for (FcTable& t : tables)
    if (t.table == 0xE7) t.records = static_cast<uint16_t>(presets.size());
  values.assign(inst.values, inst.values + inst.valueCount);
  for (uint16_t r = 0; r < presets.size(); ++r) {
    const Preset& p = presets[r];
    const uint32_t fields[] = {p.set, p.identifier_plus_one, p.base, p.spacing, static_cast<uint32_t>(p.offset),
                               p.access};
    for (uint32_t f = 0; f < 6; ++f) values.push_back({0x1E700 + f, r, fields[f], nullptr, nullptr, 0});
  }
  inst.tables = tables.data();
  inst.values = values.data();
  inst.valueCount = static_cast<uint32_t>(values.size());
  return BuildCodeplugInstance(1, inst);
}

// Presets of one set are stored for the given system in memory only: the
// identifier is the field less one, access type 0 gives 1 slot and 1 gives
// 2; an unknown access type is logged and skipped while the others load; a
// plan the control channel broadcast is kept; a set without records is 13.
TEST_F(IdenTest, PresetsOfOneSetSeedTheTable) {
  ASSERT_EQ(BuildPresets({
                {1, 1, 851'006'250, 12'500, -45'000'000, 0},  // identifier 0
                {1, 3, 769'006'250, 6'250, 30'000'000, 1},    // identifier 2, two slots
                {1, 4, 770'000'000, 6'250, 0, 2},             // unknown access type
                {1, 5, 460'000'000, 12'500, 5'000'000, 0},    // identifier 4: broadcast already
                {3, 2, 450'000'000, 12'500, 5'000'000, 0},    // another set
            }),
            0u);
  tk::ClearLogs();
  uint32_t before = 0;
  Cp([&] {
    TrkSiteOnSystem(kWacn, kSystem);
    const TrkEvent broadcast = IdenUp(0x3D, 4, 851'500'000, 25'000, -45'000'000, 1);
    trk_IdenOnUpdate(&broadcast);
    before = trk_IdenTestUsedRecords();
    EXPECT_EQ(trk_IdenLoadPresets(1, kSystem, kWacn), 0u);
  });
  tk::RunFor(500);
  Cp([&] {
    struct Case {
      uint8_t identifier;
      bool known;
      IdenEntry plan;
    };
    const Case cases[] = {
        {0, true, {851'006'250, 806'006'250, 12'500, 1}},
        {1, false, {}},
        {2, true, {769'006'250, 799'006'250, 6'250, 2}},
        {3, false, {}},
        {4, true, {851'500'000, 806'500'000, 25'000, 1}},  // the broadcast wins
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(int(c.identifier));
      IdenEntry got{};
      ASSERT_EQ(trk_IdenLookup(&got, c.identifier, kSystem, kWacn), c.known ? 1u : 0u);
      if (c.known) {
        EXPECT_EQ(got, c.plan);
      }
    }
    EXPECT_EQ(trk_ChannelRxFrequency({2, 101}, kSystem, kWacn), 769'006'250u + 50 * 6'250u);
    EXPECT_EQ(trk_IdenTestUsedRecords(), before) << "presets are not persisted";
    EXPECT_EQ(tk::LogCount(TRK_LOG_IDEN_PRESET_ACCESS), 1u);
    // Set 3 for another system; sets without records.
    EXPECT_EQ(trk_IdenLoadPresets(3, 0x124, kWacn), 0u);
    EXPECT_EQ(trk_ChannelRxFrequency({1, 0}, 0x124, kWacn), 450'000'000u);
    EXPECT_EQ(trk_IdenLookup(nullptr, 1, kSystem, kWacn), 0u) << "only the system named";
    for (uint16_t set : {0, 2, 4}) EXPECT_EQ(trk_IdenLoadPresets(set, kSystem, kWacn), 13u) << set;
  });
  bool found = false;
  for (const HalLogRecord& l : tk::Logs())
    found = found || (l.line == TRK_LOG_IDEN_PRESET_ACCESS && l.aux1 == (1u << 16 | 2u) && l.aux2 == 2u);
  EXPECT_TRUE(found) << "set << 16 | record, value";
}

// The factory codeplug's preset set 1 plans identifier 1 of the factory
// site's system, on which its control channel 1-200 lies at 452.5 MHz; no
// other set and no other identifier is preset.
TEST_F(IdenTest, TheFactoryPresetSetPlansTheControlChannel) {
  ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
  constexpr uint32_t kFactoryWacn = 0xABCDE;
  constexpr uint16_t kFactorySystem = 0x123;
  Cp([] {
    EXPECT_EQ(trk_IdenLoadPresets(0, kFactorySystem, kFactoryWacn), 13u);
    EXPECT_EQ(trk_IdenLoadPresets(1, kFactorySystem, kFactoryWacn), 0u);
    for (uint8_t id = 0; id < 16; ++id) {
      EXPECT_EQ(trk_IdenLookup(nullptr, id, kFactorySystem, kFactoryWacn), id == 1 ? 1u : 0u) << int(id);
    }
    EXPECT_EQ(trk_ChannelRxFrequency({1, 200}, kFactorySystem, kFactoryWacn), 452'500'000u);
    EXPECT_EQ(trk_ChannelTxFrequency({1, 200}, kFactorySystem, kFactoryWacn), 457'500'000u);
  });
}

}  // namespace
