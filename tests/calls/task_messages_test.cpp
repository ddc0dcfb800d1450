// The messages one task sends and another handles whose layout is defined
// once for both sides: one row each (id, size, sender, receiving handler)
// with an example put through the shared definition into a buffer of exactly
// the row's size (the sanitizer catches a put past it) and read back. The
// rows are joined with scripts/task_messages.txt, the wiring check's list of
// inter-task messages: every row's id is listed there with the row's
// folders, and every listed id a module with shared definitions sends has a
// row.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calls/datalink/link_messages.h"
#include "calls/slots/request_messages.h"
#include "calls/slots/request_posting.h"
#include "cp/channel/channel_modes.h"
#include "cp/scan/scan_lines.h"
#include "pers/services/programmable_actions.h"
#include "pers/status/request_answers.h"
#include "pers/status/request_gate.h"
#include "test_console/dsp_tap_commands.h"

namespace task_messages_test {

enum class Form {
  RequestHead,  // the request head only (calls/slots/request_messages.h)
  Signalling,   // the request head and the signalling body
  SlotAnswer,   // a request slot's answer (pers/status/request_answers.h)
  DataRequest,  // the request head and the data request body with its octets
  ActionLabel,  // 0x1C7A (pers/services/programmable_actions.h)
  Link,         // the data link messages (calls/datalink/link_messages.h)
  ScanLines,    // 0x1855 (cp/scan/scan_lines.h)
  Relay2C07,    // 0x2C07 (test_console/dsp_tap_commands.h)
  HeadAlone,    // the head alone
};

struct MessageRow {
  uint16_t id;
  uint16_t size;  // the fixed size, or the least for a message that carries bytes
  const char* sender;   // task: the module that builds it
  const char* handler;  // task: the function the receiver routes it to
  Form form;
  const char* folders;  // "sending handling" as scripts/task_messages.txt lists the id;
                        // "" for an id the firmware does not post (not listed)
};

// The shared ids. A message that gains a shared definition gets a row here.
const MessageRow kRows[] = {
    {0x1804, CALL_REQ_BYTES_1804, "PERS: call_PostSessionCommand", "CP: cp_ForwardChannelEvent", Form::RequestHead,
     "calls/slots cp/core"},
    {0x1806, CALL_REQ_BYTES_1804, "PERS: pers_SendRequestSlot", "CP: cp_StopActiveChannelModeRecord",
     Form::RequestHead, "pers/status cp/core"},
    {0x1809, CALL_REQ_BYTES_1809, "PERS: call_PostRequest1809", "CP: cp_SignallingRequest", Form::Signalling,
     "calls/slots cp/core"},
    {0x180A, CALL_REQ_BYTES_180A, "PERS: call_PostRequest180A", "CP: pd_BridgeSend, cp_OnModemSendRequest",
     Form::DataRequest, "calls/slots cp/core"},
    {0x180B, CALL_REQ_BYTES_180B, "PERS: call_PostRequest180B", "CP: cp_ProfileSignallingSend", Form::Signalling,
     "calls/slots cp/core"},
    {0x0C08, PERS_ANSWER_VALUE_BYTES, "CP: cp_SessionAnswer", "PERS: pers_OnEvent0C08", Form::SlotAnswer,
     "p25/link pers/core"},
    {0x0C09, PERS_ANSWER_BYTES, "CP: cp_SessionAnswer, the signalling client", "PERS: pers_OnEvent0C09",
     Form::SlotAnswer, "cp/channel pers/core"},
    {0x0C0A, PERS_ANSWER_VALUE_BYTES, "CP: the session route, the signalling client, the in-band modem",
     "PERS: pers_OnRequest141E", Form::SlotAnswer, "p25/link pers/core"},
    {0x0C0B, PERS_ANSWER_BYTES, "CP: cp_SessionAnswer, the signalling client", "PERS: pers_OnEvent0C0B",
     Form::SlotAnswer, "cp/channel pers/core"},
    {0x0C0E, PERS_ANSWER_BYTES, "CP: (no sender yet)", "PERS: pers_OnEvent0C0E", Form::SlotAnswer, ""},
    {0x141E, PERS_ANSWER_VALUE_BYTES, "PERS: pers_RequestGateRefuse", "PERS: pers_OnRequest141E", Form::SlotAnswer,
     "pers/status pers/core"},
    {0x1C7A, PERS_ACTION_LABEL_BYTES, "PERS: pers_ActionMessage1C78", "UIMMI_ENGINE: the heads' On1C7A",
     Form::ActionLabel, "mmi/engine mmi/heads"},
    {0x184E, LINK_CREATE_BYTES, "PERS: linkc_Open", "CP: link_Create", Form::Link, "calls/datalink cp/core"},
    {0x1850, LINK_DATA_BYTES, "PERS: linkc_Send", "CP: link_Data", Form::Link, "calls/datalink cp/core"},
    {0x1851, LINK_HANDLE_BYTES, "PERS: linkc_Request", "CP: link_Claim", Form::Link, "calls/datalink cp/core"},
    {0x1852, LINK_HANDLE_BYTES, "PERS: linkc_Close", "CP: link_Close", Form::Link, "calls/datalink cp/core"},
    {0x1853, LINK_CONTROL_BYTES, "PERS: linkc_Control", "CP: link_Control", Form::Link, "calls/datalink cp/core"},
    {0x0C48, LINK_EVENT_BYTES, "CP: link_PostPersEvent", "PERS: linkc_OnEvent", Form::Link,
     "calls/datalink pers/core"},
    {0x0C49, LINK_RELAY_BYTES, "CP: linksvc_RelayData", "PERS: RelayToConsole", Form::Link,
     "calls/datalink pers/core"},
    {0x2833, LINK_REQ_RECORD_BYTES, "SISCM: scp_EncodeBlockRequest", "PERS: linksvc_Open", Form::Link,
     "serial_cmd pers/core"},
    {0x2834, LINK_REQ_SEND_BYTES, "SISCM: scp_EncodeBlockSend", "PERS: linksvc_Send", Form::Link,
     "calls/datalink pers/core"},
    {0x2835, LINK_REQ_RECORD_BYTES, "SISCM: scp_EncodeBlockRequest", "PERS: linksvc_Close", Form::Link,
     "serial_cmd pers/core"},
    {0x2C08, LINK_REPORT_BYTES, "PERS: linksvc_Report", "SISCM: RowBlockStatus", Form::Link,
     "calls/datalink serial_cmd"},
    {0x105F, sizeof(TaskMessage), "timer: the claim's hold timer", "CP: link_HoldExpired", Form::HeadAlone,
     "calls/datalink cp/core"},
    {0x1855, CP_SCAN_LINES_BYTES, "SISCM: scp_ExtVoting", "CP: cp_ScanLinesConfigure", Form::ScanLines,
     "serial_cmd cp/core"},
    {0x2C07, static_cast<uint16_t>(CCTM_RELAY_AT), "PERS: cctm_ForwardDataBlock", "SISCM: RowHexDump",
     Form::Relay2C07, "test_console serial_cmd"},
};

// The sending folders whose every listed message has a shared definition
// (calls/slots' other messages, the session slots' own, are not yet laid out
// here).
const char* const kDefinedFolders[] = {"calls/datalink"};

// The size each builder or sender gives its id, from the shared definitions.
uint16_t DefinedSize(uint16_t id) {
  switch (id) {
    case CP_MSG_SESSION_COMMAND:
    case CP_MSG_REQUEST_SLOT_RESEND:
      return CALL_REQ_AT_PAYLOAD;
    case CP_MSG_REQUEST_1809:
      return CALL_REQ_AT_PAYLOAD + CALL_PAYLOAD_1809;
    case CP_MSG_REQUEST_180A:
      return call_DataRequestBytes(0);
    case CP_MSG_REQUEST_180B:
      return CALL_REQ_AT_PAYLOAD + CALL_PAYLOAD_180B;
    case PERS_MSG_ACTION_LABEL:
      return PERS_ACTION_LABEL_BYTES;
    case LINK_MSG_CREATE:
      return LINK_CREATE_BYTES;
    case LINK_MSG_DATA:
      return LINK_DATA_BYTES;
    case LINK_MSG_CLAIM:
    case LINK_MSG_CLOSE:
      return LINK_HANDLE_BYTES;
    case LINK_MSG_CONTROL:
      return LINK_CONTROL_BYTES;
    case LINK_MSG_EVENT:
      return LINK_EVENT_BYTES;
    case LINK_MSG_RELAY:
      return LINK_RELAY_AT;
    case LINK_REQ_OPEN:
    case LINK_REQ_CLOSE:
      return LINK_REQ_RECORD_BYTES;
    case LINK_REQ_SEND:
      return LINK_SEND_AT + LINK_SEND_BYTES_MAX;
    case LINK_MSG_REPORT:
      return LINK_REPORT_BYTES;
    case CP_MSG_SCAN_LINES:
      return CP_SCAN_LINES_BYTES;
    case CCTM_MSG_RELAY:
      return CCTM_RELAY_AT;
    case LINK_EVT_HOLD:
      return sizeof(TaskMessage);
    default:
      return pers_RequestAnswerSize(id);
  }
}

// One example of a data link message through its put and get, in a buffer
// of the message's size.
void LinkRoundTrip(uint16_t id, std::vector<uint8_t>* buffer) {
  std::vector<uint8_t>& m = *buffer;
  auto* msg = reinterpret_cast<TaskMessage*>(m.data());
  const uint8_t address[4] = {4, 2, 4, 1};
  switch (id) {
    case LINK_MSG_CREATE: {
      linkmsg_PutCreate(m.data(), {0x0102, 3, 0x0A0B0C0D});
      LinkCreateFields f{};
      ASSERT_TRUE(linkmsg_GetCreate(msg, &f));
      EXPECT_EQ(f.record, 0x0102);
      EXPECT_EQ(f.receiver, 3u);
      EXPECT_EQ(f.client, 0x0A0B0C0Du);
      EXPECT_EQ(sys_GetBe32(m.data() + 12), 3u) << "the receiver handle, a 32-bit word";
      break;
    }
    case LINK_MSG_DATA: {
      const uint8_t bytes[3] = {1, 2, 3};
      linkmsg_PutData(m.data(), 0x00010003, bytes, 3);
      LinkDataFields f{};
      ASSERT_TRUE(linkmsg_GetData(msg, &f));
      EXPECT_EQ(f.link, 0x00010003u);
      EXPECT_EQ(f.length, 3);
      EXPECT_EQ(f.bytes[2], 3);
      break;
    }
    case LINK_MSG_CLAIM:
    case LINK_MSG_CLOSE: {
      linkmsg_PutHandle(m.data(), id, 0x00010003);
      uint32_t link = 0;
      ASSERT_TRUE(linkmsg_GetHandle(msg, &link));
      EXPECT_EQ(link, 0x00010003u);
      EXPECT_EQ(msg->id, id);
      break;
    }
    case LINK_MSG_CONTROL: {
      linkmsg_PutControl(m.data(), {')', 1, 0x00010003});
      LinkControlFields f{};
      ASSERT_TRUE(linkmsg_GetControl(msg, &f));
      EXPECT_EQ(f.command, uint32_t{')'});
      EXPECT_EQ(f.value, 1);
      EXPECT_EQ(f.link, 0x00010003u);
      break;
    }
    case LINK_MSG_EVENT: {
      linkmsg_PutEvent(m.data(), {LINK_EV_CLOSED, 0x00010003, 7});
      LinkEventFields f{};
      ASSERT_TRUE(linkmsg_GetEvent(msg, &f));
      EXPECT_EQ(f.code, uint32_t{LINK_EV_CLOSED});
      EXPECT_EQ(f.value, 7u);
      break;
    }
    case LINK_MSG_RELAY: {
      const uint8_t bytes[2] = {9, 8};
      m.resize(LINK_RELAY_AT + 2);
      linkmsg_PutRelay(m.data(), {bytes, 2});
      LinkRelayFields f{};
      ASSERT_TRUE(linkmsg_GetRelay(reinterpret_cast<TaskMessage*>(m.data()), &f));
      EXPECT_EQ(f.length, 2u);
      EXPECT_EQ(f.bytes[1], 8);
      break;
    }
    case LINK_REQ_OPEN:
    case LINK_REQ_CLOSE: {
      linkmsg_PutRecordRequest(m.data(), id, address, 0x0102);
      uint16_t record = 0;
      ASSERT_TRUE(linkmsg_GetRecordRequest(msg, &record));
      EXPECT_EQ(record, 0x0102);
      break;
    }
    case LINK_REQ_SEND: {
      const uint8_t bytes[3] = {5, 6, 7};
      linkmsg_PutSendRequest(m.data(), address, {bytes, 3, 0x0102});
      LinkSendRequestFields f{};
      ASSERT_TRUE(linkmsg_GetSendRequest(msg, &f));
      EXPECT_EQ(f.length, 3);
      EXPECT_EQ(f.record, 0x0102);
      EXPECT_EQ(f.bytes[2], 7);
      break;
    }
    case LINK_MSG_REPORT: {
      linkmsg_PutReport(m.data(), 0x0102, LINK_RP_SENT);
      uint16_t record = 0;
      uint8_t code = 0;
      ASSERT_TRUE(linkmsg_GetReport(msg, &record, &code));
      EXPECT_EQ(record, 0x0102);
      EXPECT_EQ(code, LINK_RP_SENT);
      break;
    }
    default:
      ADD_FAILURE() << "no example for this id";
  }
  EXPECT_EQ(reinterpret_cast<TaskMessage*>(m.data())->size, m.size()) << "the head's size is the buffer's";
}

TEST(TaskMessagesTest, EveryRowRoundTripsThroughItsDefinition) {
  std::set<uint16_t> seen;
  for (const MessageRow& r : kRows) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << r.id << " " << r.sender << " -> " << r.handler);
    EXPECT_TRUE(seen.insert(r.id).second) << "one row per id";
    EXPECT_EQ(r.size, DefinedSize(r.id));
    std::vector<uint8_t> m(r.size, 0xEE);
    switch (r.form) {
      case Form::DataRequest: {
        // A data request of three octets: every field back, big-endian where
        // the layout says, and a size that disagrees with the count refused.
        const uint8_t octets[3] = {0x31, 0x32, 0x33};
        CallDataBody b{};
        b.refuse = 0x01020304;
        b.block_word = 0x2006;
        b.operation_a = 0x1122;
        b.operation_b = 0x3344;
        b.plain_count = 12;
        b.continue_mode = 1;
        b.check_flag = 1;
        b.transparent = 1;
        b.data_request = 1;
        b.octet_count = 3;
        m.assign(call_DataRequestBytes(3), 0xEE);
        call_DataBodyPut(m.data(), b, octets);
        CallDataBody back{};
        ASSERT_TRUE(call_DataBodyGet(m.data(), static_cast<uint32_t>(m.size()), &back));
        EXPECT_EQ((std::vector<uint32_t>{back.refuse, back.block_word, back.operation_a, back.operation_b,
                                         back.plain_count, back.continue_mode, back.check_flag, back.transparent,
                                         back.data_request, back.octet_count}),
                  (std::vector<uint32_t>{0x01020304, 0x2006, 0x1122, 0x3344, 12, 1, 1, 1, 1, 3}));
        EXPECT_EQ(sys_GetBe32(m.data() + CALL_REQ_AT_REFUSE), 0x01020304u);
        EXPECT_EQ(sys_GetBe16(m.data() + CALL_REQ_AT_OCTET_COUNT), 3u);
        EXPECT_EQ(m[CALL_REQ_AT_OCTETS + 2], 0x33);
        EXPECT_EQ(m[0], 0xEE) << "the head is the sender's";
        EXPECT_FALSE(call_DataBodyGet(m.data(), static_cast<uint32_t>(m.size() - 1), &back));
        EXPECT_FALSE(call_DataBodyGet(m.data(), CALL_REQ_AT_OCTET_COUNT, &back));
        break;
      }
      case Form::RequestHead:
      case Form::Signalling: {
        const CallRequestHead h = {0x11223344, 4, 0xC8};
        call_RequestHeadPut(m.data(), h);
        const CallRequestHead back = call_RequestHeadGet(m.data());
        EXPECT_EQ(back.word, h.word);
        EXPECT_EQ(back.slot, h.slot);
        EXPECT_EQ(back.flags, h.flags);
        EXPECT_EQ(call_RequestFlagsWord(back), 0x04C80000u) << "slot in 24-31, c in 23, bit 6 in 22";
        EXPECT_EQ(m[14], 0);
        EXPECT_EQ(m[15], 0);
        if (r.form == Form::RequestHead) break;
        const uint32_t bytes = r.size - CALL_REQ_AT_PAYLOAD;
        const CallSignallingBody b = {3, 0x0102, 221, 0x00050006, 0x0000A5C3, 0x0C0C0C0C};
        call_SignallingBodyPut(m.data() + CALL_REQ_AT_PAYLOAD, bytes, b);
        const CallSignallingBody got = call_SignallingBodyGet(m.data() + CALL_REQ_AT_PAYLOAD, bytes);
        EXPECT_EQ(got.type, b.type);
        EXPECT_EQ(got.value, b.value);
        EXPECT_EQ(got.word_a, b.word_a);
        EXPECT_EQ(got.word_b, b.word_b);
        EXPECT_EQ(got.options, b.options);
        EXPECT_EQ(got.word_c, r.id == CP_MSG_REQUEST_1809 ? b.word_c : 0u) << "0x180B ends before word C";
        // The fields sit where the layout says, big-endian.
        EXPECT_EQ(sys_GetBe32(m.data() + CALL_REQ_AT_TYPE), 3u);
        EXPECT_EQ(sys_GetBe16(m.data() + CALL_REQ_AT_VALUE), 0x0102);
        EXPECT_EQ(sys_GetBe16(m.data() + CALL_REQ_AT_VALUE + 2), 0);
        EXPECT_EQ(sys_GetBe32(m.data() + CALL_REQ_AT_A), 221u);
        EXPECT_EQ(sys_GetBe32(m.data() + CALL_REQ_AT_B), 0x00050006u);
        EXPECT_EQ(sys_GetBe32(m.data() + CALL_REQ_AT_OPTIONS), 0x0000A5C3u);
        break;
      }
      case Form::SlotAnswer: {
        const PersRequestAnswer a = {4, 1, 0x80000100};
        pers_RequestAnswerPut(m.data(), r.id, a);
        EXPECT_EQ(m[0], 0xEE) << "the head is the sender's";
        EXPECT_EQ(m[PERS_ANSWER_AT_SLOT], 4);
        EXPECT_EQ(m[PERS_ANSWER_AT_SLOT + 2], 0);
        const PersRequestAnswer back = pers_RequestAnswerGet(m.data(), r.id);
        EXPECT_EQ(back.slot, a.slot);
        EXPECT_EQ(back.keep, a.keep);
        EXPECT_EQ(back.value, pers_RequestAnswerHasValue(r.id) ? a.value : 0u);
        break;
      }
      case Form::ActionLabel: {
        // The label answer for button 15 (the last of a head): the heads read
        // the button at the byte the sender writes it.
        std::memcpy(m.data() + PERS_ACTION_LABEL_AT_TEXT, "Scan", 5);
        m[PERS_ACTION_LABEL_AT_LENGTH] = 4;
        m[PERS_ACTION_LABEL_AT_BUTTON] = 15;
        EXPECT_EQ(m[96], 15) << "the button stays at +96 on both sides";
        EXPECT_STREQ(reinterpret_cast<const char*>(m.data() + 14), "Scan");
        break;
      }
      case Form::Link:
        LinkRoundTrip(r.id, &m);
        break;
      case Form::HeadAlone:
        EXPECT_EQ(m.size(), sizeof(TaskMessage));
        break;
      case Form::ScanLines: {
        cp_ScanLinesPut(m.data(), {CP_LINE_OPT_PERIODIC, 1, 5, 3});
        const ScanLinesConfig c = cp_ScanLinesGet(m.data());
        EXPECT_EQ(c.option, CP_LINE_OPT_PERIODIC);
        EXPECT_EQ(c.enable, 1);
        EXPECT_EQ(c.value, 5u);
        EXPECT_EQ(c.port, 3u);
        EXPECT_EQ(sys_GetBe32(m.data() + 20), 3u);
        break;
      }
      case Form::Relay2C07: {
        m.resize(r.size + 3);
        *reinterpret_cast<TaskMessage*>(m.data()) = {static_cast<uint16_t>(m.size()), r.id, MSG_KIND_PLAIN};
        sys_PutBe32(m.data() + 8, 3);
        m[12] = 0xA1, m[13] = 0xA2, m[14] = 0xA3;
        const uint8_t* bytes = nullptr;
        uint32_t n = 0;
        ASSERT_TRUE(cctm_RelayGet(reinterpret_cast<TaskMessage*>(m.data()), &bytes, &n));
        EXPECT_EQ(n, 3u);
        EXPECT_EQ(bytes, m.data() + 12);
        break;
      }
    }
  }
}

// scripts/task_messages.txt: id -> "sending handling".
std::map<uint16_t, std::string> ListedMessages() {
  const std::string here = __FILE__;
  const std::string root = here.substr(0, here.rfind("/tests/"));
  std::ifstream in(root + "/scripts/task_messages.txt");
  std::map<uint16_t, std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string id, from, to;
    f >> id >> from >> to;
    out[static_cast<uint16_t>(std::stoul(id, nullptr, 16))] = from + " " + to;
  }
  return out;
}

TEST(TaskMessagesTest, RowsAndTheWiringListAgree) {
  const std::map<uint16_t, std::string> listed = ListedMessages();
  ASSERT_GT(listed.size(), 500u) << "the list is read";
  std::set<uint16_t> rows;
  for (const MessageRow& r : kRows) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << r.id);
    rows.insert(r.id);
    const auto it = listed.find(r.id);
    if (r.folders[0] == '\0') {
      EXPECT_EQ(it, listed.end()) << "a row without folders is a message no firmware posts";
      continue;
    }
    ASSERT_NE(it, listed.end()) << "on the list";
    EXPECT_EQ(it->second, r.folders);
  }
  for (const auto& [id, folders] : listed) {
    for (const char* folder : kDefinedFolders) {
      if (folders.substr(0, folders.find(' ')) != folder) continue;
      EXPECT_TRUE(rows.count(id) != 0) << std::hex << "0x" << id << " (" << folders << ") has no row";
    }
  }
}

}  // namespace task_messages_test
