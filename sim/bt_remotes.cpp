#include "sim/bt_remotes.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Bluetooth/host_stack/host_stack_test.h"
#include "core/post_value.h"
#include "core/startup.h"
#include "core/task.h"

namespace {

constexpr size_t kMaxTokens = 12;
constexpr size_t kNameMax = 32;
constexpr size_t kPinMax = 16;
constexpr size_t kSendMax = SIM_BT_REMOTE_CHUNK;

struct Token {
  std::string_view text;
  bool quoted;
};

struct Slot {
  bool used;
  uint64_t address;
  bool tcp;  // its serial side is a TCP client's
};

Slot g_remotes[SIM_BT_REMOTES];
const SimBtRemotePorts* g_ports;

// One change of the air model, carried out on the BLUETOOTH_MAIN task: a
// firmware thread runs between the stack's own steps, where the air model
// may be changed (a board command runs wherever the machine is stopped or
// interrupted, perhaps inside one of them).
enum class Op : uint32_t { kAdd, kRemove, kRange, kDrop, kRefuse, kClose, kSend };
struct AirOp {
  Op op;
  uint64_t address;
  uint32_t arg;  // kRange: in; kRefuse: the step; kClose: 1 serial, 0 audio
  bool on;       // kRefuse
  // kAdd
  char name[kNameMax + 1];
  char pin[kPinMax + 1];
  bool audio;
  bool serial;
  bool never;
  // kSend
  int32_t peer;  // the serial TCP remote index the bytes came from, -1 the board line
  uint32_t length;
  uint8_t bytes[kSendMax];
};

void RunOp(void* args) {
  const AirOp op = sys_ValueOf<AirOp>(args);
  switch (op.op) {
    case Op::kAdd: {
      BthsRemote r;
      r.address = op.address;
      r.name = op.name;
      r.pin = op.pin;
      r.audio = op.audio;
      r.serial = op.serial;
      bths_AirAdd(r);
      bths_AirNeverAnswerPairing(op.address, op.never);
      return;
    }
    case Op::kRemove:
      bths_AirRemove(op.address);
      return;
    case Op::kRange:
      bths_AirSetInRange(op.address, op.arg != 0);
      return;
    case Op::kDrop:
      bths_AirDropLink(op.address);
      return;
    case Op::kRefuse:
      bths_AirRefuse(op.address, static_cast<BthsStep>(op.arg), op.on);
      return;
    case Op::kClose:
      if (op.arg != 0) {
        bths_AirCloseSerial(op.address);
      } else {
        bths_AirCloseAudio(op.address);
      }
      return;
    case Op::kSend:
      bths_AirSerialSend(op.address, std::vector<uint8_t>(op.bytes, op.bytes + op.length));
      if (op.peer >= 0 && g_ports != nullptr) g_ports->taken(static_cast<uint32_t>(op.peer));
      return;
  }
}

// Before the tasks are released (a board script's early line) no stack
// thread runs and no task takes a call: the change is made at once.
void Post(const AirOp& op) {
  if (sys_TasksReleased() == 0) {
    AirOp copy = op;
    RunOp(&copy);
    return;
  }
  sys_PostValue(TASK_BLUETOOTH_MAIN, RunOp, op);
}

AirOp OpOf(Op kind, uint64_t address, uint32_t arg = 0) {
  AirOp op{};
  op.op = kind;
  op.address = address;
  op.arg = arg;
  op.peer = -1;
  return op;
}

// Words split at spaces; a word that starts with '"' runs to the next '"'
// and must end there. False for an unclosed quote or too many words.
bool Split(std::string_view s, Token* out, size_t* count) {
  *count = 0;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ') {
      i++;
      continue;
    }
    if (*count == kMaxTokens) return false;
    if (s[i] == '"') {
      const size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos || (end + 1 < s.size() && s[end + 1] != ' ')) return false;
      out[(*count)++] = Token{s.substr(i + 1, end - i - 1), true};
      i = end + 1;
      continue;
    }
    const size_t end = s.find(' ', i);
    const size_t stop = end == std::string_view::npos ? s.size() : end;
    out[(*count)++] = Token{s.substr(i, stop - i), false};
    i = stop;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Address(const Token& t, uint64_t* out) {
  if (t.quoted || t.text.size() != 12) return false;
  uint64_t a = 0;
  for (const char c : t.text) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    a = a << 4 | static_cast<uint64_t>(d);
  }
  if (a == 0) return false;
  *out = a;
  return true;
}

// A text argument: printable characters only, 1..max of them.
bool Text(const Token& t, size_t max) {
  static_assert(kSendMax >= kNameMax && kSendMax >= kPinMax);
  if (t.text.empty() || t.text.size() > max) return false;
  for (const char c : t.text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

int SlotOf(uint64_t address) {
  for (uint32_t i = 0; i < SIM_BT_REMOTES; i++) {
    if (g_remotes[i].used && g_remotes[i].address == address) return static_cast<int>(i);
  }
  return -1;
}

void CopyToken(char* dst, const Token& t) {
  memcpy(dst, t.text.data(), t.text.size());
  dst[t.text.size()] = '\0';
}

std::string Add(uint64_t address, const Token* w, size_t n) {
  AirOp r = OpOf(Op::kAdd, address);
  bool named = false;
  bool profiles = false;
  bool tcp = false;
  bool never = false;
  for (size_t i = 0; i < n; i++) {
    const std::string_view word = w[i].text;
    if (w[i].quoted) return "bad bt remote word";
    if (word == "name" && i + 1 < n) {
      if (!Text(w[++i], kNameMax)) return "bad bt remote name";
      CopyToken(r.name, w[i]);
      named = true;
    } else if (word == "profiles" && i + 1 < n) {
      const std::string_view list = w[++i].text;
      if (w[i].quoted || list.empty()) return "bad bt remote profiles";
      size_t at = 0;
      while (at <= list.size()) {
        const size_t comma = list.find(',', at);
        const std::string_view p = list.substr(at, comma == std::string_view::npos ? list.size() - at : comma - at);
        if (p == "hsp" || p == "hfp") {
          r.audio = true;
        } else if (p == "spp") {
          r.serial = true;
        } else {
          return "bad bt remote profiles";
        }
        if (comma == std::string_view::npos) break;
        at = comma + 1;
      }
      profiles = true;
    } else if (word == "pin" && i + 1 < n) {
      if (!Text(w[++i], kPinMax)) return "bad bt remote pin";
      CopyToken(r.pin, w[i]);
    } else if (word == "never-pair") {
      never = true;
    } else if (word == "serial-tcp") {
      tcp = true;
    } else {
      return "bad bt remote word";
    }
  }
  if (!named) return "bad bt remote name";
  if (!profiles) return "bad bt remote profiles";
  if (tcp && !r.serial) return "bad bt remote serial-tcp without spp";
  int slot = SlotOf(address);
  for (uint32_t i = 0; slot < 0 && i < SIM_BT_REMOTES; i++) {
    if (!g_remotes[i].used) slot = static_cast<int>(i);
  }
  if (slot < 0) return "bad bt remote table full";
  const auto index = static_cast<uint32_t>(slot);
  int port = -1;
  if (tcp && (g_ports == nullptr || (port = g_ports->open(index, address)) < 0)) return "bad bt remote serial-tcp";
  g_remotes[index] = Slot{true, address, tcp};
  r.never = never;
  Post(r);
  if (tcp) {
    printf("kr5100: bt remote %012llX serial tcp 127.0.0.1:%d\n", static_cast<unsigned long long>(address), port);
    fflush(stdout);
  }
  return "ok";
}

std::string Send(uint64_t address, const Token& t) {
  AirOp op = OpOf(Op::kSend, address);
  if (t.quoted) {
    if (!Text(t, kSendMax)) return "bad bt remote data";
    memcpy(op.bytes, t.text.data(), t.text.size());
    op.length = static_cast<uint32_t>(t.text.size());
  } else {
    if (t.text.empty() || t.text.size() % 2 != 0 || t.text.size() > 2 * kSendMax) return "bad bt remote data";
    for (size_t i = 0; i < t.text.size(); i += 2) {
      const int hi = HexDigit(t.text[i]);
      const int lo = HexDigit(t.text[i + 1]);
      if (hi < 0 || lo < 0) return "bad bt remote data";
      op.bytes[op.length++] = static_cast<uint8_t>(hi << 4 | lo);
    }
  }
  Post(op);
  return "ok";
}

bool Step(std::string_view s, BthsStep* out) {
  static constexpr struct {
    const char* name;
    BthsStep step;
  } kSteps[] = {{"pair", BTHS_STEP_BOND},
                {"connect", BTHS_STEP_AG_CONNECT},
                {"audio", BTHS_STEP_AUDIO_OPEN},
                {"serial", BTHS_STEP_SPP_CONNECT},
                {"search", BTHS_STEP_SEARCH}};
  static_assert(sizeof kSteps / sizeof kSteps[0] == BTHS_STEP_COUNT);
  for (const auto& k : kSteps) {
    if (s == k.name) {
      *out = k.step;
      return true;
    }
  }
  return false;
}

void Print(uint64_t address, const char* what) {
  printf("kr5100: bt remote %012llX %s\n", static_cast<unsigned long long>(address), what);
  fflush(stdout);
}

void Watch(uint64_t address, BthsAirNote note, const uint8_t* data, uint32_t length) {
  switch (note) {
    case BTHS_NOTE_SERIAL: {
      std::string hex = "serial ";
      for (uint32_t i = 0; i < length; i++) {
        char b[3];
        snprintf(b, sizeof b, "%02X", data[i]);
        hex += b;
      }
      Print(address, hex.c_str());
      const int slot = SlotOf(address);
      if (slot >= 0 && g_remotes[slot].tcp && g_ports != nullptr) g_ports->send(static_cast<uint32_t>(slot), data, length);
      return;
    }
    case BTHS_NOTE_AUDIO_OPEN:
      Print(address, "audio open");
      return;
    case BTHS_NOTE_AUDIO_CLOSED:
      Print(address, "audio closed");
      return;
    case BTHS_NOTE_LINKED:
      Print(address, "linked");
      return;
    case BTHS_NOTE_UNLINKED:
      Print(address, "unlinked");
      return;
    case BTHS_NOTE_PAIRED: {
      std::string text = "paired pin '";
      for (uint32_t i = 0; i < length; i++) {
        if (data[i] < 0x20 || data[i] > 0x7E || data[i] == '\'' || data[i] == '\\') {
          char esc[5];
          snprintf(esc, sizeof esc, "\\x%02X", data[i]);
          text += esc;
        } else {
          text += static_cast<char>(data[i]);
        }
      }
      Print(address, (text + "'").c_str());
      return;
    }
    case BTHS_NOTE_COUNT:
      return;
  }
}

}  // namespace

std::string sim_BtRemoteCommand(std::string_view rest) {
  if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
  Token w[kMaxTokens];
  size_t n = 0;
  if (!Split(rest, w, &n)) return "bad bt remote line";
  if (n < 2) return "bad bt remote command";
  uint64_t address = 0;
  if (!Address(w[1], &address)) return "bad bt remote address";
  const std::string_view verb = w[0].text;
  if (verb == "add") return Add(address, w + 2, n - 2);
  const int slot = SlotOf(address);
  if (verb == "remove" && n == 2) {
    if (slot < 0) return "bad bt remote unknown";
    Post(OpOf(Op::kRemove, address));
    g_remotes[slot] = Slot{};
    return "ok";
  }
  if (slot < 0) return "bad bt remote unknown";
  if (verb == "range" && n == 3 && (w[2].text == "in" || w[2].text == "out")) {
    Post(OpOf(Op::kRange, address, w[2].text == "in" ? 1 : 0));
    return "ok";
  }
  if (verb == "drop" && n == 2) {
    Post(OpOf(Op::kDrop, address));
    return "ok";
  }
  BthsStep step = BTHS_STEP_BOND;
  if (verb == "refuse" && n == 4 && Step(w[2].text, &step) && (w[3].text == "on" || w[3].text == "off")) {
    AirOp op = OpOf(Op::kRefuse, address, step);
    op.on = w[3].text == "on";
    Post(op);
    return "ok";
  }
  if (verb == "close" && n == 3 && (w[2].text == "audio" || w[2].text == "serial")) {
    Post(OpOf(Op::kClose, address, w[2].text == "serial" ? 1 : 0));
    return "ok";
  }
  if (verb == "send" && n == 3) return Send(address, w[2]);
  return "bad bt remote command";
}

void sim_BtRemotesReset() {
  for (Slot& r : g_remotes) {
    if (r.used) Post(OpOf(Op::kRemove, r.address));
    r = Slot{};
  }
}

void sim_BtRemotesStart() { bths_AirWatch(Watch); }

void sim_BtRemotePortsSet(const SimBtRemotePorts* ports) { g_ports = ports; }

bool sim_BtRemoteSerialFromPeer(uint32_t index, const uint8_t* data, size_t length) {
  if (index >= SIM_BT_REMOTES || !g_remotes[index].used || length == 0 || length > kSendMax) return false;
  AirOp op = OpOf(Op::kSend, g_remotes[index].address);
  op.peer = static_cast<int32_t>(index);
  op.length = static_cast<uint32_t>(length);
  memcpy(op.bytes, data, length);
  Post(op);
  return true;
}
