// The device API's I/O lines and serial ports in a radio started as in the
// field on a codeplug whose line table gives two AUX lines inputs and one an
// output (each on a pin of its own): the line requests, two observers of two
// lines told of each line event through the digital I/O model, and the
// serial ports the port manager pairs, read and changed through their
// bridge.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "device_api/api_response.h"
#include "device_api/resources/io_lines.h"
#include "device_api/resources/serial_ports.h"
#include "drivers/dio.h"
#include "drivers/serial_port_manager.h"
#include "drivers/dio_test_hooks.h"
#include "drivers/uart.h"
#include "pers/services/io_functions.h"
#include "platform/board/io_ports.h"
#include "storage/factory_codeplug.h"
#include "tests/device_api/api_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace io_serial_test {

using Octets = coapt::Bytes;

constexpr uint16_t kPinA = 43;    // AUX_GPI2 (line 23, driver line 5): an input
constexpr uint16_t kPinB = 44;    // AUX_GPI3 (line 24, driver line 6): an input
constexpr uint16_t kPinOut = 40;  // AUX_GPIO4 (line 25, driver line 7): an output
constexpr uint32_t kOperationNone = 17;
constexpr uint32_t kFunctionSpare = 64;

struct LineAnswer {
  int result;
  uint32_t code;
  Octets payload;
  std::string Text() const { return std::string(payload.begin(), payload.end()); }
};

void PutVarint(Octets* out, uint64_t v) {
  do {
    const auto b = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
    out->push_back(v != 0 ? (b | 0x80) : b);
  } while (v != 0);
}

// Varint fields (tag, value) in order.
Octets VarintFields(const std::vector<std::pair<uint32_t, uint64_t>>& fields) {
  Octets out;
  for (const auto& [tag, value] : fields) {
    PutVarint(&out, tag << 3);
    PutVarint(&out, value);
  }
  return out;
}

// Repeated text field 1 of pb_IOList and pb_SerialPorts.
Octets Names(const std::vector<std::string>& names) {
  Octets out;
  for (const std::string& n : names) {
    out.push_back(0x0A);
    out.push_back(static_cast<uint8_t>(n.size()));
    out.insert(out.end(), n.begin(), n.end());
  }
  return out;
}

Octets Status(bool level, uint32_t events, const std::string& name, uint32_t direction) {
  Octets out = VarintFields({{1, level ? 1u : 0u}, {2, events}});
  out.push_back(0x1A);
  out.push_back(static_cast<uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  const Octets tail = VarintFields({{4, direction}});
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Instance 1 of the factory with three line records: AUX_GPI2 and AUX_GPI3
// inputs (an operation that does nothing), AUX_GPIO4 an output.
const FcInstance& WithLines() {
  static FcInstance one;
  static std::vector<FcTable> tables;
  static std::vector<FcValue> values;
  one = fc_FactoryInstance(1);
  tables.assign(one.tables, one.tables + one.tableCount);
  for (FcTable& t : tables) {
    if (t.table == 0x37) t.records = 3;
  }
  values.assign(one.values, one.values + one.valueCount);
  const uint32_t records[3][4] = {{23, kOperationNone, IO_DIRECTION_INPUT, 1},
                                  {24, kOperationNone, IO_DIRECTION_INPUT, 1},
                                  {25, kFunctionSpare, IO_DIRECTION_OUTPUT, 1}};
  const uint32_t ids[4] = {IO_FIELD_LINE, IO_FIELD_ROLE, IO_FIELD_DIRECTION, IO_FIELD_LEVEL};
  for (uint16_t r = 0; r < 3; ++r) {
    for (uint32_t f = 0; f < 4; ++f) {
      const FcValue v = {ids[f], r, records[r][f], nullptr, nullptr, 0};
      bool replaced = false;
      for (FcValue& old : values) {
        if (old.id == v.id && old.record == v.record) {
          old = v;
          replaced = true;
        }
      }
      if (!replaced) values.push_back(v);
    }
  }
  one.tables = tables.data();
  one.values = values.data();
  one.valueCount = static_cast<uint32_t>(values.size());
  return one;
}

class FieldRadioTest : public apitest::ApiTest {
 protected:
  void BootRadio() override {
    tk::MachineTest::SetUp();
    board_FactoryImageWrite(FactoryImage{});
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    for (uint8_t i = 0; i < 4; i++) ASSERT_EQ(BuildCodeplugInstance(i, i == 1 ? WithLines() : fc_FactoryInstance(i)), 0u);
    tk::RunFor(500);
    tk::MachineReset();
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    // Pins of their own for the three driver lines before the start claims them.
    io_DioTestSetLine(5, kPinA, IO_DIO_NO_PIN, IO_DIO_KIND_INPUT);
    io_DioTestSetLine(6, kPinB, IO_DIO_NO_PIN, IO_DIO_KIND_INPUT);
    io_DioTestSetLine(7, kPinOut, IO_DIO_NO_PIN, IO_DIO_KIND_OUTPUT);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
    tk::ClearLogs();
  }

  // One request (path with its queries) handed to a handler on PERS.
  // locked: no other task runs until the handler has returned.
  static LineAnswer Handle(int (*handler)(const CoapMessage*, CoapMessage*), uint32_t method, const std::string& path,
                           bool observe = false, const Octets& payload = {}, bool locked = false) {
    LineAnswer a{};
    RunOnTask(TASK_PERS, [&] {
      if (locked) kern_SchedLock();
      const auto n = static_cast<uint16_t>(payload.size());
      CoapMessage* request = coap_NewMessage(COAP_TYPE_CON, method, 1, payload.data(), n, n, 0, 0);
      EXPECT_EQ(coap_AddPathOptions(&request->options, path.c_str()), COAP_OK);
      if (observe) {
        EXPECT_EQ(coap_InsertOption(&request->options, COAP_OPTION_OBSERVE, nullptr, 0), COAP_OK);
      }
      CoapMessage* response = coap_NewResponse(request, 0, COAP_RESPONSE_BUFFER);
      a.result = handler(request, response);
      a.code = response->code;
      a.payload.assign(response->payload, response->payload + response->payload_length);
      coap_FreeMessage(request);
      coap_FreeMessage(response);
      if (locked) kern_SchedUnlock();
    });
    return a;
  }
  // The logical level the driver reads on a line without a pin of its own.
  static bool Level(uint32_t line) {
    bool high = false;
    RunOnTask(TASK_PERS, [&] { high = io_DioGetInput(static_cast<uint8_t>(io_DioLineFromPinNumber(line))) == 1; });
    return high;
  }
  static uint32_t Count(uint32_t line) {
    uint32_t n = 0;
    RunOnTask(TASK_PERS, [&] { n = pers_IoLineCount(line); });
    return n;
  }
  // Notifications not seen before, by the last token byte (the request's
  // message id), each acknowledged.
  std::map<uint8_t, std::vector<Octets>> NewNotifications() {
    std::map<uint8_t, std::vector<Octets>> out;
    for (const coapt::Parsed& p : apitest::Answers()) {
      if (p.type != COAP_TYPE_CON || !p.Has(COAP_OPTION_OBSERVE) || !seen_.insert(p.mid).second) continue;
      out[p.token.back()].push_back(p.payload);
      FromPeer(Octets{0x60, 0x00, static_cast<uint8_t>(p.mid >> 8), static_cast<uint8_t>(p.mid)});
    }
    tk::RunFor(20);
    return out;
  }
  std::set<uint16_t> seen_;
};

const std::vector<std::string> kAllLines = {"AUX_GPI1",  "AUX_GPI2",  "AUX_GPI3",  "AUX_GPIO4", "AUX_GPIO5",
                                            "AUX_GPIO6", "AUX_GPIO7", "IOP_GPIO1", "IOP_GPIO2", "IOP_GPIO3",
                                            "IOP_GPIO4", "IOP_GPIO5", "IOP_GPIO6", "IOP_GPIO7"};

TEST_F(FieldRadioTest, LineRequests) {
  struct Case {
    uint32_t method;
    const char* path;
    bool observe;
    uint32_t code;
    const char* text;  // error text, or null for the payload below
    Octets payload;
  };
  const Case cases[] = {
      {COAP_CODE_GET, "io/v0", false, COAP_CODE_CONTENT, nullptr, Names(kAllLines)},
      {COAP_CODE_GET, "io/v0?type=OUT", false, COAP_CODE_CONTENT, nullptr, Names({"AUX_GPIO4"})},
      {COAP_CODE_GET, "io/v0?type=I", false, COAP_CODE_CONTENT, nullptr, Names({"AUX_GPI2", "AUX_GPI3"})},
      {COAP_CODE_GET, "io/v0?type=input", false, COAP_CODE_BAD_REQUEST, "GetLineNames:1092:Undef direction in query",
       {}},
      {COAP_CODE_GET, "io/v0?type=OUTPUTS", false, COAP_CODE_BAD_REQUEST, "Undef direction in query", {}},
      // Seven characters of AUX_GPI1 name no line: the names list, which
      // refuses queries.
      {COAP_CODE_GET, "io/v0?pin=AUX_GPI", false, COAP_CODE_BAD_REQUEST, "Req should not contain URI queries", {}},
      {COAP_CODE_GET, "io/v0?other=1", false, COAP_CODE_BAD_REQUEST, "Req should not contain URI queries", {}},
      {COAP_CODE_GET, "io/v0", true, COAP_CODE_BAD_REQUEST, "Observing GPIO lines are not supported", {}},
      {COAP_CODE_GET, "io/v0?pin=AUX_GPI3", true, COAP_CODE_CONTENT, nullptr,
       Status(false, Count(24), "AUX_GPI3", API_IO_DIRECTION_INPUT)},
      {COAP_CODE_GET, "io/v0?pin=AUX_GPIO4", false, COAP_CODE_CONTENT, nullptr,
       Status(false, Count(25), "AUX_GPIO4", API_IO_DIRECTION_OUTPUT)},
      {COAP_CODE_GET, "io/v0?pin=IOP_GPIO7", false, COAP_CODE_CONTENT, nullptr,
       Status(Level(35), 0, "IOP_GPIO7", API_IO_DIRECTION_UNASSIGNED)},
      {COAP_CODE_PUT, "io/v0?pin=AUX_GPI2", false, COAP_CODE_SERVICE_UNAVAILABLE, "SetLine:1102:Setting IO state Error",
       {}},
      {COAP_CODE_PUT, "io/v0", false, COAP_CODE_NOT_FOUND, "Line to set not found from ID", {}},
      {COAP_CODE_DELETE, "io/v0?pin=aux_gpio4", false, COAP_CODE_NOT_FOUND, "Line to clear not found from ID", {}},
      {COAP_CODE_DELETE, "io/v0?pin=IOP_GPIO7", false, COAP_CODE_SERVICE_UNAVAILABLE, "Clearing IO state Error", {}},
  };
  for (const Case& c : cases) {
    const LineAnswer a = Handle(HandleLineReq, c.method, c.path, c.observe);
    EXPECT_EQ(a.code, c.code) << c.path;
    if (c.text != nullptr) {
      EXPECT_NE(a.Text().find(c.text), std::string::npos) << c.path << ": " << a.Text();
    } else {
      EXPECT_EQ(a.payload, c.payload) << c.path;
    }
  }

  // The output is driven high, then low.
  EXPECT_EQ(Handle(HandleLineReq, COAP_CODE_PUT, "io/v0?pin=AUX_GPIO4").code, API_CODE_CHANGED);
  EXPECT_TRUE(board_IoPinLatch(kPinOut));
  const LineAnswer cleared = Handle(HandleLineReq, COAP_CODE_DELETE, "io/v0?pin=AUX_GPIO4");
  EXPECT_EQ(cleared.code, API_CODE_DELETED);
  EXPECT_TRUE(cleared.payload.empty());
  EXPECT_FALSE(board_IoPinLatch(kPinOut));
}

TEST_F(FieldRadioTest, EachLineEventNotifiesEveryObserverWithItsOwnLine) {
  FromPeer(Get(0x901, "io/v0?pin=AUX_GPI2", true));
  FromPeer(Get(0x902, "io/v0?pin=AUX_GPI3", true));
  tk::RunFor(50);
  ASSERT_EQ(apitest::Answers().size(), 2u);
  EXPECT_EQ(apitest::Answers()[0].payload, Status(false, Count(23), "AUX_GPI2", API_IO_DIRECTION_INPUT));
  EXPECT_EQ(apitest::Answers()[1].payload, Status(false, Count(24), "AUX_GPI3", API_IO_DIRECTION_INPUT));

  struct Step {
    uint16_t pin;
    bool level_a;
    bool level_b;
  };
  for (const Step& s : {Step{kPinA, true, false}, Step{kPinB, true, true}, Step{kPinA, false, true}}) {
    const uint32_t before = Count(s.pin == kPinA ? 23 : 24);
    board_IoPinSetInput(s.pin, s.pin == kPinA ? s.level_a : s.level_b);
    tk::RunFor(100);
    EXPECT_EQ(Count(s.pin == kPinA ? 23 : 24), before + 1) << s.pin;
    const auto n = NewNotifications();
    ASSERT_EQ(n.size(), 2u) << s.pin;
    ASSERT_EQ(n.at(0x01).size(), 1u);
    ASSERT_EQ(n.at(0x02).size(), 1u);
    EXPECT_EQ(n.at(0x01)[0], Status(s.level_a, Count(23), "AUX_GPI2", API_IO_DIRECTION_INPUT)) << s.pin;
    EXPECT_EQ(n.at(0x02)[0], Status(s.level_b, Count(24), "AUX_GPI3", API_IO_DIRECTION_INPUT)) << s.pin;
  }
}

// ---- Serial ports ---------------------------------------------------------------------------

constexpr PortListenerRecord kNonePaired = {{{0, IO_PORT_NONE, 0}, {0, IO_PORT_NONE, 0}, {0, IO_PORT_NONE, 0}}};
constexpr PortListenerRecord kAllPaired = {{{10, 5, 4000}, {11, 6, 4001}, {12, 7, 4002}}};

void Store(const PortListenerRecord& table) {
  RunOnTask(TASK_PERS, [&] { api_StoreSerialPortTable(&table); });
}

// pb_SerialPortInfo of a port with network port 4000 (0xA0 0x1F), its baud
// rate and API flow control, and the XON/XOFF pair when given.
Octets PortInfo(uint64_t baud, uint32_t flow, int xon = -1, int xoff = -1) {
  Octets out = VarintFields({{1, 4000}, {2, 1200}, {2, 2400}, {2, 4800}, {2, 9600}, {2, 14400}, {2, 19200}, {2, 28800},
                       {2, 38400}, {2, 115200}, {3, baud}, {4, 1}, {4, 2}, {4, 3}, {5, flow}});
  if (xon >= 0) {
    const Octets pair = VarintFields({{7, static_cast<uint64_t>(xon)}, {9, static_cast<uint64_t>(xoff)}});
    out.insert(out.end(), pair.begin(), pair.end());
  }
  return out;
}

void SetPortConfig(uint8_t port, const SerialPortConfig& c) {
  RunOnTask(TASK_PERS, [&] { io_DevSetConfig(io_PortGetDevice(port), &c); });
}
SerialPortConfig PortConfig(uint8_t port) {
  SerialPortConfig c{};
  RunOnTask(TASK_PERS, [&] { io_DevGetConfig(io_PortGetDevice(port), &c); });
  return c;
}

TEST_F(FieldRadioTest, SerialPortsListAndReport) {
  Store(kNonePaired);
  LineAnswer a = Handle(HandleSerialPortReq, COAP_CODE_GET, "serial/v0");
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_TRUE(a.payload.empty());
  EXPECT_EQ(Handle(HandleSerialPortReq, COAP_CODE_GET, "serial/v0?port=ACC").code, COAP_CODE_NOT_FOUND);

  Store(kAllPaired);
  EXPECT_EQ(Handle(HandleSerialPortReq, COAP_CODE_GET, "serial/v0").payload, Names({"ACC", "AUX", "IOP"}));
  // The ACC port: 19200 baud (rate code 5), no flow control.
  SetPortConfig(0, {5, 0, 0x11, 0x13, 0});
  for (const char* name : {"ACC", "MIC", "A"}) {
    a = Handle(HandleSerialPortReq, COAP_CODE_GET, std::string("serial/v0?port=") + name);
    EXPECT_EQ(a.code, COAP_CODE_CONTENT) << name;
    EXPECT_EQ(a.payload, PortInfo(19200, API_SERIAL_FLOW_NONE)) << name;
  }
  // AUXILIARY is the AUX port, paired with network port 4001; the channel
  // has no device until an owner opens it: its opening settings.
  a = Handle(HandleSerialPortReq, COAP_CODE_GET, "serial/v0?port=AUXILIARY");
  ASSERT_EQ(a.code, COAP_CODE_CONTENT);
  Octets aux = PortInfo(19200, API_SERIAL_FLOW_NONE);
  aux[1] = 0xA1;
  EXPECT_EQ(a.payload, aux);
  a = Handle(HandleSerialPortReq, COAP_CODE_GET, "serial/v0?port=XYZ");
  EXPECT_EQ(a.code, COAP_CODE_NOT_FOUND);
  EXPECT_NE(a.Text().find("GetSerialPortInfo:1214:port not available"), std::string::npos) << a.Text();

  // Rate code 10 has no rate of its own; XON/XOFF flow shows its pair.
  SetPortConfig(0, {10, 1, 0x21, 0x23, 0});
  EXPECT_EQ(Handle(HandleSerialPortReq, COAP_CODE_GET, "serial/v0?port=ACC").payload,
            PortInfo(115200, API_SERIAL_FLOW_XON_XOFF, 0x21, 0x23));
  // A flow control of no API value reports 0.
  SetPortConfig(0, {3, 5, 0x11, 0x13, 0});
  EXPECT_EQ(Handle(HandleSerialPortReq, COAP_CODE_GET, "serial/v0?port=ACC").payload, PortInfo(9600, 0));
}

TEST_F(FieldRadioTest, SerialPortChangesRefused) {
  Store(kAllPaired);
  struct Case {
    const char* what;
    const char* path;
    Octets payload;
    uint32_t code;
  };
  const Case cases[] = {
      {"no port", "serial/v0", VarintFields({{1, 9600}, {2, 1}}), COAP_CODE_NOT_FOUND},
      {"unknown port", "serial/v0?port=XYZ", VarintFields({{1, 9600}, {2, 1}}), COAP_CODE_NOT_FOUND},
      {"no payload", "serial/v0?port=ACC", {}, COAP_CODE_BAD_REQUEST},
      {"undecodable", "serial/v0?port=ACC", {0x08, 0xFF}, COAP_CODE_BAD_REQUEST},
      {"above 115200", "serial/v0?port=ACC", VarintFields({{1, 115201}, {2, 1}}), COAP_CODE_BAD_REQUEST},
      {"no baud rate", "serial/v0?port=ACC", VarintFields({{2, 1}}), COAP_CODE_BAD_REQUEST},
      {"flow 0", "serial/v0?port=ACC", VarintFields({{1, 9600}, {2, 0}}), COAP_CODE_BAD_REQUEST},
      {"XON/XOFF without XOFF", "serial/v0?port=ACC", VarintFields({{1, 9600}, {2, 2}, {3, 0x11}}), COAP_CODE_BAD_REQUEST},
      {"field 5", "serial/v0?port=ACC", VarintFields({{1, 9600}, {2, 1}, {5, 8}}), COAP_CODE_BAD_REQUEST},
      {"field 9", "serial/v0?port=ACC", VarintFields({{1, 9600}, {2, 1}, {9, 0}}), COAP_CODE_BAD_REQUEST},
  };
  for (const Case& c : cases) {
    const LineAnswer a = Handle(HandleSerialPortReq, COAP_CODE_PUT, c.path, false, c.payload);
    EXPECT_EQ(a.code, c.code) << c.what;
    const char* text =
        c.code == COAP_CODE_NOT_FOUND ? "port not available" : "HandleSerialPortReq:1219:Decode serial port settings";
    EXPECT_NE(a.Text().find(text), std::string::npos) << c.what << ": " << a.Text();
  }
  // No refused change asked for a pairing.
  tk::RunFor(50);
  EXPECT_EQ(io_PortGetOwner(0), IO_PORT_OWNER_DEFAULT);
}

TEST_F(FieldRadioTest, FirstSerialChangeWaitsForThePairing) {
  // The factory pairing table pairs the ACC port with network port 5 (TCP 4000).
  const SerialBridgeRecord r = api_SerialRecords()[0];
  ASSERT_EQ(r.partner, 5u);
  ASSERT_EQ(r.network_port, 4000u);
  const uint32_t owner = r.owner;

  // The manager's task does not run before the handler returns: the
  // pairing is not in place yet.
  const Octets xon_xoff = VarintFields({{1, 3000}, {2, 2}, {3, 0x111}, {4, 0x13}});
  LineAnswer a = Handle(HandleSerialPortReq, COAP_CODE_PUT, "serial/v0?port=ACC", false, xon_xoff, true);
  EXPECT_EQ(a.result, COAP_HANDLER_NOT_READY);
  EXPECT_EQ(a.code, 0u);
  tk::RunFor(50);
  ASSERT_TRUE(io_PortIsOwnedBy(owner, 0));
  ASSERT_TRUE(io_PortIsOwnedBy(owner, 5));
  a = Handle(HandleSerialPortReq, COAP_CODE_PUT, "serial/v0?port=ACC", false, xon_xoff);
  EXPECT_EQ(a.result, COAP_HANDLER_DONE);
  EXPECT_EQ(a.code, API_CODE_CHANGED);
  SerialPortConfig c = PortConfig(0);
  EXPECT_EQ((std::vector<uint32_t>{c.rate, c.flow, c.xon, c.xoff, c.hold_off_ms}),
            (std::vector<uint32_t>{2, 1, 0x11, 0x13, 0}));

  // Later changes answer at once; an unknown flow control is none.
  a = Handle(HandleSerialPortReq, COAP_CODE_PUT, "serial/v0?port=ACC", false, VarintFields({{1, 30000}, {2, 7}}));
  EXPECT_EQ(a.code, API_CODE_CHANGED);
  c = PortConfig(0);
  EXPECT_EQ((std::vector<uint32_t>{c.rate, c.flow, c.xon, c.xoff}), (std::vector<uint32_t>{8, 0, 0, 0}));
  // Hardware flow control only once the board has its RTS/CTS lines (the
  // codeplug's lines 23 and 25 lend theirs here).
  const Octets hardware = VarintFields({{1, 115200}, {2, 3}});
  a = Handle(HandleSerialPortReq, COAP_CODE_PUT, "serial/v0?port=ACC", false, hardware);
  EXPECT_EQ(a.code, COAP_CODE_BAD_REQUEST);
  EXPECT_EQ(PortConfig(0).rate, 8u);
  RunOnTask(TASK_PERS, [] { io_UartSetFlowLines(5, 7); });
  a = Handle(HandleSerialPortReq, COAP_CODE_PUT, "serial/v0?port=ACC", false, hardware);
  EXPECT_EQ(a.code, API_CODE_CHANGED);
  c = PortConfig(0);
  EXPECT_EQ((std::vector<uint32_t>{c.rate, c.flow}), (std::vector<uint32_t>{7, 2}));
}

// The serial IP link's owner id, which takes the ACC port as the key
// management engine's serial IP start does.
constexpr uint32_t kOtherOwner = 8;
uint32_t OpenNothing(IoDevice*, PortBridge*, IoDevice*, IoDevice*) { return 0; }
constexpr PortOwnerOps kOtherOps = {OpenNothing, nullptr};

TEST_F(FieldRadioTest, ChangeAfterThePortWasTakenBackPairsItAgain) {
  const uint32_t owner = api_SerialRecords()[0].owner;
  const Octets settings = VarintFields({{1, 9600}, {2, 1}});
  // locked: the manager's task does not run before the handler returns.
  auto put = [&](bool locked = false) {
    return Handle(HandleSerialPortReq, COAP_CODE_PUT, "serial/v0?port=ACC", false, settings, locked);
  };
  EXPECT_EQ(put(true).result, COAP_HANDLER_NOT_READY);
  tk::RunFor(50);
  ASSERT_EQ(put().code, API_CODE_CHANGED);

  // Another owner takes the port back (the bridge goes with both its
  // ports): ACC is no longer offered.
  RunOnTask(TASK_PERS, [] {
    io_PortPostEvent(0);
    io_PortPostAssign(0, kOtherOwner, &kOtherOps);
  });
  tk::RunFor(50);
  ASSERT_EQ(io_PortGetOwner(0), kOtherOwner);
  EXPECT_FALSE(io_PortIsOwnedBy(owner, 5));
  EXPECT_EQ(Handle(HandleSerialPortReq, COAP_CODE_GET, "serial/v0").payload, Names({"AUX"}));
  EXPECT_EQ(put().code, COAP_CODE_NOT_FOUND);

  // Given back, the port is paired again by its next change, which waits
  // for the new bridge and then answers (before, it waited for ever).
  RunOnTask(TASK_PERS, [] { io_PortPostEvent(0); });
  tk::RunFor(50);
  ASSERT_EQ(io_PortGetOwner(0), IO_PORT_OWNER_DEFAULT);
  ASSERT_EQ(Handle(HandleSerialPortReq, COAP_CODE_GET, "serial/v0").payload, Names({"ACC", "AUX"}));
  EXPECT_EQ(put(true).result, COAP_HANDLER_NOT_READY);
  tk::RunFor(50);
  EXPECT_TRUE(io_PortIsOwnedBy(api_SerialRecords()[0].owner, 0));
  const LineAnswer a = put();
  EXPECT_EQ(a.result, COAP_HANDLER_DONE);
  EXPECT_EQ(a.code, API_CODE_CHANGED);
  EXPECT_EQ(PortConfig(0).rate, 3u);
}

TEST(SerialPortNames, TypesAndRates) {
  const std::pair<const char*, uint32_t> names[] = {{"ACC", 4}, {"MIC", 0}, {"AUX", 1}, {"IOP", 2}, {"A", 4},
                                                    {"AUXILIARY", 1}, {"I", 2}, {"M", 0}, {"XYZ", 12}, {"acc", 12}};
  for (const auto& [name, type] : names) {
    EXPECT_EQ(api_SerialPortType(reinterpret_cast<const uint8_t*>(name), static_cast<uint16_t>(strlen(name))), type)
        << name;
  }
  EXPECT_EQ(api_SerialPortType(nullptr, 0), API_SERIAL_TYPE_NONE);
  const std::pair<uint32_t, uint32_t> rates[] = {{0, 0},     {1200, 0},  {1201, 1},  {3000, 2},    {9600, 3},
                                                 {14401, 5}, {28800, 6}, {30000, 8}, {38401, 7}, {115200, 7}};
  for (const auto& [baud, code] : rates) EXPECT_EQ(api_SerialRateOfBaud(baud), code) << baud;
  EXPECT_EQ(api_SerialBaudOfRate(8), 38400u);
  EXPECT_EQ(api_SerialBaudOfRate(10), 115200u);
}

}  // namespace io_serial_test
