// Console replies: the initial reply, and the line and long-text continuations
// called directly part after part.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/console_reply.h"
#include "core/heap.h"
#include "core/task.h"
#include "platform/testkit/testkit.h"
#include "tests/core/heap_leak_fixture.h"

namespace {

class ConsoleReplyTest : public HeapLeakTest<> {
 protected:

  // Calls fn on fresh replies, as the owner of a continuation does, until a
  // part comes back final; returns the parts' texts.
  std::vector<std::string> Stream(ConsoleContinuation fn, void* cursor) {
    std::vector<std::string> parts;
    for (int guard = 0; guard < 100; guard++) {
      ConsoleReply r;
      cctm_ReplyInit(&r, 5);
      fn(&r, cursor);
      parts.emplace_back(r.value.kind == sidata_FLAVOUR_STRING ? cctm_TextGet(&r.value) : "");
      if (r.final != 0) {
        EXPECT_EQ(r.continuation, nullptr);
        return parts;
      }
      EXPECT_EQ(r.continuation, fn);
      EXPECT_EQ(r.continuation_arg, cursor);
    }
    ADD_FAILURE() << "no final part";
    return parts;
  }
};

TEST_F(ConsoleReplyTest, CreatedReplyIsAFinalAnswerOfKindNone) {
  ConsoleReplyMessage* m = cctm_ReplyCreate(0x1234);
  EXPECT_EQ(m->head.size, sizeof(ConsoleReplyMessage));
  EXPECT_EQ(m->head.id, CCTM_MSG_REPLY);
  EXPECT_EQ(m->head.kind, MSG_KIND_HEAP_BUILT);
  EXPECT_EQ(m->body.status, 0u);
  EXPECT_EQ(m->body.final, 1);
  EXPECT_EQ(m->body.continuation, nullptr);
  EXPECT_EQ(m->body.command_id, 0x1234u);
  EXPECT_EQ(cctm_ValueKind(&m->body.value), uint32_t{sidata_FLAVOUR_NONE});

  int cursor = 0;
  cctm_ReplySetContinuation(&m->body, cctm_ContinueLines, &cursor);
  EXPECT_EQ(m->body.final, 0);
  EXPECT_EQ(m->body.continuation, cctm_ContinueLines);
  EXPECT_EQ(m->body.continuation_arg, &cursor);
  EXPECT_EQ(m->body.owner_context, uint32_t{SYS_CONTEXT_OTHER});  // the test body is no task
  sys_Free(m);
}

TEST_F(ConsoleReplyTest, LongTextComesIn340CharacterPartsAndIsReleased) {
  struct Case {
    uint32_t length;
    std::vector<size_t> parts;
  };
  const Case cases[] = {{0, {0}}, {340, {340}}, {341, {340, 1}}, {800, {340, 340, 120}}, {1020, {340, 340, 340}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text;
    for (uint32_t i = 0; i < c.length; i++) text += static_cast<char>('a' + i % 26);
    auto* block = static_cast<char*>(sys_Malloc(c.length + 1));
    memcpy(block, text.c_str(), c.length + 1);
    ConsoleLongTextCursor cursor = {block, 0, c.length, 1};

    const std::vector<std::string> parts = Stream(cctm_ContinueLongText, &cursor);
    std::vector<size_t> sizes;
    std::string joined;
    for (const std::string& p : parts) {
      sizes.push_back(p.size());
      joined += p;
    }
    EXPECT_EQ(sizes, c.parts);
    EXPECT_EQ(joined, text);
    EXPECT_EQ(cursor.text, nullptr);  // and the block was freed (heap check at tear-down)
  }
}

TEST_F(ConsoleReplyTest, LongTextPositionBeyondItsLengthStops) {
  const std::string text(400, 'x');
  // A length below the real text: the second part would start past it.
  ConsoleLongTextCursor cursor = {text.c_str(), 0, 300, 0};
  ConsoleReply r;
  cctm_ReplyInit(&r, 1);
  EXPECT_FATAL(cctm_ContinueLongText(&r, &cursor), 340u, 300u);
  cursor = {text.c_str(), 301, 300, 0};
  EXPECT_FATAL(cctm_ContinueLongText(&r, &cursor), 301u, 300u);
}

TEST_F(ConsoleReplyTest, LinesComeOnePartEachEndingInCr) {
  const std::string full(340, 'L');
  const char* const lines[] = {"one", "", full.c_str()};
  ConsoleLinesCursor cursor = {lines, 0, 3};
  const std::vector<std::string> want = {"one\r", "\r", full};  // a full line has no room for its CR
  EXPECT_EQ(Stream(cctm_ContinueLines, &cursor), want);
  EXPECT_EQ(cursor.next, 3u);

  // An empty listing leaves the reply as it came: nothing but the prompt.
  cursor = {lines, 0, 0};
  ConsoleReply r;
  cctm_ReplyInit(&r, 1);
  cctm_ContinueLines(&r, &cursor);
  EXPECT_EQ(r.final, 1);
  EXPECT_EQ(cctm_ValueKind(&r.value), uint32_t{sidata_FLAVOUR_NONE});
}

}  // namespace
