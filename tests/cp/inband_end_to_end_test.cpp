// A started radio on the factory codeplug and the board models carries in-band
// tone data: the PERS task's data service attaches its buffer to the modem,
// the channel selection gives the modem the radio as owner 3, DSP word
// records with a frame for the own selection reach the PERS task as a frame,
// and a message sent alone goes four words at a time into the tone encoder
// inside a conventional transmission that the modem's guard ends.
#include "core/bitfield.h"
#include "cp/channel/conv_machine.h"
#include "cp/core/cp_task.h"
#include "cp/core/radio_owner.h"
#include "cp/network/inband_modem.h"
#include "cp/network/inband_service.h"
#include "cp/network/network_context.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/board/dsp_model.h"
#include "storage/factory_codeplug.h"
#include "tests/cp/data_request_message.h"
#include "tests/cp/encoder_log.h"
#include "tests/cp/started_radio_fixture.h"

namespace {

using InbandEndToEnd = StartedRadioTest;

uint32_t Owner() {
  uint32_t o = 0;
  RunOnTask(TASK_CP, [&o] { o = cp_RadioOwnerGet(); });
  return o;
}

std::vector<size_t> EncoderWrites() {
  std::vector<size_t> out;
  for (const auto& c : board_DspCommands()) {
    if (c.opcode == 14 || c.opcode == 80) out.push_back(c.opcode);
    if (c.opcode == 18) out.push_back(c.items.at(0).data.size() / 2);
  }
  return out;
}

TEST_F(InbandEndToEnd, FramesComeInAndAMessageGoesOutAlone) {
  SelectChannelZero();
  tk::RunFor(50);
  EXPECT_EQ(Owner(), 3u);

  // A 4-byte frame for the own selection.
  Pers().clear();
  DecoderWords({0x3B28, 4, 0x0102, 0x0304, 0x0000});
  tk::RunFor(20);
  EXPECT_EQ(Pers(), (std::vector<uint16_t>{0x0C26, 0x0C25}));
  const InbandServiceView v = cp_InbandServiceView();
  EXPECT_EQ((std::vector<uint16_t>{v.frame_bytes, v.frame_words[0], v.frame_words[1]}),
            (std::vector<uint16_t>{4, 0x0102, 0x0304}));
  tk::RunFor(80);
  EXPECT_EQ(PersCount(0x0C27), 0u);
  tk::RunFor(40);
  EXPECT_EQ(PersCount(0x0C27), 1u);

  // Ten bytes sent alone: 9 words, as 4, 4, 1 on the encoder's requests.
  Pers().clear();
  board_DspClearLogs();
  uint16_t* buffer = cp_ServiceBlockGet();
  ASSERT_NE(buffer, nullptr);
  for (uint16_t i = 0; i < 5; ++i) buffer[i] = static_cast<uint16_t>(0x4142 + 0x202 * i);
  DataRequestFields f{};
  f.request_word = 0x05000000;
  f.operation_a = 100;  // the words start 100 ms after the key-up
  f.plain_count = 10;   // at the attached buffer's start
  f.check_flag = 1;
  std::vector<uint64_t> storage;
  sys_SendCopy(TASK_CP, tk_DataRequest(&storage, f));
  // The board's quiet channel permits at once; the key-up's transmit audio
  // starts the encoder's DSP service.
  ASSERT_EQ(tk::RunUntil([] { return cp_ConvMachineView().state == CONV_TRANSMITTING; }, 100), KERN_RUN_CONDITION);
  board_DspClearLogs();
  tk::RunFor(120);
  EXPECT_EQ(EncoderWrites(), (std::vector<size_t>{14, 80}));
  for (int i = 0; i < 3; ++i) DspEvent(15);
  EXPECT_EQ(EncoderWrites(), (std::vector<size_t>{14, 80, 4, 1}));
  EXPECT_EQ(PersCount(0x0C24), 0u);
  EXPECT_EQ(PersCount(0x0C0B), 1u) << "its request slot heard it started";
  EXPECT_EQ(PersCount(0x0C09), 0u);
  tk::RunFor(200);  // the guard: 1 x 14 + 112 ms after the last words
  EXPECT_EQ(PersCount(0x0C24), 1u);
  EXPECT_EQ(PersCount(0x0C09), 1u) << "and that it was sent, once";
  EXPECT_EQ(PersCount(0x0C0A), 0u);
  ASSERT_EQ(tk::RunUntil([] { return cp_ConvMachineView().state == CONV_LISTENING; }, 2'000), KERN_RUN_CONDITION);
}

}  // namespace
