// A list client of the test kit: sends the list service's requests (0x1C50
// open, 0x1C52 items, 0x1C54 close, 0x1C56 select) to the PERS task as a
// device on (node, port) would, and collects what comes back to it: the
// replies 0x1C51, 0x1C53 and 0x1C58 and the change notices 0x1C55. One
// client listens at a time (it holds the PERS message tap).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/task.h"
#include "pers/core/pers_routing.h"
#include "platform/testkit/testkit.h"
#include "tests/doubles/pers/pers_routing_taps.h"

class ListClient {
 public:
  using Bytes = std::vector<uint8_t>;
  struct Heard {
    uint16_t id;
    Bytes body;  // from byte 8
  };

  ListClient(uint8_t node, uint8_t port) : node_(node), port_(port) {
    Self() = this;
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (n < 2 || (id != 0x1C51 && id != 0x1C53 && id != 0x1C55 && id != 0x1C58)) return;
      ListClient* c = Self();
      if (c != nullptr && b[0] == c->node_ && b[1] == c->port_) c->heard_.push_back({id, {b, b + n}});
    });
  }
  ~ListClient() {
    pers_MessageTap(nullptr);
    Self() = nullptr;
  }

  // Open: the reply's slot (255 refused), or 254 when none came.
  uint8_t Open(uint32_t kind, uint16_t value = 0, uint32_t argument = 0, uint8_t wrap = 0) {
    Send(0x1C50, 28, [&](uint8_t* b) {
      sys_PutBe32(b + 12, kind);
      b[16] = wrap;
      sys_PutBe32(b + 20, argument);
      sys_PutBe16(b + 24, value);
    });
    const Bytes r = Last(0x1C51);
    return r.size() > 5 ? r[5] : 254;
  }
  // Items from the origin (0 current, 1 first, 2 last) moved by count: the
  // reply's texts, the items' flag bytes in *flags, their values in *values
  // and their second values in *seconds.
  std::vector<std::string> Items(uint8_t slot, uint16_t wanted, uint32_t origin = 1, int16_t count = 0,
                                 std::vector<uint8_t>* flags = nullptr, std::vector<uint32_t>* values = nullptr,
                                 std::vector<uint32_t>* seconds = nullptr) {
    Send(0x1C52, 52, [&](uint8_t* b) {
      b[12] = slot;
      sys_PutBe32(b + 16, origin);
      sys_PutBe16(b + 20, static_cast<uint16_t>(count));
      sys_PutBe16(b + 28, wanted);
    });
    std::vector<std::string> texts;
    const Bytes r = Last(0x1C53);
    if (r.size() < 24) return texts;
    for (uint16_t i = 0; i < sys_GetBe16(&r[22]) && 24u + 48u * (i + 1u) <= r.size(); i++) {
      const uint8_t* item = &r[24 + 48 * i];
      texts.emplace_back(reinterpret_cast<const char*>(item + 3), strnlen(reinterpret_cast<const char*>(item + 3), 37));
      if (flags != nullptr) flags->push_back(item[1]);
      if (values != nullptr) values->push_back(sys_GetBe32(item + 40));
      if (seconds != nullptr) seconds->push_back(sys_GetBe32(item + 44));
    }
    return texts;
  }
  // Select item index from the first: the 0x1C58 reply (empty: none).
  Bytes Select(uint8_t slot, uint16_t index) {
    Send(0x1C56, 20, [&](uint8_t* b) {
      b[12] = slot;
      sys_PutBe16(b + 14, index);
    });
    return Last(0x1C58);
  }
  // Update request (0x1C57) on item index with the value word.
  void Update(uint8_t slot, uint16_t index, uint32_t value) {
    Send(0x1C57, 20, [&](uint8_t* b) {
      b[12] = slot;
      sys_PutBe16(b + 14, index);
      sys_PutBe32(b + 16, value);
    });
  }
  void Close(uint8_t slot) {
    Send(0x1C54, 16, [&](uint8_t* b) { b[12] = slot; });
  }
  // The change notices heard so far (their slot bytes), forgotten.
  std::vector<uint8_t> Notices() {
    std::vector<uint8_t> slots;
    for (const Heard& h : heard_)
      if (h.id == 0x1C55) slots.push_back(h.body.size() > 4 ? h.body[4] : 0xFF);
    std::erase_if(heard_, [](const Heard& h) { return h.id == 0x1C55; });
    return slots;
  }
  const std::vector<Heard>& HeardAll() const { return heard_; }

 private:
  template <class Fill>
  void Send(uint16_t id, uint16_t size, Fill fill) {
    alignas(8) uint8_t b[64] = {};
    *reinterpret_cast<TaskMessage*>(b) = {size, id, MSG_KIND_PLAIN};
    b[8] = node_;
    b[9] = port_;
    fill(b);
    sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(b));
    tk::RunFor(50);
  }
  // The last reply of the id heard since the previous request of the kind.
  Bytes Last(uint16_t id) {
    Bytes out;
    for (const Heard& h : heard_)
      if (h.id == id) out = h.body;
    std::erase_if(heard_, [id](const Heard& h) { return h.id == id; });
    return out;
  }
  static ListClient*& Self() {
    static ListClient* self;
    return self;
  }

  uint8_t node_, port_;
  std::vector<Heard> heard_;
};
