// The messages one task sends and another handles whose layout is defined
// once for both sides: one row each (id, size, sender, receiving handler)
// with an example put through the shared definition into a buffer of exactly
// the row's size (the sanitizer catches a put past it) and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "calls/slots/request_messages.h"
#include "calls/slots/request_posting.h"
#include "cp/channel/channel_modes.h"
#include "pers/services/programmable_actions.h"
#include "pers/status/request_answers.h"
#include "pers/status/request_gate.h"

namespace task_messages_test {

enum class Form {
  RequestHead,  // the request head only (calls/slots/request_messages.h)
  Signalling,   // the request head and the signalling body
  SlotAnswer,   // a request slot's answer (pers/status/request_answers.h)
  DataRequest,  // the request head and the data request body with its octets
  ActionLabel,  // 0x1C7A (pers/services/programmable_actions.h)
};

struct MessageRow {
  uint16_t id;
  uint16_t size;
  const char* sender;   // task: the module that builds it
  const char* handler;  // task: the function the receiver routes it to
  Form form;
};

// The shared ids. A message that gains a shared definition gets a row here.
const MessageRow kRows[] = {
    {0x1804, CALL_REQ_BYTES_1804, "PERS: call_PostSessionCommand", "CP: cp_ForwardChannelEvent", Form::RequestHead},
    {0x1806, CALL_REQ_BYTES_1804, "PERS: pers_SendRequestSlot", "CP: cp_StopActiveChannelMode", Form::RequestHead},
    {0x1809, CALL_REQ_BYTES_1809, "PERS: call_PostRequest1809", "CP: cp_SignallingRequest", Form::Signalling},
    {0x180A, CALL_REQ_BYTES_180A, "PERS: call_PostRequest180A", "CP: pd_BridgeSend, cp_OnModemSendRequest",
     Form::DataRequest},
    {0x180B, CALL_REQ_BYTES_180B, "PERS: call_PostRequest180B", "CP: cp_ProfileSignallingSend", Form::Signalling},
    {0x0C08, PERS_ANSWER_VALUE_BYTES, "CP: cp_SessionAnswer", "PERS: pers_OnEvent0C08", Form::SlotAnswer},
    {0x0C09, PERS_ANSWER_BYTES, "CP: cp_SessionAnswer, the signalling client", "PERS: pers_OnEvent0C09",
     Form::SlotAnswer},
    {0x0C0A, PERS_ANSWER_VALUE_BYTES, "CP: the session route, the signalling client, the in-band modem",
     "PERS: pers_OnRequest141E", Form::SlotAnswer},
    {0x0C0B, PERS_ANSWER_BYTES, "CP: cp_SessionAnswer, the signalling client", "PERS: pers_OnEvent0C0B",
     Form::SlotAnswer},
    {0x0C0E, PERS_ANSWER_BYTES, "CP: (no sender yet)", "PERS: pers_OnEvent0C0E", Form::SlotAnswer},
    {0x141E, PERS_ANSWER_VALUE_BYTES, "PERS: pers_RequestGateRefuse", "PERS: pers_OnRequest141E", Form::SlotAnswer},
    {0x1C7A, PERS_ACTION_LABEL_BYTES, "PERS: pers_ActionMessage1C78", "UIMMI_ENGINE: the heads' On1C7A",
     Form::ActionLabel},
};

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
    default:
      return pers_RequestAnswerSize(id);
  }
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
    }
  }
}

}  // namespace task_messages_test
