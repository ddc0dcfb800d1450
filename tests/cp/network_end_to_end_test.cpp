// A started radio on the factory codeplug and the board models selects
// channel 0: the network context registers, the channel link builds and
// prepares the network record, the conventional machine tunes the receiver
// to the channel's receive frequency and reaches LISTENING through the
// record's hooks, and the PERS task hears that the channel runs; a request
// then keys the transmitter on the channel's transmit frequency under the
// network's transmit time-out.
#include "core/bitfield.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/conv_requests.h"
#include "cp/channel/tx_timeout.h"
#include "cp/core/cp_task.h"
#include "cp/network/network_context.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/board/rf_fpga_model.h"
#include "storage/factory_codeplug.h"
#include "tests/cp/started_radio_fixture.h"

namespace {

class NetworkEndToEnd : public StartedRadioTest {
 protected:
  // The factory instance 1 with the transmit time-out of network 0 switched
  // on (its 30 s are the factory value).
  uint32_t BuildInstanceOne() override {
    static std::vector<FcValue> values;
    FcInstance inst = fc_FactoryInstance(1);
    values.assign(inst.values, inst.values + inst.valueCount);
    for (FcValue& v : values)
      if (v.id == 0x11506 && v.record == 0) v.number = 1;
    inst.values = values.data();
    return BuildCodeplugInstance(1, inst);
  }
};

TEST_F(NetworkEndToEnd, ChannelZeroReachesListening) {
  SelectChannelZero();
  EXPECT_EQ(board_RfFpgaRxFrequency(), 451'000'000);
  tk::RunFor(50);
  EXPECT_NE(std::find(Pers().begin(), Pers().end(), CP_EVT_CHANNEL_RUNNING), Pers().end());
  EXPECT_NE(std::find(Pers().begin(), Pers().end(), CP_MSG_CHANNEL_REGISTERED), Pers().end());
  EXPECT_EQ(cp_LastChannelGet(), 0u);
}

TEST_F(NetworkEndToEnd, RequestKeysOnTheTransmitFrequencyUnderTheTimeout) {
  SelectChannelZero();
  tk::RunFor(50);
  Pers().clear();
  static uint32_t done;
  done = 99;
  RunOnTask(TASK_CP, [] {
    static ConvRequest r{};
    r = ConvRequest{};
    r.kind = 1;
    r.client = CP_CONV_CLIENT_NONE;
    r.type = 2;
    cp_ConvOperationStart(
        &r, [](uint32_t result) { done = result; }, 0);
  });
  // The board's quiet channel permits at once.
  ASSERT_EQ(tk::RunUntil([] { return cp_ConvMachineView().state == CONV_TRANSMITTING; }, 100), KERN_RUN_CONDITION);
  EXPECT_EQ(done, 1u);
  EXPECT_NEAR(board_RfFpgaTxFrequency(), 451'000'000, 10) << "within the synthesizer's step";
  tk::RunFor(50);
  EXPECT_EQ(PersCount(CP_MSG_TX_LEVEL_REPORT), 2u) << "one at the key-up, one on air";

  // Pre-alert 10 s before the 30 s time-out, then the time-out itself.
  tk::RunFor(19'800);
  EXPECT_EQ(PersCount(CP_EVT_TX_PREALERT), 0u);
  tk::RunFor(200);
  EXPECT_EQ(PersCount(CP_EVT_TX_PREALERT), 1u);
  tk::RunFor(9'800);
  EXPECT_EQ(PersCount(CP_EVT_TX_TIMEOUT), 0u);
  tk::RunFor(200);
  EXPECT_EQ(PersCount(CP_EVT_TX_TIMEOUT), 1u);

  // The requester ends its activity: the transmitter de-keys and the channel listens again.
  RunOnTask(TASK_CP, [] { cp_ConvActivityEnd(0, true); });
  ASSERT_EQ(tk::RunUntil([] { return cp_ConvMachineView().state == CONV_LISTENING; }, 2'000), KERN_RUN_CONDITION);
  tk::RunFor(50);
  EXPECT_EQ(PersCount(CP_EVT_CONV_TX_ENDED), 1u);
  EXPECT_FALSE(cp_TxTimeoutView().timeout_running);
}

}  // namespace
