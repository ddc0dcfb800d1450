// Fuzz target of the $PP25 sentence transport's receive side on a running
// radio: texts of any bytes from other radios into nmea_parse and UDP
// datagrams of any bytes into the "$PP," command reader. Input: records
// {u8 kind (even: a text, odd: a command datagram), u8 length n, n bytes}; a
// text is its bytes and a terminator, a datagram exactly its bytes. No stop
// is allowed and nothing may be read past a text or a datagram.
#include <cstring>
#include <vector>

#include "core/byte_stream.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "location/transports/pp25_sentences.h"
#include "location/transports/transport_select.h"
#include "platform/testkit/machine.h"
#include "platform/testkit/testkit.h"

namespace {

std::vector<uint8_t> g_input;
bool g_done;

void Records() {
  // Own id 0x1A2B, "D" texts and commands accepted.
  nmea_Pp25TestSet(1, 1, 1, 0, 0x1A2B, 1);
  size_t at = 0;
  while (at + 2 <= g_input.size()) {
    const uint8_t kind = g_input[at];
    size_t n = g_input[at + 1];
    at += 2;
    if (n > g_input.size() - at) n = g_input.size() - at;
    const uint8_t* p = g_input.data() + at;
    if ((kind & 1) == 0) {
      std::vector<char> text(p, p + n);
      text.push_back(0);
      nmea_parse(text.data(), kind >> 1);
    } else {
      // Exactly the datagram's bytes, in a block of its own length.
      std::vector<uint8_t> bytes(p, p + n);
      ByteStream* s = sys_StreamNewReader(bytes.data(), static_cast<uint32_t>(bytes.size()), STREAM_SEGMENT_READ_ONLY);
      const LocUdpDatagram d{0x0A000001, 4001, s};
      nmea_CommandReceive(&d);
      sys_StreamFree(s);
    }
    at += n;
  }
}

void RunInput(const uint8_t* data, size_t size) {
  g_input.assign(data, data + size);
  try {
    const Pp25View before = nmea_Pp25View();
    g_done = false;
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      Records();
      g_done = true;
    });
    if (tk::RunUntil([] { return g_done; }, 1'000) != KERN_RUN_CONDITION)
      fz::Finding("pp25", "input", "the records were not handled");
    tk::RunFor(200);
    const Pp25View after = nmea_Pp25View();
    if (after.accepted != before.accepted) fz::Reach("pp25: sentence accepted");
    if (after.commands != before.commands) fz::Reach("pp25: command taken");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("pp25", "input", stop);
  }
}

}  // namespace

int kr_FuzzPp25(const uint8_t* data, size_t size) {
  fz::RunOnCopy("pp25", fz::kRadioRunning, RunInput, data, size);
  return 0;
}
