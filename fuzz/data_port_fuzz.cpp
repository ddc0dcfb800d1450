// Fuzz target of the serial data port's receive path: bytes of any value in
// chunks of any length arriving on UART channel 1's line (the line the
// simulator's logical port 1 feeds), on a running radio whose data port holds
// logical port 1 (started in quiet mode, as key management starts it, so no
// codeplug change is needed), over lwIP's PPP. The serial driver and the
// transport hand the bytes to the PPP input and, while the link negotiates,
// to the cable word detector and the modem emulator, whose replies and PPP's
// own frames go out on the line. The first byte chooses the link's state
// when the bytes begin: negotiating, or up after the test kit's PPP peer
// negotiated LCP and IPCP as a computer does. No stop is allowed.
//
// The bytes are fed flag by flag: just before each flag (0x7E) enters, the
// PPP receiver's state is read (through lwIP's own structures), so a frame
// that ends in the receiver's data state and is dropped as too short shows
// as a place reached.
#include <string>
#include <vector>

#include "core/task.h"
#include "drivers/serial_port_manager.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "lwip/netif.h"
#include "lwip/stats.h"
#include "netif/ppp/ppp.h"
#include "netif/ppp/pppos.h"
#include "packet_data/data_port/data_port.h"
#include "packet_data/data_port/serial_transport.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/machine.h"
#include "platform/testkit/ppp_peer.h"

namespace {

constexpr uint8_t kPort = 1;
constexpr uint32_t kController = 0;  // UART channel 1
constexpr uint8_t kFlag = 0x7E;

void OnTask(uint32_t task, void (*fn)(void*)) {
  sys_PostCallNoArgs(task, fn);
  tk::RunFor(5);
}

// The running radio with the data port negotiating on port 1.
void StartNegotiating() {
  fz::kRadioRunning.prepare();
  OnTask(TASK_PERS, [](void*) { pd_PortInit(nullptr, 1); });
  io_PortPostAssign(kPort, PD_PORT_OWNER, &pd_PortOwnerOps);
  tk::RunFor(50);
  board_SerialSetInstant(true);
  const DataPortSlot* s = pd_DataPortSlot(kPort);
  if (s == nullptr || s->state != PD_SLOT_NEGOTIATING) {
    fz::Finding("data_port", "start", "the slot of port 1 is not negotiating");
  }
}
const fz::Start kNegotiating{"data port negotiating", StartNegotiating};

// The same, then a computer dials as a modem and brings the link up.
void StartLinkUp() {
  StartNegotiating();
  tk::PppPeer peer(kController, {ppp_peer::Probe::kModem});
  peer.Start();
  const bool open =
      peer.RunUntil([](const ppp_peer::Engine& e) { return e.ipcp_open() || !e.error().empty(); }, 10'000);
  tk::RunFor(100);
  peer.Pump();
  const DataPortSlot* s = pd_DataPortSlot(kPort);
  if (!open || !peer.engine().ipcp_open() || s == nullptr || s->state != PD_SLOT_UP) {
    fz::Finding("data_port", "start", "the link of port 1 did not come up: " + peer.engine().error());
  }
}
const fz::Start kLinkUp{"data port link up", StartLinkUp};

// The PPP over serial receiver of the data port's link (lwIP's interface
// "pp"), or null.
const pppos_pcb* Receiver() {
  for (netif* n = netif_list; n != nullptr; n = n->next) {
    if (n->name[0] != 'p' || n->name[1] != 'p' || n->state == nullptr) continue;
    const auto* ppp = static_cast<const ppp_pcb*>(n->state);
    return static_cast<const pppos_pcb*>(ppp->link_ctx_cb);
  }
  return nullptr;
}

// Puts bytes on the line and runs until the radio has read them all (each
// pass of the transport reads a block; the bound covers the longest chunk).
void Line(const uint8_t* bytes, size_t length) {
  if (length == 0) return;
  board_SerialFeed(kController, bytes, length);
  for (int i = 0; i < 64 && board_SerialRxPending(kController) != 0; ++i) tk::RunFor(2);
  tk::RunFor(2);
}

// Feeds one chunk, flag by flag, noting what each flag ended.
void FeedChunk(const std::vector<uint8_t>& chunk, bool link_up) {
  size_t from = 0;
  for (size_t i = 0; i < chunk.size(); ++i) {
    if (chunk[i] != kFlag) continue;
    Line(chunk.data() + from, i - from);
    const pppos_pcb* rx = Receiver();
    const bool in_data = rx != nullptr && rx->in_state == PDDATA;
    const auto lenerr = lwip_stats.link.lenerr;
    const auto recv = lwip_stats.link.recv;
    Line(&chunk[i], 1);
    from = i + 1;
    if (in_data && lwip_stats.link.lenerr != lenerr) fz::Reach("data port: short frame dropped at its end");
    if (link_up && lwip_stats.link.recv != recv) fz::Reach("data port: frame taken on an up link");
  }
  Line(chunk.data() + from, chunk.size() - from);
}

// What the radio sent on the line, for the places it shows.
void NoteReplies() {
  std::string sent(board_SerialSentPending(kController), '\0');
  sent.resize(board_SerialTake(kController, reinterpret_cast<uint8_t*>(sent.data()), sent.size()));
  if (sent.find("OK\r") != std::string::npos) fz::Reach("data port: OK reply");
  if (sent.find("CONNECT") != std::string::npos) fz::Reach("data port: connect reply");
  if (sent.find("CLIENTSERVER") != std::string::npos) fz::Reach("data port: cable reply");
  if (sent.find("\x7E\xFF\x7D\x23\xC0\x21") != std::string::npos) fz::Reach("data port: PPP reply");
}

// Records after the first byte: u8 run (bit 0: let 200 ms of radio time pass
// after the chunk, so PPP's timers run), u8 length, that many bytes (cut to
// what is left).
void RunRecords(const uint8_t* data, size_t size, bool link_up) {
  try {
    size_t at = 0;
    while (at < size) {
      const uint8_t run = data[at++];
      size_t length = at < size ? data[at++] : 0;
      if (length > size - at) length = size - at;
      FeedChunk(std::vector<uint8_t>(data + at, data + at + length), link_up);
      at += length;
      if ((run & 1) != 0) tk::RunFor(200);
      NoteReplies();
    }
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("data_port", "bytes", stop);
  }
}

void RunNegotiating(const uint8_t* data, size_t size) { RunRecords(data, size, false); }
void RunLinkUp(const uint8_t* data, size_t size) { RunRecords(data, size, true); }

}  // namespace

// First byte, bit 0: the link is up when the records begin.
int kr_FuzzDataPort(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) != 0) {
    fz::RunOnCopy("data_port", kLinkUp, RunLinkUp, data + 1, size - 1);
  } else {
    fz::RunOnCopy("data_port", kNegotiating, RunNegotiating, data + 1, size - 1);
  }
  return 0;
}
