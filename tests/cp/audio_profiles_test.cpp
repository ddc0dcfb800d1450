// Audio profiles: loading over a codeplug, the condition codes, the
// evaluation's request bits, the profile type and mode maps, the route
// resources.
#include <gtest/gtest.h>

#include "drivers/accessory.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "radio_hw/subaudible.h"
#include "tests/cp/cp_audio_fixture.h"

namespace {

using Cmds = std::vector<std::pair<uint16_t, uint32_t>>;

class ProfilesTest : public CpAudioTest {};

TEST_F(ProfilesTest, LoadStartsBothGeneratorsThenSendsFlagsAndOptions) {
  // Record 0 (profile 3): B sound index 3, A sound index 9 (sound 10), both
  // mode index 4 (start mode 6, started at loading as 3 and 0).
  Codeplug({{{0x13B01, 0}, 2},
            {{0x13B05, 0}, 3},
            {{0x13B06, 0}, 4},
            {{0x13B02, 0}, 9},
            {{0x13B03, 0}, 4},
            {{0x12620, 0}, 1},
            {{0x12210, 0}, 0xFFFE}});
  OnCp([] { cp_AudioProfilesLoad(); });
  // Starting A re-sends the generators the DSP holds (B again).
  EXPECT_EQ(Log({26, 27, 32, 33, 90, 91}),
            (Cmds{{27, 3}, {33, 1}, {26, 10}, {27, 3}, {32, 0}, {90, 1}, {91, 1}}));
  const CpProfileView v = cp_AudioProfileView();
  EXPECT_EQ(v.index, 3u);
  EXPECT_EQ(v.type, 1u);  // the loaded profile's type waits for a selection
  EXPECT_EQ(v.profiles[3].type, 2u);
  EXPECT_EQ(v.profiles[3].mode_a, 6u);
  EXPECT_EQ(v.flag_a, 1u);
  EXPECT_EQ(v.flag_b, 0u);
  // The factory profiles 0..2 all name record 0.
  EXPECT_EQ(v.profiles[0].type, 2u);
  EXPECT_EQ(cp_HwModeSlotFind(2), 0u);
  EXPECT_EQ(cp_HwModeSlotFind(9), 3u);
  // The option pair goes to the IO_HI task as loaded (s16).
  board_DspClearLogs();
  OnCp([] { cp_AudioPairSet(1); });
  tk::RunFor(20);
  EXPECT_FALSE(Sent(88).empty());
}

TEST_F(ProfilesTest, SoundsOffAndOutOfTableIndicesLoadSilent) {
  Codeplug({{{0x13A01, 0}, 2}, {{0x13B05, 0}, 3}, {{0x13B02, 0}, 9}});
  OnCp([] { cp_AudioProfilesLoad(); });
  EXPECT_TRUE(Log({26, 27}).empty());
  EXPECT_EQ(cp_AudioProfileView().profiles[3].sound_b, 0u);

  cp_AudioProfilesTestReset();
  Codeplug({{{0x13B05, 0}, 31}, {{0x13B06, 0}, 6}});
  OnCp([] { cp_AudioProfilesLoad(); });
  EXPECT_TRUE(tk::Logged(CP_LOG_PROFILE_SOUND));
  EXPECT_TRUE(tk::Logged(CP_LOG_PROFILE_MODE));
  EXPECT_EQ(cp_AudioProfileView().profiles[3].sound_b, 0u);
  EXPECT_EQ(cp_AudioProfileView().profiles[3].mode_b, 0u);
}

TEST_F(ProfilesTest, ConditionCodes) {
  Codeplug();
  OnCp([] { cp_AudioProfilesLoad(); });
  struct Case {
    uint32_t index, signal, path_mode;
    bool want[8];  // codes 0..7 for generator A (code 7 only holds for B)
  };
  const Case cases[] = {
      {3, 0, 0, {false, false, false, false, true, false, false, false}},
      {3, 1, 0, {false, true, true, false, true, false, false, false}},
      {3, 1, 1, {false, true, true, false, true, false, true, false}},
      {3, 1, 2, {false, false, false, false, true, false, false, false}},
      {3, 2, 1, {false, false, false, false, true, false, false, false}},
      {0, 1, 1, {true, true, true, false, false, false, true, false}},
  };
  for (const Case& c : cases) {
    OnCp([&] {
      if (c.index != cp_AudioProfileView().index) cp_AudioProfileSelect(c.index);
      cp_SignalMonitorTestSet(c.signal, 0);
      path_SetMode(c.path_mode);
      for (uint32_t code = 0; code < 8; ++code) {
        EXPECT_EQ(cp_AudioConditionHolds(code, 0), c.want[code]) << c.index << c.signal << c.path_mode << code;
        // B: the same for codes 0..6 (code 7 follows the audio units).
        if (code < 7) {
          EXPECT_EQ(cp_AudioConditionHolds(code, 1), c.want[code]) << code;
        }
      }
      EXPECT_FALSE(cp_AudioConditionHolds(8, 1));
    });
  }
  // Code 2 also asks the subaudible squelch: a tone decoder set up and not
  // yet detecting keeps it shut while code 1 holds.
  OnCp([] {
    cp_SignalMonitorTestSet(1, 0);
    path_SetMode(1);
    SubaudibleSetup tone{};
    tone.bytes[3] = SIG_MODE_TONE;
    tone.bytes[10] = 0x03;
    tone.bytes[11] = 0xE8;
    tone.bytes[13] = 5;
    tone.bytes[14] = 7;
    sig_DecoderSetup(&tone);
    EXPECT_TRUE(cp_AudioConditionHolds(1, 0));
    EXPECT_FALSE(cp_AudioConditionHolds(2, 0));
    SubaudibleSetup none{};
    sig_DecoderSetup(&none);
    EXPECT_TRUE(cp_AudioConditionHolds(2, 0));
  });
  OnCp([] { path_SetMode(0); });
}

TEST_F(ProfilesTest, RequestBitsDriveTheFlagsAndHoldDefersSelection) {
  // Profile 3: A condition 5 (never), B condition 4 (index 3).
  Codeplug({{{0x13B04, 0}, 5}, {{0x13B07, 0}, 4}});
  OnCp([] { cp_AudioProfilesLoad(); });
  auto bit = [&](uint32_t b, uint32_t op) {
    cp_ModeFlagRequestPost({b, op});
    tk::RunFor(5);
    return cp_AudioProfileView();
  };
  EXPECT_EQ(bit(0, 1).flag_b, 0u);
  EXPECT_EQ(bit(1, 1).flag_b, 1u);
  EXPECT_EQ(bit(1, 0).flag_b, 0u);  // bit 0 still set
  EXPECT_EQ(bit(0, 0).flag_b, 1u);  // condition 4 holds again
  EXPECT_EQ(bit(3, 1).flag_a, 1u);
  EXPECT_EQ(bit(3, 0).flag_a, 0u);  // condition 5 never sets it
  EXPECT_EQ(bit(2, 1).flag_a, 0u);
  EXPECT_EQ(bit(2, 0).flag_a, 1u);  // clearing bit 2 sets the flag
  board_DspClearLogs();
  OnCp([] { cp_AudioToneEvaluate(); });
  // No bit set: both conditions decide (B: 4 holds, A: 5 never).
  EXPECT_EQ(Log({32, 33, 146}), (Cmds{{33, 0}, {32, 1}, {146, 0}}));

  // Held: selection deferred, evaluation off, bits still taken.
  OnCp([] {
    cp_AudioProfileHold();
    cp_AudioProfileSelect(2);
  });
  EXPECT_EQ(cp_AudioProfileView().index, 3u);
  board_DspClearLogs();
  EXPECT_EQ(bit(4, 1).current, CP_COND_RESOURCE);
  EXPECT_TRUE(Log({32, 33}).empty());
  EXPECT_EQ(cp_AudioProfileView().resources, 0u);
  OnCp([] { cp_AudioProfileRelease(); });
  EXPECT_EQ(cp_AudioProfileView().index, 2u);
  EXPECT_EQ(cp_AudioProfileView().resources, CP_RES_CONDITION);  // bit 4 applied at the evaluation
  OnCp([] { cp_ModeFlagTempSet(); });
  EXPECT_EQ(cp_AudioProfileView().current, CP_COND_RESOURCE | CP_COND_A_OFF);
  OnCp([] { cp_ModeFlagTempClear(); });
  EXPECT_EQ(cp_AudioProfileView().current, CP_COND_RESOURCE);
}

TEST_F(ProfilesTest, ProfileTypeAndModeMaps) {
  struct TypeCase {
    uint32_t type, ret;
    bool sends;
  };
  for (const TypeCase c : {TypeCase{1, 0, true}, {2, 1, true}, {5, 2, true}, {6, 3, true}, {3, 3, false}, {0, 0, false}}) {
    board_DspClearLogs();
    uint32_t ret = 99;
    OnCp([&] { ret = cp_AudioProfileTypeSet(c.type); });
    EXPECT_EQ(ret, c.ret) << c.type;
    EXPECT_EQ(Log({146}), (c.sends ? Cmds{{146, c.ret}} : Cmds{})) << c.type;
  }
  ASSERT_EQ(io_AccessoryGetSignal(3), 0u);
  struct MapCase {
    uint32_t mode, flag, type;
  };
  for (const MapCase c : {MapCase{0, 0, 1}, {1, 0, 2}, {2, 0, 1}, {3, 0, 1}, {4, 0, 6}, {5, 0, 1}, {5, 1, 5},
                          {6, 0, 5}, {7, 0, 1}, {9, 0, 1}}) {
    EXPECT_EQ(cp_HwModeMap(c.mode, c.flag), c.type) << c.mode << c.flag;
  }
  // Mode 3 has no profile type: logged, nothing sent.
  board_DspClearLogs();
  cp_HwModeRequestPost(3, 0);
  tk::RunFor(10);
  EXPECT_TRUE(tk::Logged(CP_LOG_HW_MODE));
  EXPECT_TRUE(Log({146}).empty());
  cp_HwModeRequestPost(5, 1);
  tk::RunFor(10);
  EXPECT_EQ(Log({146}), (Cmds{{146, 2}}));
}

TEST_F(ProfilesTest, RouteResources) {
  struct Step {
    uint32_t op, mask, set;
    uint8_t pending;
  };
  const Step steps[] = {
      {0, 0x10, 0x10, 1},  // routes on, not applied
      {0, 0x2, 0x12, 0},   // applied
      {0, 0x8, 0x1A, 0},   // entry 36 off, applied
      {1, 0x8, 0x12, 0},   // entry 36 on, applied
      {1, 0x2, 0x10, 0},
      {1, 0x10, 0, 0},     // the last: routes off, applied
      {1, 0x10, 0, 0},     // none held: nothing
      {2, 0x4, 0, 0},      // unknown op
      {0, 0, 0, 0},        // empty mask
  };
  for (const Step& s : steps) {
    OnCp([&] { cp_HwResourceAcquire(s.op, s.mask); });
    EXPECT_EQ(cp_AudioProfileView().resources, s.set) << s.op << " " << s.mask;
    EXPECT_EQ(cp_AudioProfileView().resources_pending, s.pending) << s.op << " " << s.mask;
  }
}

// The trunking guard bounds resource 16 (taken by CP event 0x1865): its
// expiry releases it when the trunking completion's 0x1866 never comes; a
// 0x1866 (cp_TrunkGuardRelease) before the expiry stops the guard and
// releases it. The fixture's CP task routes no events: the test runs the
// events' steps itself.
TEST_F(ProfilesTest, TrunkGuardBoundsResource16) {
  for (const bool completion : {false, true}) {
    SCOPED_TRACE(completion ? "0x1866 first" : "expiry");
    const uint32_t expiries = cp_TrunkGuardView().expiries;
    cp_StartTrunkGuard(0, 2000);
    OnCp([] { cp_HwResourceAcquire(0, CP_RES_TRUNK_GUARD); });
    EXPECT_TRUE(cp_TrunkGuardView().running);
    EXPECT_EQ(cp_AudioProfileView().resources & CP_RES_TRUNK_GUARD, CP_RES_TRUNK_GUARD);
    tk::RunFor(1900);
    EXPECT_EQ(cp_AudioProfileView().resources & CP_RES_TRUNK_GUARD, CP_RES_TRUNK_GUARD);
    if (completion) {
      OnCp([] { cp_TrunkGuardRelease(); });
      EXPECT_FALSE(cp_TrunkGuardView().running);
      EXPECT_EQ(cp_AudioProfileView().resources & CP_RES_TRUNK_GUARD, 0u);
      OnCp([] { cp_HwResourceAcquire(0, CP_RES_TRUNK_GUARD); });
      tk::RunFor(500);
      EXPECT_EQ(cp_TrunkGuardView().expiries, expiries) << "the stopped guard never expires";
      EXPECT_EQ(cp_AudioProfileView().resources & CP_RES_TRUNK_GUARD, CP_RES_TRUNK_GUARD);
      OnCp([] { cp_HwResourceAcquire(1, CP_RES_TRUNK_GUARD); });
    } else {
      tk::RunFor(200);
      EXPECT_EQ(cp_TrunkGuardView().expiries, expiries + 1);
      EXPECT_EQ(cp_AudioProfileView().resources & CP_RES_TRUNK_GUARD, 0u) << "the expiry gave it back";
    }
  }
}

}  // namespace
