// A control channel heard end to end: the receive path in the alternate
// state on a P25 trunked system plays TSBK frames built by the device model
// (network status, identifier update, RFSS status) through the decoders,
// the link upcall and the event bus to site status and the channel
// identifier table; the plan lands in the persistent store and survives a
// reboot; a status word from link control reaches the channel table.
#include <gtest/gtest.h>

#include <vector>

#include "cp/channel/channel_modes.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "p25/diag/link_log.h"
#include "pers/core/pers_routing.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/board/p25_tsbk.h"
#include "platform/testkit/p25_frames.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/p25/link_log_tap.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/trunking/learn_tap.h"
#include "tests/p25/alternate_fixture.h"
#include "tests/trunking/site_kit.h"
#include "tests/trunking/table_kit.h"
#include "trunking/operation_state.h"
#include "trunking/trk_config.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_site.h"
#include "trunking/trk_hunt_state.h"

namespace {

// The sites offered to the channel table.
std::vector<SiteRecord>& SiteE2eLearned() {
  static std::vector<SiteRecord> v;
  return v;
}

namespace pm = p25model;

constexpr uint16_t kNac = 0x293;
constexpr pm::Channel kCch = {1, 10};  // the kit's control channel

tk::P25Ten First10(const pm::Tsbk& t) {
  tk::P25Ten f{};
  for (size_t i = 0; i < f.size(); ++i) f[i] = t[i];
  return f;
}

DspP25RxFrame TsbkFrame(const pm::Tsbk& t) {
  return tk::P25Frame(tk::P25_DUID_TSDU, kNac, {tk::P25CrcBlock(First10(t))});
}

class SiteEndToEnd : public AlternateStateTest {
 protected:
  // What the hunt's start-up would do on the control channel.
  void StartTrunking() {
    TableKitRadio();  // the factory band (380..470 MHz): the kit's site moved into it
    RunOnTask(TASK_CP, [] {
      (void)cp_SetLinkUpcall(trk_LinkUpcall);
      RadioSharedState* s = cp_SharedStateModify();
      s->NetworkType = 3;
      s->HomeWacn = kKitWacn;
      s->HomeSystem = kKitSystem;
      TrkHomeFromSharedState();
      // The hunt's search over: the operation idle on the control channel
      // (the selection's start would otherwise scan the band for one).
      trk_OperationTestSet(TRK_OP_IDLE);
      cp_SetRxFrequency(kKitUhfRxHz);
      trk_SiteInit();
      trk_IdenInit();
      p25_LinkLogSetMode(5);
      for (uint32_t op : {0x3Au, 0x3Bu, 0x3Du}) (void)p25_LinkLogOspSet(op, 1);
      p25_LinkLogTapReset();
    });
  }
  static void Play(const std::vector<DspP25RxFrame>& frames) {
    board_DspP25RxScript(frames);
    tk::RunFor(300);
  }
};

TEST_F(SiteEndToEnd, BroadcastsMakeTheSiteKnownAndItsPlanSurvivesAReboot) {
  SelectP25Channel();
  StartTrunking();
  static std::vector<std::vector<uint8_t>> reports;
  reports.clear();
  pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
    if (id == TRK_MSG_SITE_REPORT) reports.emplace_back(b, b + n);
  });

  const pm::Tsbk iden = pm::IdenUp(1, 0x64, 5'000'000, 12'500, 450'000'000);
  // An identifier update before a valid network status is dropped.
  Play({TsbkFrame(iden)});
  RunOnTask(TASK_CP, [] { EXPECT_EQ(trk_ChannelRxFrequency({1, 10}, kKitSystem, kKitWacn), 0u); });
  Play({TsbkFrame(pm::NetworkStatus(1, kKitWacn, kKitSystem, kCch, 0x70)), TsbkFrame(iden),
        TsbkFrame(pm::RfssStatus(1, true, kKitSystem, 2, 3, kCch, 0x70))});

  RunOnTask(TASK_CP, [] {
    EXPECT_TRUE(trk_SiteIsKnown());
    EXPECT_EQ(trk_HuntTestEvaluations(), 2u);
    trk_SendSiteReport();
  });
  tk::RunFor(50);
  pers_MessageTap(nullptr);
  ASSERT_EQ(reports.size(), 1u);
  const std::vector<uint8_t>& r = reports[0];
  ASSERT_EQ(r.size(), 32u);
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 4, r.begin() + 24),
            (std::vector<uint8_t>{1, 0, 0, 0, 0x00, 0x0B, 0xEE, 0x00, 0x01, 0x23, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03,
                                  0x00, 0x70, 0x00, 0x01}));
  EXPECT_EQ(p25_LinkLogTapCount("NET_STS_BCST WACNID(bee00) SYSID(123)"), 1u);
  EXPECT_EQ(p25_LinkLogTapCount("IDEN_UP ID(1) Base RX(450000000) TX(455000000) S(12500) LCH(1)"), 1u);
  EXPECT_EQ(p25_LinkLogTapCount("RFSS_STS_BCST LRA(1) SYS(123) RF(2) Site(3) CId(1) CNum(10)"), 1u);

  // A status word of this site from link control, on a composite control
  // channel, reaches the channel table with the site's System ID.
  RunOnTask(TASK_CP, [] {
    (void)TrkKitTableEntry(1);
    SiteE2eLearned().clear();
    trk_ChannelTableTestSetLearnTap([](const SiteRecord* s) { SiteE2eLearned().push_back(*s); });
  });
  const pm::LcWord lc = pm::RfssStatusExplicitLc(1, 2, 3, {1, 12}, {2, 40}, 0x70);
  tk::P25Lc word{};
  for (size_t i = 0; i < word.size(); ++i) word[i] = lc[i];
  Play({tk::P25Frame(tk::P25_DUID_LDU1, kNac, {tk::P25Ldu1Block(word, 0)})});
  RunOnTask(TASK_CP, [] {
    trk_ChannelTableTestSetLearnTap(nullptr);
    const std::vector<SiteRecord>& learned = SiteE2eLearned();
    ASSERT_EQ(learned.size(), 1u);
    EXPECT_EQ(learned[0].systemId, kKitSystem);
    EXPECT_TRUE(learned[0].channelT == (TrkChannel{1, 12}));
    EXPECT_TRUE(learned[0].channelR == (TrkChannel{2, 40}));
    EXPECT_EQ(learned[0].explicitChannels, 1);
  });

  // After a reboot of this flash image the plan is there before any broadcast.
  tk::RunFor(500);  // the store's commit
  tk::MachineReset();
  BootFirmware(BOOTLDR_POWER_UP, CP_MSG_START_ALTERNATE2, true);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  tk::RunFor(200);
  RunOnTask(TASK_CP, [] {
    trk_IdenInit();
    EXPECT_EQ(trk_ChannelRxFrequency({1, 10}, kKitSystem, kKitWacn), kKitUhfRxHz);
  });
}

}  // namespace
