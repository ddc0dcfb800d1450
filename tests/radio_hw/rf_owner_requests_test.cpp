// The decoder's digital-code restart from the stored receive set-up.
#include <string>

#include "radio_hw/rf_owner_requests.h"
#include "tests/radio_hw/signalling_fixture.h"

namespace {

SubaudibleSetup ReceiveSetup(uint8_t mode) {
  SubaudibleSetup s{};
  s.bytes[3] = mode;
  s.bytes[11] = 0x13;  // code 023, or a tone value
  return s;
}

class RfOwnerRequestTest : public SignallingTest {};

TEST_F(RfOwnerRequestTest, DigitalRestartNeedsAStoredCodeSetup) {
  struct Case {
    uint8_t mode;  // the stored receive set-up
    uint32_t logs;
    std::vector<uint16_t> sent;  // DCS decoder start (52) and its route (79)
  };
  const Case cases[] = {{SIG_MODE_NONE, 1, {}}, {SIG_MODE_TONE, 1, {}}, {SIG_MODE_CODE, 0, {52, 79}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.mode});
    SetUp();
    OnCp([&] {
      const SubaudibleSetup s = ReceiveSetup(c.mode);
      sig_DecoderSetup(&s);
      sig_DecoderStop();
    });
    board_DspClearLogs();
    OnCp([] { sig_DecoderDigitalRestart(); });
    EXPECT_EQ(tk::LogCount(IOTXRX_LINE_NO_DIGITAL_SETUP), c.logs);
    EXPECT_EQ(Ops({50, 52, 79}), c.sent);
    EXPECT_EQ(sig_DecoderModeGet(), c.mode == SIG_MODE_CODE ? SIG_MODE_CODE : sig_ReceiveMode());
    TearDown();
  }
}

}  // namespace
