// The serial command session on port 0 of a radio started in the field way:
// what a device sees for the lines it sends (golden frames computed by hand),
// line assembly, the release on '^', the frame's line end and its drop rule.
#include <gtest/gtest.h>

#include <string>

#include "core/identity.h"
#include "drivers/dev_object.h"
#include "storage/codeplug_db.h"
#include "tests/serial_cmd/scp_fixture.h"


// Activation: the session's line end at its creation, then report 31 with
// start mode 0 once the services start has run (the radio's first channel
// report and its not-ready report follow).
TEST_F(ScpTest, ActivationReportsStartModeZero) {
  EXPECT_EQ(start_output_.substr(0, 11), "\rp031F086\r.");
  EXPECT_NE(start_output_.find(Frame('p', "210010001") + "."), std::string::npos) << start_output_;
}

TEST_F(ScpTest, GoldenLines) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const std::string identity = std::string(sys_InstanceName()).substr(0, 32);
  const std::string long_line = "e" + std::string(180, '1') + "\r";  // 181 characters
  const Case cases[] = {
      {"q: the version", "q002F\r", ".m0854103.069A\r."},
      {"unknown letter", "x0028\r", ".e03001A7\r."},
      {"accepted without action", "e01XE2\r", "."},
      {"wrong checksum", "e01X00\r", ".e03002A6\r."},
      {"checksum digits not hex", "e01XZZ\r", ".e03002A6\r."},
      {"length one more than the payload", "d0401B95\r", ".e03003A5\r."},
      {"identity", "fv\r", "." + Frame(' ', identity)},
      {"f[ and f] accepted", "f[\r", "."},
      {"181 characters: the excess dropped, then the checksum fails", long_line, ".e03002A6\r."},
      {"'^' inside a line is data", "e02^X83\r", "."},
      {"bytes before a letter are skipped", "12 \n" + std::string("e01XE2\r"), "."},
      {"y answers 6", "y0027\r", ".e03006A2\r."},
      {"u answers 1", "u0200C9\r", ".e03001A7\r."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Send(c.in), c.out);
  }
}

// "f*" makes a wrong checksum an answer of its own (the expected checksum
// and CR) and the command still runs; "f!" ends that.
TEST_F(ScpTest, ChecksumTolerantLinesRunWithTheExpectedChecksum) {
  EXPECT_EQ(Send("f*\r"), ".");
  EXPECT_EQ(Send("e01X00\r"), ".E2\r");
  EXPECT_EQ(Send("x0000\r"), ".28\re03001A7\r.") << "then the command's own answer";
  EXPECT_EQ(Send("f!\r"), ".");
  EXPECT_EQ(Send("e01X00\r"), ".e03002A6\r.");
}

// An `a` or `s` line carries binary data: a CR within its declared length is
// data; the line ends at the first CR after it.
TEST_F(ScpTest, CrInsideABinaryPayloadDoesNotEndTheLine) {
  const std::string payload = "00" + std::string("abc\rdefghij") + "\r";  // L = 14 with two CRs
  const std::string line = scp_test::Line('a', payload);
  const std::string out = Send(line);
  EXPECT_EQ(out.substr(0, 1), ".");
  EXPECT_EQ(out.find("e03002"), std::string::npos) << out;
  EXPECT_EQ(out.find("e03003"), std::string::npos) << out;
}

TEST_F(ScpTest, BytesBeforeActivationNeverStartALine) {
  *scp_ModuleStateForTest()->port_active = false;
  EXPECT_EQ(Send("e01XE2\r"), "");
  tk::RunFor(500);
  *scp_ModuleStateForTest()->port_active = true;
  EXPECT_EQ(Send("e01XE2\r"), ".") << "nothing of the earlier bytes was kept";
}

// '^' before a line gives the port back to the default owner and posts the
// one-time power event.
TEST_F(ScpTest, CaretAtALineStartReleasesThePort) {
  ASSERT_EQ(io_PortGetOwner(0), SCP_PORT_OWNER);
  Type("^", 0);
  tk::RunFor(5);
  EXPECT_EQ(io_PortGetOwner(0), IO_PORT_OWNER_DEFAULT);
  tk::RunFor(20);
  EXPECT_EQ(scp_GetSession(), nullptr) << "freed on the PERS task";
}

// The frame is dropped when the port has less than len + 8 bytes of transmit
// space: a 0-length frame needs 8.
TEST_F(ScpTest, FrameDroppedWithoutTransmitSpace) {
  for (const uint16_t space : {7, 8}) {
    SCOPED_TRACE(space);
    board_SerialSetInstant(false);
    ScpSession* s = scp_GetSession();
    uint16_t have = 0;
    OnPers([&] {
      // Fill the transmit buffer down to `space` bytes (a write takes what fits).
      const std::string fill(64, 'F');
      for (int i = 0; i < 100 && io_DevGetTxSpace(s->device) > space; i++) {
        const uint16_t over = static_cast<uint16_t>(io_DevGetTxSpace(s->device) - space);
        (void)io_DevWrite(s->device, fill.data(), over < 64 ? over : 64);
      }
      have = io_DevGetTxSpace(s->device);
      scp_SendMessage(s, 'p', 0, "");
    });
    EXPECT_EQ(have, space);
    board_SerialSetInstant(true);
    tk::RunFor(200);
    const std::string out = Take();
    const std::string frame = Frame('p', "");
    EXPECT_EQ(out.size() >= frame.size() && out.compare(out.size() - frame.size(), frame.size(), frame) == 0,
              space == 8)
        << out.substr(out.size() > 10 ? out.size() - 10 : 0);
  }
}

TEST_F(ScpTest, RemoteSessionWithholdsFramesAndMarkers) {
  scp_AltSessionTestSet(true);
  EXPECT_EQ(Send("x0028\r"), "");
  scp_AltSessionTestSet(false);
  EXPECT_EQ(Send("x0028\r"), ".e03001A7\r.");
}

class ScpCrlfTest : public ScpTest {
 protected:
  void SetUp() override { Start({{{0x10932, 0}, 1}}); }
};

TEST_F(ScpCrlfTest, EveryFrameEndsWithCrLf) {
  EXPECT_EQ(start_output_.substr(0, 13), "\r\np031F086\r\n.");
  EXPECT_EQ(Send("x0028\r"), ".e03001A7\r\n.");
}

class ScpStartModeTest : public ScpTest {
 protected:
  void SetUp() override { Start({{{0x10903, 0}, 7}}); }
};

// Start mode 7 is not valid configuration: the session runs in line mode and
// says so once.
TEST_F(ScpStartModeTest, InvalidStartModeRunsInLineMode) {
  EXPECT_EQ(scp_GetSession()->start_mode, uint32_t{SCP_START_LINE});
  EXPECT_EQ(start_output_.substr(0, 11), "\rp031F086\r.");
  EXPECT_EQ(Send("x0028\r"), ".e03001A7\r.");
}

// The readers of codeplug table 0x109 that landed before the protocol read
// their fields at the widths the factory table gives them.
TEST_F(ScpTest, FactoryTable109ReadsEveryFieldOfItsReaders) {
  struct Field {
    uint32_t id;
    uint32_t width;
    uint32_t value;
  };
  const Field fields[] = {
      {0x10900, 1, 1},  {0x10901, 8, 0x11}, {0x10902, 8, 0x13}, {0x10903, 8, 0},    {0x10905, 16, 0xFFFF},
      {0x10906, 1, 0},  {0x10907, 8, 1},    {0x10908, 16, 0},   {0x10909, 16, 0},   {0x1090A, 8, 0xFF},
      {0x1090B, 8, 0},  {0x1090C, 8, 0xFF}, {0x1090D, 8, 0},    {0x10910, 32, 0},   {0x10911, 1, 0},
      {0x10912, 16, 0xFFFF}, {0x10915, 1, 0},    {0x10919, 1, 1},    {0x1091C, 1, 0},    {0x1091D, 1, 0},
      {0x1091F, 1, 0},  {0x10920, 1, 0},    {0x10921, 1, 0},    {0x10922, 16, 1},   {0x1092B, 1, 0},
      {0x1092D, 16, 0}, {0x1092E, 8, 0},    {0x10930, 1, 1},    {0x10931, 1, 1},    {0x10932, 1, 0},
  };
  DbInstance* h = db_AcquireInstance(1, nullptr);
  for (const Field& f : fields) {
    SCOPED_TRACE(f.id);
    DbFieldFormat format{};
    ASSERT_EQ(db_GetFieldFormat(h, 0x09, static_cast<uint8_t>(f.id & 0xFF), &format), 0u);
    EXPECT_EQ(format.width, f.width);
    EXPECT_EQ(db_ReadField(nullptr, f.id, 0, 0, f.width, 0, 0), f.value);
  }
  db_ReleaseInstance(&h);
}
