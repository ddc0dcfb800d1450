#include "sim/board_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "Bluetooth/connection_manager.h"
#include "Bluetooth/port/bt_power.h"
#include "core/bitfield.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/task.h"
#include "cp/core/shared_state.h"
#include "drivers/logical_inputs.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"
#include "platform/board/conv_air_model.h"
#include "platform/board/dsp_model.h"
#include "platform/board/dsp_sibt_model.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/p25_site_units.h"
#include "platform/board/shared_part_model.h"
#include "sim/bt_remotes.h"
#include "sim/display_view.h"
#include "ui/display/frame_buffer_test_hooks.h"
#include "ui/fonts/fonts.h"
#include "ui/framework/screens.h"
#include "ui/framework/screens_test_hooks.h"

namespace {

constexpr uint16_t kDumpCommandMsg = 0x1CF0;
constexpr uint32_t kDumpCommandSize = 16;
constexpr uint16_t kBtCommandMsg = MSG_ID_MODE_DIALOG_REQUEST;
constexpr uint32_t kBtCommandSize = 36;
constexpr uint32_t kButtonFirstCode = 5;
constexpr uint32_t kButtonLastCode = 10;
constexpr uint32_t kButtonFirstInput = 17;
constexpr uint32_t kKnobShift = 24;
constexpr uint32_t kKnobField = 0xFu << kKnobShift;
constexpr uint32_t kKnobSteps = 0x80008000;  // one step up (bit 31), one down (bit 15)
constexpr uint32_t kInputListMax = 32;

bool CodeKnown(uint32_t code) { return code <= 22 || code == 30 || code == 31; }

// A decimal number of at most 3 digits.
bool Number(std::string_view s, uint32_t* out) {
  if (s.empty() || s.size() > 3) return false;
  uint32_t n = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  *out = n;
  return true;
}

// Digits of a base (10 or 16, either case), at most max of them, below
// limit.
bool Digits(std::string_view s, uint32_t base, size_t max, uint32_t limit, uint32_t* out) {
  if (s.empty() || s.size() > max) return false;
  uint32_t n = 0;
  for (const char c : s) {
    uint32_t d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<uint32_t>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = static_cast<uint32_t>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    n = n * base + d;
  }
  if (n >= limit) return false;
  *out = n;
  return true;
}

// The input's mask when it lies in the expander's input field and the
// board's input set has the input; 0 otherwise.
uint32_t ExpanderMask(uint32_t input) {
  if (input >= IO_INPUTS) return 0;
  uint32_t listed[kInputListMax];
  const uint8_t n = io_InputList(listed, kInputListMax);
  bool in_set = false;
  for (uint8_t i = 0; i < n; i++) in_set = in_set || listed[i] == input;
  const uint32_t mask = io_InputMask(static_cast<uint8_t>(input));
  if (!in_set || mask == 0 || (mask & ~IO_INPUT_EXPANDER_MASK) != 0) return 0;
  return mask;
}

void SetInput(uint32_t mask, bool asserted) {
  const uint32_t word = board_ExpanderInputs();
  board_ExpanderSetInputs(asserted ? word & ~mask : word | mask);
}

// Sent as the key driver or a peer's link would, from outside the tasks.
void SendFromOutside(uint32_t task, const TaskMessage* m) {
  const uint32_t cell = sys_ContextCellGet();
  sys_ContextCellSet(SYS_CONTEXT_OTHER);
  sys_SendCopy(task, m);
  sys_ContextCellSet(cell);
}

void SendKeyCode(uint32_t code, bool pressed) {
  alignas(8) uint8_t buf[KEY_CODE_BYTES] = {};
  msg_KeyCodePut(buf, MSG_KIND_PLAIN, {code, pressed});
  SendFromOutside(TASK_UIMMI_ENGINE, reinterpret_cast<TaskMessage*>(buf));
}

std::string Key(std::string_view arg, std::string_view dir) {
  uint32_t code = 0;
  if (!Number(arg, &code) || !CodeKnown(code)) return "bad key code";
  if (dir != "down" && dir != "up") return "bad key direction";
  const bool down = dir == "down";
  const uint32_t mask = code >= kButtonFirstCode && code <= kButtonLastCode
                            ? ExpanderMask(kButtonFirstInput + code - kButtonFirstCode)
                            : 0;
  if (down && mask != 0) SetInput(mask, true);
  SendKeyCode(code, down);
  if (!down && mask != 0) SetInput(mask, false);
  return "ok";
}

std::string Input(std::string_view arg, std::string_view state) {
  uint32_t n = 0;
  if (!Number(arg, &n) || n >= IO_INPUTS) return "bad input number";
  if (state != "on" && state != "off") return "bad input state";
  const uint32_t mask = ExpanderMask(n);
  if (mask == 0) return "bad input without an expander mask";
  SetInput(mask, state == "on");
  return "ok";
}

std::string Knob(std::string_view arg) {
  uint32_t pos = 0;
  if (!Number(arg, &pos) || pos < 1 || pos > 16) return "bad knob position";
  const uint32_t word = board_ExpanderInputs() & ~(kKnobField | kKnobSteps);
  board_ExpanderSetInputs(word | (pos - 1) << kKnobShift);
  return "ok";
}

// The dump request a host or linked unit sends: 0x1CF0 with the command
// word at byte 12, the requester (this node, port 0) in the receiver bytes.
std::string Dump(std::string_view arg) {
  uint32_t command = 0;
  if (!Number(arg, &command)) return "bad dump command";
  alignas(8) uint8_t buf[kDumpCommandSize] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  m->size = kDumpCommandSize;
  m->id = kDumpCommandMsg;
  buf[8] = buf[10] = sys_LocalNodeId();
  sys_PutBe32(buf + 12, command);
  SendFromOutside(TASK_UIMMI_ENGINE, m);
  return "ok";
}

std::string Display() { return sim_DisplayText() + "ok"; }

SimBoardSink g_sink;       // the caller's, while a command runs
// A texts listing asked for: posted by value, so that listings asked one
// after the other each answer their own caller.
struct TextsRequest {
  SimBoardSink sink;
  bool visible;  // only the texts still seen
};

uint32_t FontNumber(const QwFont* font) {
  for (uint32_t i = 0; i < UI_LCD_FONTS; i++)
    if (font == &kUiLcdFonts[i]) return i + 1;
  for (uint32_t i = 0; i < UI_TFT_FONTS; i++)
    if (font == &kUiTftFonts[i]) return i + 1;
  return 0;
}

// One text as the screens drew it: its answer line, and the frame buffer's
// pixels that the text could draw right after it was drawn: those of its
// box (pen to pen plus the width, ascent over the baseline to descent under
// it) inside the drawing's clip region (not behind a window in front, on
// the glass). A text with no such pixel was never seen.
struct DrawnText {
  std::string line;
  std::vector<uint16_t> at;     // y * 256 + x of each pixel kept
  std::vector<uint8_t> pixels;  // its value then
};
std::vector<DrawnText>* g_drawn;  // while the screens draw for a listing

std::string Line(const QwGc* gc, int32_t x, int32_t y, const char* text) {
  char head[64];
  snprintf(head, sizeof head, "text %d %d %u \"", x, y, FontNumber(gc->font));
  std::string line = head;
  for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p != 0; p++) {
    if (*p < 0x20 || *p > 0x7E || *p == '"' || *p == '\\') {
      char esc[5];
      snprintf(esc, sizeof esc, "\\x%02X", *p);
      line += esc;
    } else {
      line += static_cast<char>(*p);
    }
  }
  return line + "\"\n";
}

uint8_t Pixel(uint16_t at) { return static_cast<uint8_t>(ui_FrameBufferTestPixel(at % 256u, at / 256u)); }

bool InClip(const QwGc* gc, int32_t x, int32_t y) {
  for (const QwRegionNode* n = gc->clipHead; n != nullptr; n = n->next) {
    if (x >= n->rect.x && x < n->rect.x + n->rect.w && y >= n->rect.y && y < n->rect.y + n->rect.h) return true;
  }
  return false;
}

void TextLine(const QwGc* gc, int32_t x, int32_t y, const char* text) {
  if (g_drawn == nullptr) return;
  DrawnText t{Line(gc, x, y, text), {}, {}};
  const FrameBufferView fb = ui_FrameBufferTestView();
  if (fb.buffer != nullptr && gc->font != nullptr) {
    const int32_t x1 = std::min(x + Qw_FontTextWidth(gc->window, gc->font, text), static_cast<int32_t>(fb.width));
    const int32_t y1 = std::min(y + gc->font->descent, static_cast<int32_t>(fb.height));
    for (int32_t py = std::max(y - gc->font->ascent, int32_t{0}); py < y1; py++) {
      for (int32_t px = std::max(x, int32_t{0}); px < x1; px++) {
        if (!InClip(gc, px, py)) continue;
        t.at.push_back(static_cast<uint16_t>(py * 256 + px));
        t.pixels.push_back(Pixel(t.at.back()));
      }
    }
  }
  g_drawn->push_back(std::move(t));
}

// Every pixel kept is as the text left it.
bool StillSeen(const DrawnText& t) {
  if (t.at.empty()) return false;
  for (size_t i = 0; i < t.at.size(); i++) {
    if (Pixel(t.at[i]) != t.pixels[i]) return false;
  }
  return true;
}

// On the UIMMI_ENGINE task.
void TextsOnEngine(void* args) {
  const auto request = sys_ValueOf<TextsRequest>(args);
  std::vector<DrawnText> drawn;
  g_drawn = &drawn;
  const bool up = ui_ScreensRedrawTexts(TextLine);
  g_drawn = nullptr;
  // After the whole pass: a text is seen while every pixel it could draw is
  // as it left it (a text drawn over, or cleared in part, is not).
  std::string out;
  for (const DrawnText& t : drawn) {
    if (request.visible && !StillSeen(t)) continue;
    out += t.line;
  }
  if (request.sink != nullptr) request.sink(up ? out + "ok" : "bad ui down");
}

std::string DisplayTexts(bool visible) {
  if (!ui_IsUp()) return "bad ui down";
  sys_PostValue(TASK_UIMMI_ENGINE, TextsOnEngine, TextsRequest{g_sink, visible});
  return std::string();
}

std::string DisplayPng(std::string_view file) {
  const std::string path(file);
  if (!sim_DisplayPngWrite(path)) return "bad cannot write " + path;
  char answer[16];
  snprintf(answer, sizeof answer, "ok %08x", sim_DisplayCrc());
  return answer;
}

// On the BLUETOOTH_MAIN task, as the Bluetooth facade asks.
void BtPowerResult(uint32_t result) {
  printf("kr5100: bluetooth power result %u\n", static_cast<unsigned>(result));
  fflush(stdout);
}
void BtPowerOnTask(void*) { bt_PowerRequest(1, BtPowerResult); }

constexpr size_t kBtPinMax = 15;  // characters; the field holds 16 bytes with the NUL

// `bt <command> [<argument> [pin <text>]]`: 0x1D23 {command, argument, PIN
// length, PIN text} to the PERS task as the user interface sends it. Both
// numbers 0..255 pass: the manager's own checks answer a bad one.
std::string BtCommand(std::string_view command, std::string_view argument, std::string_view pin = {}) {
  uint32_t c = 0;
  uint32_t a = 0;
  if (!Number(command, &c) || c > 255) return "bad bt command";
  if (!argument.empty() && (!Number(argument, &a) || a > 255)) return "bad bt argument";
  if (pin.size() > kBtPinMax) return "bad bt pin";
  for (const char ch : pin) {
    if (ch < 0x21 || ch > 0x7E) return "bad bt pin";
  }
  alignas(8) uint8_t buf[kBtCommandSize] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  m->size = kBtCommandSize;
  m->id = kBtCommandMsg;
  buf[8] = buf[10] = sys_LocalNodeId();
  sys_PutBe32(buf + 12, c);
  buf[16] = static_cast<uint8_t>(a);
  buf[17] = static_cast<uint8_t>(pin.size());
  if (!pin.empty()) memcpy(buf + 18, pin.data(), pin.size());
  SendFromOutside(TASK_PERS, m);
  return "ok";
}

// The user interface's list of found devices, on the PERS task beside the
// manager: its start (a search) and the choice of the n-th device found.
void BtSearchOnPers(void*) {
  if (bt_SearchStart() == 0) {
    printf("kr5100: bt search refused\n");
    fflush(stdout);
  }
}
void BtSelectOnPers(void* args) { bt_FoundDeviceSelect(sys_ValueOf<uint8_t>(args)); }

std::string Bt(std::string_view arg, std::string_view argument = {}) {
  if (arg == "on" && argument.empty()) {
    sys_PostCallNoArgs(TASK_BLUETOOTH_MAIN, BtPowerOnTask);
    return "ok";
  }
  if (arg == "search" && argument.empty()) {
    sys_PostCallNoArgs(TASK_PERS, BtSearchOnPers);
    return "ok";
  }
  if (arg == "select") {
    uint32_t n = 0;
    if (!Number(argument, &n) || n > 255) return "bad bt select";
    sys_PostValue(TASK_PERS, BtSelectOnPers, static_cast<uint8_t>(n));
    return "ok";
  }
  return BtCommand(arg, argument);
}

// In-band tone words on the air, as the DSP's decoder reports them: four
// hex digits a word, at most 64 words.
std::string AirInband(std::string_view hex) {
  constexpr size_t kInbandWordsMax = 64;
  if (hex.empty() || hex.size() % 4 != 0 || hex.size() / 4 > kInbandWordsMax) return "bad air inband";
  std::vector<uint16_t> words;
  for (size_t i = 0; i < hex.size(); i += 4) {
    uint32_t v = 0;
    if (!Digits(hex.substr(i, 4), 16, 4, 0x10000, &v)) return "bad air inband";
    words.push_back(static_cast<uint16_t>(v));
  }
  for (const std::vector<uint8_t>& r : board_DspSibtRecords(words))
    board_DspInjectUnsolicited(DSP_SIBT_MSG_WORDS, r.data(), static_cast<uint16_t>(r.size()));
  return "ok";
}

// 1..max octets as two hex digits each.
bool HexOctets(std::string_view hex, size_t max, std::vector<uint8_t>* octets) {
  if (hex.empty() || hex.size() % 2 != 0 || hex.size() / 2 > max) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    uint32_t v = 0;
    if (!Digits(hex.substr(i, 2), 16, 2, 0x100, &v)) return false;
    octets->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// One sequence of sequential tones on the carrier: one hex digit a symbol.
std::string AirTones(std::string_view hex) {
  std::vector<uint8_t> symbols;
  if (hex.size() > CONV_AIR_TONES_MAX) return "bad air tones";
  for (char c : hex) {
    uint32_t v = 0;
    if (!Digits(std::string_view(&c, 1), 16, 1, 16, &v)) return "bad air tones";
    symbols.push_back(static_cast<uint8_t>(v));
  }
  return board_ConvAirTones(symbols) ? "ok" : "bad air tones: no carrier";
}

// A confirmed datagram from the air to the radio's own link id: the SAP
// (decimal, 0..63) and 1..100 octets as hex digits (a board line holds 256
// characters).
std::string AirDataSend(std::string_view sap_text, std::string_view hex) {
  constexpr size_t kOctetsMax = 100;
  uint32_t sap = 0;
  if (!Digits(sap_text, 10, 2, 64, &sap)) return "bad air sap";
  std::vector<uint8_t> octets;
  if (!HexOctets(hex, kOctetsMax, &octets)) return "bad air octets";
  board_ConvAirDataSend(cp_SharedStateGet()->OwnUnitId, static_cast<uint8_t>(sap), octets);
  return "ok";
}

// The conventional air on the receiver's frequency: a carrier with an
// optional tone, or P25 voice.
std::string Air(const std::string_view* w, size_t count) {
  if (count == 3 && w[1] == "carrier" && w[2] == "off") {
    board_ConvAirCarrierOff();
    return "ok";
  }
  if (count >= 3 && w[1] == "carrier" && w[2] == "on") {
    uint32_t tone = 0;
    if (count == 5 && w[3] == "tone") {
      if (!Digits(w[4], 10, 4, 3000, &tone) || tone == 0) return "bad air tone";
    } else if (count != 3) {
      return "bad air carrier";
    }
    board_ConvAirCarrierOn(static_cast<uint16_t>(tone));
    return "ok";
  }
  if (w[1] == "voice" && (count == 5 || count == 7)) {
    uint32_t group = 0;
    uint32_t unit = 0;
    uint32_t superframes = 0;
    uint32_t nac = CONV_AIR_DEFAULT_NAC;
    if (!Digits(w[2], 10, 5, 0x10000, &group) || group == 0) return "bad air group";
    if (w[3].size() != 6 || !Digits(w[3], 16, 6, 0x1000000, &unit)) return "bad air unit";
    if (!Digits(w[4], 10, 3, 1000, &superframes) || superframes == 0) return "bad air superframes";
    if (count == 7 && (w[5] != "nac" || w[6].size() != 3 || !Digits(w[6], 16, 3, 0x1000, &nac))) return "bad air nac";
    board_ConvAirVoice(static_cast<uint16_t>(group), unit, superframes, static_cast<uint16_t>(nac));
    return "ok";
  }
  if (count == 3 && w[1] == "inband") return AirInband(w[2]);
  if (count == 3 && w[1] == "tones") return AirTones(w[2]);
  if (count == 4 && w[1] == "data" && w[2] == "silence" && (w[3] == "on" || w[3] == "off")) {
    board_ConvAirDataSilence(w[3] == "on");
    return "ok";
  }
  if (count == 5 && w[1] == "data" && w[2] == "send") return AirDataSend(w[3], w[4]);
  return "bad air command";
}

// What the site sends the registered radio from another unit: a status
// query (the radio answers with its status), a status update or a message
// update with its code.
std::string SiteSend(const std::string_view* w, size_t count) {
  uint32_t radio = 0;
  uint32_t from = 0;
  uint32_t code = 0;
  const std::string_view unit = w[count - 1];
  if (unit.size() != 6 || !Digits(unit, 16, 6, 0x1000000, &from)) return "bad site unit";
  if (count == 4 && w[2] == "query") {
    if (!board_P25SiteRadioUnit(&radio)) return "bad site radio not registered";
    board_P25SiteSendStatusQuery(radio, from);
    return "ok";
  }
  if (count != 5 || (w[2] != "status" && w[2] != "message")) return "bad site send";
  const bool status = w[2] == "status";
  if (!Digits(w[3], 10, 5, status ? 256 : 0x10000, &code)) return "bad site code";
  if (!board_P25SiteRadioUnit(&radio)) return "bad site radio not registered";
  if (status) {
    board_P25SiteSendStatus(static_cast<uint8_t>(code), 0, radio, from);
  } else {
    board_P25SiteSendMessage(static_cast<uint16_t>(code), radio, from);
  }
  return "ok";
}

// A short data message (a text) from another unit to the registered radio:
// 1..100 octets as hex digits, from <unit> (six hex digits; 000456 without).
std::string SiteData(const std::string_view* w, size_t count) {
  constexpr size_t kOctetsMax = 100;
  constexpr uint32_t kDefaultSource = 0x000456;
  if (count > 5 || w[2] != "send") return "bad site data";
  const std::string_view hex = w[3];
  std::vector<uint8_t> octets;
  if (!HexOctets(hex, kOctetsMax, &octets)) return "bad site octets";
  uint32_t from = kDefaultSource;
  if (count == 5 && (w[4].size() != 6 || !Digits(w[4], 16, 6, 0x1000000, &from))) return "bad site unit";
  uint32_t radio = 0;
  if (!board_P25SiteRadioUnit(&radio)) return "bad site radio not registered";
  board_P25SiteDataSend(radio, from, octets);
  return "ok";
}

std::string Site(const std::string_view* w, size_t count) {
  if (w[1] == "send") return SiteSend(w, count);
  if (w[1] == "data") return SiteData(w, count);
  uint32_t opcode = 0;
  if (w[1] != "answer" || w[2].size() != 2 || !Digits(w[2], 16, 2, 0x40, &opcode)) return "bad site opcode";
  const auto op = static_cast<uint8_t>(opcode);
  if (count == 4 && w[3] == "ack") {
    board_P25SiteUnitAnswer(op, P25UnitAnswer::kAck);
  } else if (count == 4 && w[3] == "silence") {
    board_P25SiteUnitAnswer(op, P25UnitAnswer::kSilence);
  } else if (count == 5 && w[3] == "deny") {
    uint32_t reason = 0;
    if (!Digits(w[4], 10, 3, 256, &reason)) return "bad site reason";
    board_P25SiteUnitAnswer(op, P25UnitAnswer::kDeny, static_cast<uint8_t>(reason));
  } else {
    return "bad site answer";
  }
  return "ok";
}

}  // namespace

void sim_BoardAnswerSinkSet(SimBoardSink sink) { g_sink = sink; }

bool sim_BoardCommandKnown(std::string_view word) {
  return word == "key" || word == "input" || word == "knob" || word == "dump" || word == "display" || word == "bt" ||
         word == "air" || word == "site";
}

std::string sim_BoardCommand(const char* line, size_t length) {
  std::string_view rest(line, length);
  if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
  // `bt remote ...` has its own words (quoted texts): sim/bt_remotes.h.
  const size_t first = rest.find_first_not_of(' ');
  if (first != std::string_view::npos && rest.substr(first).starts_with("bt remote") &&
      (rest.size() == first + 9 || rest[first + 9] == ' ')) {
    return sim_BtRemoteCommand(rest.substr(first + 9));
  }
  constexpr size_t kMaxWords = 7;
  std::string_view words[kMaxWords];
  size_t count = 0;
  while (!rest.empty()) {
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const size_t end = rest.find(' ');
    if (count == kMaxWords) return "bad command";
    words[count++] = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  if (count >= 3 && words[0] == "air") return Air(words, count);
  if (count >= 4 && words[0] == "site") return Site(words, count);
  if (count == 3 && words[0] == "key") return Key(words[1], words[2]);
  if (count == 3 && words[0] == "input") return Input(words[1], words[2]);
  if (count == 2 && words[0] == "knob") return Knob(words[1]);
  if (count == 2 && words[0] == "dump") return Dump(words[1]);
  if (count == 2 && words[0] == "bt") return Bt(words[1]);
  if (count == 3 && words[0] == "bt") return Bt(words[1], words[2]);
  if (count == 5 && words[0] == "bt" && words[3] == "pin") return BtCommand(words[1], words[2], words[4]);
  if (count == 1 && words[0] == "display") return Display();
  if (count == 2 && words[0] == "display" && words[1] == "texts") return DisplayTexts(false);
  if (count == 3 && words[0] == "display" && words[1] == "texts" && words[2] == "visible") return DisplayTexts(true);
  if (count == 3 && words[0] == "display" && words[1] == "png") return DisplayPng(words[2]);
  if (count == 2 && words[0] == "display" && words[1] == "png") return "bad missing file name";
  return "bad command";
}
