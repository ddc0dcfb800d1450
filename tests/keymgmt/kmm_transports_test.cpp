// The key management transports and the engine's part in the bearer
// sequence on a programmed radio: which transport a sequence start opens,
// the data service's access points, the key-fill start, the serial IP link's
// start and the hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp/network/data_service.h"
#include "drivers/serial_port_manager.h"
#include "keymgmt/keyfill/kfd_frame.h"
#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_facility_messages.h"
#include "keymgmt/kmm_transports.h"
#include "keymgmt/transport/kmm_udp.h"
#include "tests/keymgmt/kmm_timed_fixture.h"
#include "tests/core/boot_resets.h"
#include "tests/doubles/keymgmt/kmm_transport_recorder.h"

namespace {

void NoConfirm(ByteStream*, uint32_t) {}
void NoReceive(ByteStream*, uint32_t, uint32_t, uint32_t) {}

std::vector<std::string> TransportSends() {
  std::vector<std::string> out;
  for (const std::string& c : kmm_TransportRecorder()->calls)
    if (c.rfind("kmm_SendMessage ", 0) == 0) out.push_back(c.substr(16));
  return out;
}

class KmmTransportsTest : public KmmTimedTest {
 protected:
  void SetUp() override {
    KmmTimedTest::SetUp();
    kmm_TransportTestSet(0, 0);
    ResetKmmUdp();
    OnPers([] { kmm_SequenceEnd(); });  // closed, as at power-up
  }
  void TearDown() override {
    OnPers([] {
      kmm_SequenceEnd();
      kmm_TransportClose();
      ResetKmmEngine();
    });
    KmmTimedTest::TearDown();
  }
  static uint32_t Logged(uint32_t code) {
    uint32_t n = 0;
    for (const HalLogRecord& r : tk::Logs()) n += r.line == code ? 1 : 0;
    return n;
  }
};

TEST_F(KmmTransportsTest, ASequenceStartOpensTheTransportItsNetworkAsksFor) {
  struct Row {
    const char* name;
    uint32_t mode;
    uint32_t sequence;  // 0x1C80F of network 0
    uint32_t udp;       // 0x1E904 of profile 0
    bool endpointBusy;  // the UDP endpoint is already open
    bool open;
    uint32_t current;
    uint32_t pending;
  };
  const Row rows[] = {
      {"no sequence on the network", 0, 0, 1, false, false, 0, 0},
      {"mode 0 without UDP", 0, 1, 0, false, false, 0, 0},
      {"mode 0 with UDP: opened", 0, 1, 1, false, true, KMM_TRANSPORT_UDP, KMM_TRANSPORT_UDP},
      {"mode 0, endpoint refused", 0, 1, 1, true, false, 0, 0},
      {"mode 1: the data service", 1, 1, 0, false, true, KMM_TRANSPORT_DATA, 0},
      {"mode 2 declined", 2, 1, 1, false, false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteCodeplug({{{KMM_FIELD_SEQUENCE, 0}, {row.sequence, 1}}, {{KMM_FIELD_UDP_ENABLED, 0}, {row.udp, 16}}});
    static const Row* r;
    r = &row;
    OnPers([] {
      if (r->endpointBusy) {
        ASSERT_TRUE(kmm_SerialIpOpen());
      }
      kmm_IdleTimerTestReset();
      kmm_SequenceStart(r->mode, 0);
    });
    EXPECT_EQ(kmm_IsOpen(), row.open);
    EXPECT_EQ(kmm_TransportKind(), row.current);
    EXPECT_EQ(kmm_TransportTestPending(), row.pending);
    EXPECT_EQ(kmm_IdleTimerTestCalls().running, row.open) << "the idle timer runs while open";
    if (row.open) {
      EXPECT_EQ(kmm_IdleTimerTestCalls().lastPeriod, 2 * KMM_HOUR_MS);
    }
    OnPers([] { kmm_SequenceEnd(); });
    EXPECT_FALSE(kmm_IsOpen());
    EXPECT_EQ(kmm_TransportKind(), 0u);
    EXPECT_EQ(kmm_UdpState(), KMM_UDP_CLOSED) << "closed at the end";
    EXPECT_FALSE(kmm_IdleTimerTestCalls().running);
  }
}

TEST_F(KmmTransportsTest, TheTurnWaitsForMessage35OnlyWhenTheProfileSendsIt) {
  kmm_TransportTestSet(KMM_TRANSPORT_DATA, 0);
  OnPers([] { kmm_Open(); });
  OnPers([] { kmm_SequenceTurn(0); });
  EXPECT_TRUE(TransportSends().empty()) << "no message 35: the turn goes back at once";
  kmm_EngineTestSetProfileFlags(1, 0);
  OnPers([] { kmm_SequenceTurn(1); });
  EXPECT_TRUE(TransportSends().empty()) << "mode 1 sends none";
  OnPers([] { kmm_SequenceTurn(0); });
  // Message 35: no key-encryption key, the facility RSI; no answer asked.
  EXPECT_EQ(TransportSends(), std::vector<std::string>{"23000B0098967F74CBB14098967F 3 9999999 0 0"});
  EXPECT_TRUE(kmm_IsBusy());
  OnPers([] { kmm_OnSent(); });
  EXPECT_FALSE(kmm_IsBusy());
}

TEST_F(KmmTransportsTest, TheDataServiceNeedsBothAccessPoints) {
  static bool opened;
  OnPers([] { opened = kmm_TransportOpen(KMM_TRANSPORT_DATA, 0); });
  EXPECT_TRUE(opened);
  EXPECT_EQ(kmm_TransportKind(), KMM_TRANSPORT_DATA);
  tk::ClearLogs();
  OnPers([] { opened = kmm_TransportOpen(KMM_TRANSPORT_DATA, 0); });
  EXPECT_FALSE(opened) << "40 already taken";
  EXPECT_EQ(Logged(KMM_LOG_TRANSPORT_REFUSED), 1u);
  OnPers([] { kmm_TransportClose(); });
  EXPECT_EQ(kmm_TransportKind(), 0u);

  // 41 held by someone else: 40 is given back, the kind stays.
  OnPers([] {
    ASSERT_EQ(pd_ServiceRegister(KMM_SAP_SECOND, KMM_SAP_MFID, TASK_PERS, NoConfirm, NoReceive), 1u);
    opened = kmm_TransportOpen(KMM_TRANSPORT_DATA, 0);
  });
  EXPECT_FALSE(opened);
  EXPECT_EQ(kmm_TransportKind(), 0u);
  OnPers([] {
    EXPECT_EQ(pd_ServiceRegister(KMM_SAP_SEND, KMM_SAP_MFID, TASK_PERS, NoConfirm, NoReceive), 1u) << "40 free";
    pd_ServiceUnregister(KMM_SAP_SEND, KMM_SAP_MFID);
    pd_ServiceUnregister(KMM_SAP_SECOND, KMM_SAP_MFID);
  });
}

TEST_F(KmmTransportsTest, KeyloadingOpensTheEngineOnTheKeyFillLink) {
  kfd_FrameTestReset();
  OnPers([] { kmm_KeyfillPrepare(); });
  EXPECT_EQ(kmm_TransportKind(), KMM_TRANSPORT_KEYFILL);
  EXPECT_TRUE(kmm_IsOpen());
  EXPECT_TRUE(kmm_TransportIsLocal());
  // A second start in the same boot: the hooks stay, the refusal is logged.
  kmm_TransportTestSet(KMM_TRANSPORT_DATA, 0);
  tk::ClearLogs();
  OnPers([] { kmm_TransportKfdOpen(); });
  EXPECT_EQ(kmm_TransportKind(), KMM_TRANSPORT_DATA);
  EXPECT_EQ(Logged(KMM_LOG_TRANSPORT_REFUSED), 1u);
  kmm_TransportTestSet(0, 0);
}

TEST_F(KmmTransportsTest, TheSerialIpLinkTakesPort0AndCountsAsLocalWhileOpening) {
  OnPers([] { kmm_EngineModePost(0); }, 50);
  EXPECT_EQ(io_PortGetOwner(KMM_SERIAL_IP_PORT), KMM_SERIAL_IP_OWNER);
  EXPECT_TRUE(kmm_IsOpen());
  EXPECT_TRUE(kmm_TransportIsLocal());
  EXPECT_EQ(kmm_TransportTestPending(), KMM_TRANSPORT_LOCAL);
  OnPers([] { kmm_TransportOpened(1); });
  EXPECT_EQ(kmm_TransportKind(), KMM_TRANSPORT_LOCAL);
}

TEST_F(KmmTransportsTest, ARefusedSerialIpOpenLeavesTheAirTransportNotLocal) {
  WriteCodeplug({{{KMM_FIELD_SEQUENCE, 0}, {1, 1}}, {{KMM_FIELD_UDP_ENABLED, 0}, {1, 16}}});
  OnPers([] { kmm_SequenceStart(0, 0); });
  ASSERT_EQ(kmm_TransportTestPending(), KMM_TRANSPORT_UDP);
  static bool opened;
  OnPers([] { opened = kmm_SerialIpOpen(); });
  EXPECT_FALSE(opened);
  EXPECT_FALSE(kmm_TransportIsLocal());
  EXPECT_EQ(kmm_TransportTestPending(), KMM_TRANSPORT_UDP);
}

TEST_F(KmmTransportsTest, AReceiveStatusBecomesMessage39) {
  kmm_TransportTestSet(KMM_TRANSPORT_LOCAL, 0);
  OnPers([] {
    kmm_Open();
    kmm_TransportStatus(0x0102, 0x84, 9);
  });
  EXPECT_EQ(TransportSends(), std::vector<std::string>{"27000D0098967F74CBB1400084010209 0 9999999 0 0"});
  OnPers([] { kmm_TransportSent(nullptr, 0); });
  EXPECT_FALSE(kmm_IsBusy()) << "the sent hook ends the item";
}

}  // namespace
