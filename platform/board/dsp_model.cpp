#include "platform/board/dsp_model.h"

#include <array>
#include <cstring>
#include <deque>
#include <new>

#include "platform/board/board.h"
#include "platform/board/dsp_cipher_model.h"
#include "platform/board/dsp_image.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/board/dsp_p25_tx_model.h"
#include "platform/board/dsp_ph2_model.h"
#include "platform/board/dsp_sibt_model.h"
#include "platform/board/factory_image.h"
#include "platform/board/nor_flash.h"
#include "platform/board/rf_fpga_model.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kData = 0x800000E0;
constexpr uint32_t kCtrl = 0x800000E4;
constexpr uint32_t kVector = 13;
constexpr uint32_t kResetBit = 0x200;
constexpr uint32_t kFifoWords = 255;
constexpr uint32_t kMsgMax = DSP_MODEL_MSG_MAX;
constexpr uint32_t kFrameDelay = 64;   // counts between one frame read and the next presented
constexpr uint32_t kReplyDelay = 100;  // counts from the last command frame to the reply
// The boot handshake the DSP program waits for once its image is loaded:
// seven sync words and the end word, echoed back unchanged.
constexpr uint32_t kSyncWord = 0x5AC3A53C;
constexpr uint32_t kEndWord = 0x0E1DB007;
constexpr uint32_t kSyncWords = 7;

enum Phase { kInReset, kLoading, kHandshake, kRunning };

using Frame = std::array<uint32_t, 8>;

struct Model : HalRegModel {
  Phase phase = kInReset;
  uint32_t fifo = 0;  // words waiting in the host-to-DSP FIFO
  uint32_t fifo_words[kFifoWords] = {};
  uint32_t fifo_head = 0;
  uint32_t peak_fifo = 0;
  uint32_t loaded = 0;       // image words taken by the DSP
  uint32_t image_words = 0;  // from the image header
  bool image_bad = false;
  uint64_t drain_credit_since = 0;
  uint32_t drain_rate = 0;
  bool never_ready = false, no_echo = false, wrong_echo = false;

  uint32_t acc[8] = {};
  uint32_t acc_n = 0;
  uint8_t join[kMsgMax] = {};
  uint32_t joined = 0;
  bool joining = false;
  size_t message_first_frame = 0;  // host_frames index of the message being joined

  std::deque<Frame> out;  // DSP-to-host frames
  bool presented = false;
  bool present_raise = true;
  uint32_t read_index = 0;
  KernEvent present_ev{};
  KernEvent echo_ev{};
  KernEvent measure_ev{};
  bool measure_on = true;
  uint16_t measure_value = 0x0100;
  KernEvent round_trip_ev{};
  bool round_trip_on = true;
  uint16_t round_trip_value = 0x1234;
  // Measurement stream (message 73) between opcode 167 with 1 and with 0.
  KernEvent stream_ev{};
  uint32_t stream_period_ms = 0;  // 0: off
  uint16_t stream_words[8] = {};
  bool stream_on = false;
  bool present_pending = false;  // our own flags: the event fields are the kernel's
  bool echo_pending = false;
  std::vector<uint8_t> pending_echo;

  std::vector<uint8_t> answers[DSP_MODEL_OPCODES];
  // Opcode 1's information word: bit 0 the fault bit (clear), bits 2 and 3
  // the two capability bits the start-up checks (set).
  uint16_t info_word = DSP_MODEL_INFO_WORD_DEFAULT;
  bool has_answer[DSP_MODEL_OPCODES] = {};
  std::vector<std::pair<int64_t, int16_t>> levels;  // opcode 39: {receive frequency, level}
  DspAgcCurve agc_curve = nullptr;                   // opcode 42
  bool squelch_open = false;                         // the channel's carrier: quiet until a test opens it
  bool squelch_silent = false;                       // no squelch reports at all
  uint16_t ctcss_tone = 0;                           // the CTCSS decoder's tone (opcode 46), tenths of Hz
  bool ctcss_running = false;                        // decoding since opcode 50
  uint16_t air_tone = 0;                             // the subaudible tone on the air, tenths of Hz (0 none)
  // The threshold pairs of the last opcode 45 (high values, tenths of a dBm)
  // that message 1's crossing bits compare against.
  int16_t pair_high[5] = {};
  uint32_t pair_count = 0;
  DspSampleAnswer sample_answer = DSP_SAMPLE_READY;  // the answer to opcode 84
  uint32_t drop = 0, wrong_type = 0, short_n = 0, short_len = 0;
  bool echo_on = true, echo_corrupt = false;
  std::vector<uint8_t> seq_block;  // the last sequence block (opcode 63)
  uint32_t echo_delay_us = 200;
  bool loopback = false;
  std::vector<std::vector<uint8_t>> loop_answers;

  std::vector<DspLoggedCommand> commands;
  std::vector<DspViolation> violations;

  // Audio: the route list, the segment player and the announcement store.
  std::vector<std::array<uint8_t, 2>> routes;  // {source, sink}
  uint8_t segment[16] = {};
  bool has_segment = false;  // 11 plays only a segment that was stored
  enum Playing { kNotPlaying, kPlayingTone, kPlayingAnnouncement } playing = kNotPlaying;
  std::vector<std::vector<uint8_t>> va_slots = std::vector<std::vector<uint8_t>>(16);
  uint16_t va_count = 16;
  bool va_silent = false;
  uint32_t va_check_mode = 0;  // 0 pass, 1 fail, 2 error
  bool va_reject = false;
  std::vector<uint8_t> va_program;  // data received since sub-command 1
  uint16_t va_program_slot = 0xFFFF;
  uint32_t va_since_accept = 0;
  uint16_t va_read_slot = 0xFFFF;
  size_t va_read_pos = 0;
  bool va_reading = false;
  struct Later {
    uint64_t at;
    int tag;
    std::vector<uint8_t> msg;
  };
  std::vector<Later> later;
  KernEvent later_ev{};
  bool later_pending = false;
  uint64_t later_at = 0;
  std::vector<std::vector<uint8_t>> host_frames;

  bool Released() const { return (board_ConfigValue() & kResetBit) != 0; }

  void Sync() {
    if (!Released()) {
      if (phase != kInReset) {  // held in reset again: the program is gone
        phase = kInReset;
        peak_fifo = 0;  // per load
        loaded = 0;
        image_words = 0;
        image_bad = false;
      }
      return;
    }
    const uint64_t now = kern_Now();
    if (phase == kInReset) {
      phase = kLoading;
      drain_credit_since = now;
    }
    if (phase != kLoading) return;
    uint32_t n = fifo;
    if (drain_rate != 0) {
      const uint64_t allowed = (now - drain_credit_since) * drain_rate / KERN_COUNTS_PER_MS;
      if (allowed < n) n = static_cast<uint32_t>(allowed);
      if (n > 0) drain_credit_since = now;
    }
    for (uint32_t i = 0; i < n; ++i) Take(fifo_words[(fifo_head + i) % kFifoWords]);
    fifo_head = (fifo_head + n) % kFifoWords;
    fifo -= n;
    if (drain_rate == 0) drain_credit_since = now;
  }

  void Take(uint32_t w) {
    if (loaded == 0 && w != DSP_IMAGE_MAGIC) image_bad = true;
    if (loaded == 1) image_words = w;
    loaded++;
  }

  bool ImageComplete() const {
    return !image_bad && loaded >= DSP_IMAGE_HEADER_WORDS && loaded == DSP_IMAGE_HEADER_WORDS + image_words;
  }

  uint32_t Status() {
    Sync();
    uint32_t s = 0;
    if (phase == kInReset || phase == kLoading) {
      s |= fifo << 24;
      if (phase == kLoading && ImageComplete() && !never_ready) s |= 4;
      if (presented) s |= 2;
      return s;
    }
    s |= 4;
    s |= presented ? 2 : 1;
    return s;
  }

  uint32_t Read(uint32_t addr, unsigned width) override {
    if (width != 32) hal_Panic("DSP mailbox: 16-bit read of 0x%08X", addr);
    if (addr == kCtrl) return Status();
    if (!presented) {
      violations.push_back({0xFFFFFFFF, "data read with no frame presented"});
      return 0;
    }
    const uint32_t w = out.front()[read_index++];
    if (read_index == 8) {
      out.pop_front();
      presented = false;
      read_index = 0;
      if (!out.empty()) SchedulePresent(kFrameDelay);
    }
    return w;
  }

  void Write(uint32_t addr, uint32_t v, unsigned width) override {
    if (width != 32) hal_Panic("DSP mailbox: 16-bit write of 0x%08X", addr);
    Sync();
    if (addr == kData) {
      if (phase == kInReset || (phase == kLoading && !ImageComplete())) {
        if (fifo == kFifoWords) {
          violations.push_back({0xFFFFFFFF, "boot FIFO overflow"});
          return;
        }
        fifo_words[(fifo_head + fifo) % kFifoWords] = v;
        fifo++;
        if (fifo > peak_fifo) peak_fifo = fifo;
        return;
      }
      if (acc_n == 8) {
        violations.push_back({0xFFFFFFFF, "ninth word in a frame"});
        return;
      }
      acc[acc_n++] = v;
      return;
    }
    switch (v) {
      case 1:
        break;
      case 4:
        acc_n = 0;
        break;
      case 2:
        Commit();
        break;
      case 8:
        if (phase == kLoading && ImageComplete()) phase = kRunning;
        break;
      default:
        violations.push_back({0xFFFFFFFF, "unknown control value"});
    }
  }

  void Commit() {
    if (acc_n != 8) {
      violations.push_back({0xFFFFFFFF, "frame committed with fewer than 8 words"});
      acc_n = 0;
      return;
    }
    acc_n = 0;
    if (phase == kLoading && ImageComplete()) {  // the boot handshake
      for (uint32_t i = 0; i < 8; ++i)
        if (acc[i] != (i < kSyncWords ? kSyncWord : kEndWord))
          violations.push_back({0xFFFFFFFF, "handshake word differs from the agreed values"});
      if (no_echo) return;
      Frame f;
      for (uint32_t i = 0; i < 8; ++i) f[i] = acc[i];
      if (wrong_echo) f[3] ^= 1;
      out.push_back(f);
      presented = true;  // polled by the loader, no interrupt
      read_index = 0;
      return;
    }
    if (phase != kRunning) {
      violations.push_back({0xFFFFFFFF, "frame before the DSP runs"});
      return;
    }
    uint8_t b[32];
    for (uint32_t i = 0; i < 8; ++i) {
      b[4 * i] = static_cast<uint8_t>(acc[i] >> 24);
      b[4 * i + 1] = static_cast<uint8_t>(acc[i] >> 16);
      b[4 * i + 2] = static_cast<uint8_t>(acc[i] >> 8);
      b[4 * i + 3] = static_cast<uint8_t>(acc[i]);
    }
    if (board_ModelLogsKept()) host_frames.emplace_back(b, b + 32);
    const uint16_t header = static_cast<uint16_t>(b[0] << 8 | b[1]);
    const uint32_t kind = header & 0xF;
    const uint32_t len = (header >> 8) & 0x1F;
    const bool last = (header & 0x80) != 0;
    if ((header & 0xE070) != 0 || len > 30 || (kind != 0 && kind != 3)) {
      violations.push_back({0xFFFFFFFF, "malformed host frame header"});
      return;
    }
    if (kind == 0) {
      if (joining) violations.push_back({0xFFFFFFFF, "first frame while joining"});
      joined = 0;
      joining = true;
      message_first_frame = host_frames.empty() ? 0 : host_frames.size() - 1;
    } else if (!joining) {
      violations.push_back({0xFFFFFFFF, "continuation while idle"});
      return;
    }
    if (joined + len > kMsgMax) {
      violations.push_back({0xFFFFFFFF, "host message over 128 bytes"});
      joining = false;
      return;
    }
    std::memcpy(join + joined, b + 2, len);
    joined += len;
    if (last) {
      joining = false;
      HandleMessage(join, joined);
    }
  }

  void SchedulePresent(uint32_t delay) {
    if (present_pending) return;
    present_pending = true;
    kern_EventSchedule(&present_ev, kern_Now() + delay, &Model::OnPresent, reinterpret_cast<uintptr_t>(this), true);
  }

  static void OnPresent(KernEvent*, uintptr_t ctx) {
    auto* m = reinterpret_cast<Model*>(ctx);
    m->present_pending = false;
    if (m->presented || m->out.empty()) return;
    m->presented = true;
    m->read_index = 0;
    if (m->present_raise) kern_IrqRaise(kVector);
  }

  void Send(const uint8_t* msg, uint32_t len) {
    if (loopback) {
      loop_answers.emplace_back(msg, msg + len);
      return;
    }
    uint32_t done = 0;
    bool first = true;
    while (first || done < len) {
      const uint32_t m = len - done < 30 ? len - done : 30;
      uint16_t header = static_cast<uint16_t>(m << 8);
      if (!first) header |= 3;
      if (done + m == len) header |= 0x80;
      uint8_t b[32] = {};
      b[0] = static_cast<uint8_t>(header >> 8);
      b[1] = static_cast<uint8_t>(header);
      if (m > 0) std::memcpy(b + 2, msg + done, m);
      Frame f;
      for (uint32_t i = 0; i < 8; ++i)
        f[i] = static_cast<uint32_t>(b[4 * i]) << 24 | static_cast<uint32_t>(b[4 * i + 1]) << 16 |
               static_cast<uint32_t>(b[4 * i + 2]) << 8 | b[4 * i + 3];
      out.push_back(f);
      done += m;
      first = false;
    }
    SchedulePresent(kReplyDelay);
  }

  // The host frames of the message just handled show its key bytes as zeros.
  void RedactHostFrames(uint16_t opcode) {
    uint32_t first = 0, end = 0;
    board_DspCipherKeyRange(opcode, &first, &end);
    uint32_t at = 0;  // message offset of the frame's first data byte
    for (size_t f = message_first_frame; f < host_frames.size() && first != end; ++f) {
      std::vector<uint8_t>& b = host_frames[f];
      const uint32_t len = (static_cast<uint32_t>(b[0]) & 0x1F);
      for (uint32_t i = 0; i < len; ++i)
        if (at + i >= first && at + i < end) b[2 + i] = 0;
      at += len;
    }
  }

  void Violation(uint32_t op, const char* what) { violations.push_back({op, what}); }

  const int16_t* LevelAtReceiveFrequency() const {
    // The model decodes the frequency from the synthesizer words: within
    // 50 Hz is the same channel.
    const int64_t hz = board_RfFpgaRxFrequency();
    for (const auto& l : levels) {
      if (l.first - hz <= 50 && hz - l.first <= 50) return &l.second;
    }
    return nullptr;
  }

  // Parses and checks one command; answers it when it expects a reply.
  void HandleMessage(const uint8_t* m, uint32_t len) {
    auto be16 = [&](uint32_t at) { return static_cast<uint16_t>(m[at] << 8 | m[at + 1]); };
    if (len < 8 || be16(0) != 0) {
      Violation(0xFFFFFFFF, "host message is no command");
      return;
    }
    DspLoggedCommand c;
    c.opcode = be16(2);
    c.reply_len = be16(4);
    const uint32_t n = be16(6);
    uint32_t at = 8;
    for (uint32_t i = 0; i < n; ++i) {
      if (at + 2 > len) return Violation(c.opcode, "item header past the end");
      const uint32_t l = be16(at);
      at += 2;
      if (at + l > len) return Violation(c.opcode, "item data past the end");
      DspLoggedItem it;
      it.data.assign(m + at, m + at + l);
      at += l;
      if ((at & 1) != 0 && at < kMsgMax) at++;
      if (at + 2 > len) return Violation(c.opcode, "item direction past the end");
      it.dir = be16(at);
      at += 2;
      c.items.push_back(std::move(it));
    }
    if (board_ModelLogsKept()) {
      DspLoggedCommand logged = c;
      board_DspCipherRedact(&logged);  // key bytes never reach the logs
      commands.push_back(std::move(logged));
      RedactHostFrames(c.opcode);
    }
    Check(c);
    Audio(c);
    if (c.opcode == 74) SquelchReport(kSquelchSettleMs);
    if (c.opcode == 46 && c.items.size() == 1) ctcss_tone = Be16(c.items[0].data, 2);
    if (c.opcode == 50) {
      ctcss_running = true;
      if (ToneHeard()) ToneReport(kSquelchSettleMs);
    }
    if (c.opcode == 45) KeepPairs(c);
    if (c.opcode == 84 && sample_answer != DSP_SAMPLE_SILENT)
      Unsolicited(sample_answer == DSP_SAMPLE_READY ? 57 : 58, {0, 0}, 1, kTagSample);
    if (c.items.size() == 1)
      for (const DspP25RxAnswer& a : board_DspP25RxCommand(c.opcode, c.items[0].data)) P25RxAnswer(a);
    P25TxCommand(c.opcode, c.items.size() == 1 ? c.items[0].data : std::vector<uint8_t>{});
    std::vector<std::vector<uint8_t>> cipher_out;
    for (const DspCipherAnswer& a : board_DspCipherCommand(c.opcode, c.items, &cipher_out))
      Unsolicited(a.id, a.payload, 1, kTagCipher);
    Ph2Command(c);
    SibtCommand(c);
    bool expect = c.reply_len != 0;
    for (const auto& it : c.items) expect = expect || it.dir == 1;
    if (c.opcode == 96 && echo_on && c.items.size() == 1 && c.items[0].data.size() == 18) QueueEcho(c.items[0].data);
    if (c.opcode == 156 && measure_on) {
      kern_EventCancel(&measure_ev);
      kern_EventSchedule(&measure_ev, kern_Now() + 20 * 1024ull, &Model::OnMeasure, reinterpret_cast<uintptr_t>(this),
                         true);
    }
    if (c.opcode == 150 && round_trip_on) {
      kern_EventCancel(&round_trip_ev);
      kern_EventSchedule(&round_trip_ev, kern_Now() + 1024ull, &Model::OnRoundTrip, reinterpret_cast<uintptr_t>(this),
                         true);
    }
    if (c.opcode == 167 && c.items.size() == 1 && c.items[0].data.size() == 2) StreamSwitch(c.items[0].data[1] != 0);
    if (!expect) return;
    if (drop > 0) {
      drop--;
      return;
    }
    std::vector<uint8_t> r = {0, static_cast<uint8_t>(wrong_type > 0 ? 2 : 1)};
    if (wrong_type > 0) wrong_type--;
    const int16_t* level = c.opcode == 39 ? LevelAtReceiveFrequency() : nullptr;
    if (level != nullptr) {
      const uint16_t v = static_cast<uint16_t>(*level);
      r.insert(r.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF), 0, 0});
    } else if (c.opcode == 42 && agc_curve != nullptr) {
      const auto setting = static_cast<uint8_t>(board_RfFpgaPageWord(board_RfFpgaRxPage(), 14) & 0xFF);
      const uint16_t v = agc_curve(setting);
      r.insert(r.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF), 0, 0});
      for (uint32_t i = 0; i < c.reply_len; ++i) r.push_back(0);
    } else if (c.opcode < DSP_MODEL_OPCODES && has_answer[c.opcode]) {
      r.insert(r.end(), answers[c.opcode].begin(), answers[c.opcode].end());
    } else {
      for (const auto& it : c.items) {
        if (it.dir != 1) continue;
        const size_t index = static_cast<size_t>(&it - c.items.data());
        std::vector<uint8_t> d = index < cipher_out.size() && cipher_out[index].size() == it.data.size()
                                     ? cipher_out[index]
                                     : DefaultOutput(c.opcode, it.data.size(), &it - c.items.data());
        r.insert(r.end(), d.begin(), d.end());
        if ((r.size() & 1) != 0) r.push_back(0);
      }
      const uint16_t v = c.opcode == 161 ? va_count : DefaultReply(c.opcode);
      for (uint32_t i = 0; i < c.reply_len; ++i) r.push_back(i == 0 ? v >> 8 : i == 1 ? v & 0xFF : 0);
    }
    if (short_n > 0) {
      short_n--;
      if (r.size() > short_len) r.resize(short_len);
    }
    if (r.size() > kMsgMax) r.resize(kMsgMax);
    Send(r.data(), static_cast<uint32_t>(r.size()));
  }

  void Check(const DspLoggedCommand& c) {
    const DspModelCommand* s = c.opcode < DSP_MODEL_OPCODES ? kDspModelCommands[c.opcode] : nullptr;
    if (s == nullptr) return Violation(c.opcode, "opcode never sent");
    if (c.items.size() != s->count) return Violation(c.opcode, "item count");
    if (c.reply_len != s->reply) return Violation(c.opcode, "reply length");
    for (uint32_t i = 0; i < s->count; ++i) {
      const DspModelItem& it = s->items[i];
      const auto& got = c.items[i];
      const uint16_t want_dir = dsp_ModelItemIsOutput(it.kind) ? 1 : 0;
      if (got.dir != want_dir) return Violation(c.opcode, "item direction");
      if (it.size != 0) {
        if (got.data.size() != it.size) return Violation(c.opcode, "item size");
      } else if (it.count_item != DSP_MODEL_NO_COUNT) {
        const auto& cnt = c.items[it.count_item].data;
        const uint32_t v = cnt.size() == 2 ? static_cast<uint32_t>(cnt[0] << 8 | cnt[1]) : 0xFFFFFFFF;
        const uint32_t want = it.kind == DSP_MODEL_COUNTED_WORDS ? 2 * v : v;
        if (got.data.size() != want) return Violation(c.opcode, "variable item size disagrees with its count");
      }
    }
  }

  uint16_t DefaultReply(uint16_t op) const {
    switch (op) {
      case 0:
        return 0x0001;  // alive
      case 1:
        return info_word;
      case 36:
        return 1;  // audio capability
      default:
        return 0;
    }
  }

  static std::vector<uint8_t> DefaultOutput(uint16_t op, size_t size, ptrdiff_t index) {
    std::vector<uint8_t> d(size, 0);
    if (op == 98 && size == 2) {  // free words of the two stacks
      const uint16_t v = index == 0 ? 2000 : 1200;
      d[0] = static_cast<uint8_t>(v >> 8);
      d[1] = static_cast<uint8_t>(v);
    } else if (op == 114 && size == 8) {
      d = board_DspP25TxMi();
    } else if (op == 143) {
      const char* text = "SIMULATED DSP PROGRAM 1.00";  // 26 characters
      for (size_t i = 0; i < size && text[i] != 0; ++i) d[i] = static_cast<uint8_t>(text[i]);
    }
    return d;
  }

  // ---- Audio ------------------------------------------------------------------------

  enum {
    kTagTone = 1,
    kTagAnnouncement = 2,
    kTagVa = 3,
    kTagSequence = 4,
    kTagToneBlock = 5,
    kTagP25Rx = 6,
    kTagP25Tx = 7,
    kTagP25TxIdle = 8,
    kTagCipher = 9,
    kTagPh2 = 10,
    kTagSquelch = 11,
    kTagSample = 12,
    kTagSignal = 13,
    kTagSubaudible = 14,
    kTagSibt = 15,
    kTagSibtDone = 16
  };

  static uint16_t Be16(const std::vector<uint8_t>& d, size_t at) {
    return d.size() >= at + 2 ? static_cast<uint16_t>(d[at] << 8 | d[at + 1]) : 0;
  }

  void Unsolicited(uint16_t id, const std::vector<uint8_t>& payload, uint32_t delay_ms, int tag) {
    std::vector<uint8_t> msg = {0,
                                3,
                                0,
                                0,
                                static_cast<uint8_t>(id >> 8),
                                static_cast<uint8_t>(id),
                                static_cast<uint8_t>(payload.size() >> 8),
                                static_cast<uint8_t>(payload.size())};
    msg.insert(msg.end(), payload.begin(), payload.end());
    later.push_back({kern_Now() + static_cast<uint64_t>(delay_ms) * KERN_COUNTS_PER_MS, tag, std::move(msg)});
    ScheduleLater();
  }

  void ScheduleLater() {
    if (later.empty()) return;
    uint64_t first = later.front().at;
    for (const Later& l : later)
      if (l.at < first) first = l.at;
    if (later_pending && later_at <= first) return;
    if (later_pending) kern_EventCancel(&later_ev);
    later_pending = true;
    later_at = first;
    kern_EventSchedule(&later_ev, first, &Model::OnLater, reinterpret_cast<uintptr_t>(this), true);
  }

  static void OnLater(KernEvent*, uintptr_t ctx) {
    auto* m = reinterpret_cast<Model*>(ctx);
    m->later_pending = false;
    const uint64_t now = kern_Now();
    // In the order they were made: a burst's chunks before its end report.
    std::vector<Later> due;
    std::vector<Later> rest;
    for (Later& l : m->later) (l.at <= now ? due : rest).push_back(std::move(l));
    m->later = std::move(rest);
    for (const Later& l : due) {
      if (l.tag == kTagTone || l.tag == kTagAnnouncement) m->playing = kNotPlaying;
      if (l.tag == kTagSibtDone) board_DspSibtDoneSent();
      m->Send(l.msg.data(), static_cast<uint32_t>(l.msg.size()));
    }
    m->ScheduleLater();
  }

  // Message 5: u16 1 while the squelch is open, 0 while it is closed.
  static constexpr uint32_t kSquelchSettleMs = 1;
  void SquelchReport(uint32_t delay_ms) {
    if (squelch_silent) return;
    // Where the RF model has air, its carrier is the reading.
    bool open = squelch_open;
    int16_t level = 0;
    bool carrier = false;
    if (board_RfFpgaAirAtRx(&level, &carrier)) open = carrier;
    Unsolicited(5, {0, static_cast<uint8_t>(open ? 1 : 0)}, delay_ms, kTagSquelch);
  }

  // Message 6: u16 1 while the CTCSS decoder hears its tone on a carrier at
  // the receiver's frequency, else 0.
  bool ToneHeard() {
    int16_t level = 0;
    bool carrier = false;
    return ctcss_running && air_tone != 0 && air_tone == ctcss_tone && board_RfFpgaAirAtRx(&level, &carrier) &&
           carrier;
  }
  void ToneReport(uint32_t delay_ms) {
    CancelLater(kTagSubaudible);
    Unsolicited(6, {0, static_cast<uint8_t>(ToneHeard() ? 1 : 0)}, delay_ms, kTagSubaudible);
  }

  // Opcode 45: u16 1; five pairs (low, high) as ten s16; ten zero bytes; the
  // pair count.
  void KeepPairs(const DspLoggedCommand& c) {
    if (c.items.size() != 4 || c.items[1].data.size() != 20 || c.items[3].data.size() != 2) return;
    const std::vector<uint8_t>& p = c.items[1].data;
    for (uint32_t i = 0; i < 5; ++i) pair_high[i] = static_cast<int16_t>(Be16(p, 4 * i + 2));
    pair_count = Be16(c.items[3].data, 0);
    if (pair_count > 5) pair_count = 5;
  }

  void SignalReport(int16_t level) {
    uint16_t bits = 0;
    for (uint32_t i = 0; i < pair_count; ++i)
      if (level > pair_high[i]) bits = static_cast<uint16_t>(bits | 1u << i);
    const auto v = static_cast<uint16_t>(level);
    Unsolicited(1,
                {static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits), static_cast<uint8_t>(v >> 8),
                 static_cast<uint8_t>(v)},
                1, kTagSignal);
  }

  void P25RxAnswer(const DspP25RxAnswer& a) { Unsolicited(a.id, a.payload, a.delay_ms, kTagP25Rx); }

  // A transmit command drops the idle stop still waiting, then queues its answers.
  void P25TxCommand(uint16_t opcode, const std::vector<uint8_t>& block) {
    const std::vector<DspP25TxAnswer> answers = board_DspP25TxCommand(opcode, block);
    if (board_DspP25TxCancelsIdle(opcode)) CancelLater(kTagP25TxIdle);
    for (const DspP25TxAnswer& a : answers)
      Unsolicited(a.id, a.payload, a.delay_ms, a.idle ? kTagP25TxIdle : kTagP25Tx);
  }

  void SibtCommand(const DspLoggedCommand& c) {
    std::vector<std::vector<uint8_t>> items;
    for (const DspLoggedItem& it : c.items) items.push_back(it.data);
    const std::vector<DspSibtAnswer> answers = board_DspSibtCommand(c.opcode, items);
    if (board_DspSibtCancelsIdle(c.opcode)) CancelLater(kTagSibtDone);
    for (const DspSibtAnswer& a : answers) Unsolicited(a.id, {0, 0}, a.delay_ms, a.idle ? kTagSibtDone : kTagSibt);
  }

  void Ph2Command(const DspLoggedCommand& c) {
    std::vector<std::vector<uint8_t>> items;
    for (const DspLoggedItem& it : c.items) items.push_back(it.data);
    for (const DspPh2Answer& a : board_DspPh2Command(c.opcode, items))
      Unsolicited(a.id, a.payload, a.delay_ms, kTagPh2);
  }

  void CancelLater(int tag) {
    std::vector<Later> rest;
    for (Later& l : later)
      if (l.tag != tag) rest.push_back(std::move(l));
    later = std::move(rest);
  }

  void VaAnswer(uint16_t code, uint16_t value) {
    if (va_silent) return;
    Unsolicited(81,
                {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), static_cast<uint8_t>(value >> 8),
                 static_cast<uint8_t>(value)},
                1, kTagVa);
  }

  // One burst of read data: chunks of at most 118 bytes up to exactly 1024
  // bytes, the last burst shorter and followed by the end report.
  void VaBurst() {
    const std::vector<uint8_t>& d = va_slots[va_read_slot];
    size_t sent = 0;
    while (va_read_pos < d.size() && sent < 1024) {
      size_t n = d.size() - va_read_pos;
      if (n > 118) n = 118;
      if (n > 1024 - sent) n = 1024 - sent;
      std::vector<uint8_t> p = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
      p.insert(p.end(), d.begin() + static_cast<ptrdiff_t>(va_read_pos),
               d.begin() + static_cast<ptrdiff_t>(va_read_pos + n));
      if (!va_silent) Unsolicited(82, p, 1, kTagVa);
      va_read_pos += n;
      sent += n;
    }
    if (va_read_pos >= d.size()) {
      va_reading = false;
      VaAnswer(6, 0);
    }
  }

  void Audio(const DspLoggedCommand& c) {
    switch (c.opcode) {
      case 25:
        Routes(c);
        break;
      case 10:
        if (c.items.size() == 1 && c.items[0].data.size() == 16) {
          memcpy(segment, c.items[0].data.data(), 16);
          has_segment = true;
        }
        break;
      case 11:
        PlaySegment();
        break;
      case 12:
        if (playing == kPlayingTone) {
          CancelLater(kTagTone);
          playing = kNotPlaying;
          Unsolicited(13, {0, 0}, 0, kTagVa);
        } else if (playing == kPlayingAnnouncement) {
          CancelLater(kTagAnnouncement);
          playing = kNotPlaying;
        }
        break;
      case 63:
        if (c.items.size() == 1 && c.items[0].data.size() == 86) seq_block = c.items[0].data;
        break;
      case 62:
        Unsolicited(12, {0, 0}, SequenceMs(), kTagSequence);
        break;
      case 61:
        CancelLater(kTagSequence);
        break;
      case 130:
        if (c.items.size() == 1) Unsolicited(103, {0, 0}, ToneBlockMs(c.items[0].data), kTagToneBlock);
        break;
      case 131:
        CancelLater(kTagToneBlock);
        break;
      case 159:
        VaControl(Be16(c.items[0].data, 0), Be16(c.items[1].data, 0));
        break;
      case 160:
        if (c.items.size() == 2 && va_program_slot != 0xFFFF) {
          const auto& d = c.items[1].data;
          va_program.insert(va_program.end(), d.begin(), d.end());
          va_since_accept += static_cast<uint32_t>(d.size());
          while (va_since_accept >= 256) {
            va_since_accept -= 256;
            VaAnswer(3, 0);
          }
        }
        break;
      default:
        break;
    }
  }

  // A tone block of opcode 130 (7 words: mode, codes, durations): mode 1
  // lasts its first duration (word 4), mode 2 the first and second (4, 5),
  // mode 3 the first, the tone A and the second (4, 5, 6).
  static uint32_t ToneBlockMs(const std::vector<uint8_t>& d) {
    const uint16_t mode = Be16(d, 0);
    uint32_t ms = Be16(d, 8);
    if (mode >= 2) ms += Be16(d, 10);
    if (mode == 3) ms += Be16(d, 12);
    return ms;
  }

  // A sequence block: entry p in word p / 2 (odd p the high byte), bits 5-7
  // index the tone lengths of words 33..40, word 41 counts the entries. The
  // transmission lasts the sum of the entries' tone lengths.
  uint32_t SequenceMs() const {
    if (seq_block.size() != 86) return 0;
    const uint32_t count = Be16(seq_block, 82);
    uint32_t ms = 0;
    for (uint32_t p = 0; p < count && p < 66; ++p) {
      const uint8_t entry = seq_block[(p & 1) != 0 ? p - 1 : p + 1];
      ms += Be16(seq_block, 66 + 2u * (entry >> 5));
    }
    return ms;
  }

  void Routes(const DspLoggedCommand& c) {
    if (c.items.size() != 2) return;
    const uint16_t count = Be16(c.items[0].data, 0);
    const auto& w = c.items[1].data;
    if (w.size() != 2u * count) return Violation(25, "route count disagrees with the pairs");
    bool seen[71] = {};
    std::vector<std::array<uint8_t, 2>> pairs;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t source = w[2 * i], sink = w[2 * i + 1];
      if (source > 45) return Violation(25, "route source above 45");
      if (sink > 70) return Violation(25, "route sink above 70");
      if (seen[sink]) return Violation(25, "route sink listed twice");
      seen[sink] = true;
      pairs.push_back({source, sink});
    }
    routes = std::move(pairs);
  }

  void PlaySegment() {
    auto word = [&](uint32_t i) { return static_cast<uint16_t>(segment[2 * i] << 8 | segment[2 * i + 1]); };
    if (playing != kNotPlaying || !has_segment) return;
    if (word(0) == 0) {
      playing = kPlayingTone;
      Unsolicited(13, {0, 0}, word(5), kTagTone);
    } else if (word(0) == 1) {
      const uint16_t slot = word(6);
      const size_t bytes = slot < va_slots.size() ? va_slots[slot].size() : 0;
      const size_t len = word(7) == 0x7FFF ? bytes : word(7);
      playing = kPlayingAnnouncement;
      Unsolicited(14, {0, 0}, static_cast<uint32_t>(len / 8 + 1), kTagAnnouncement);
    }
  }

  void VaControl(uint16_t sub, uint16_t slot) {
    const bool valid = slot < va_slots.size() && slot < va_count;
    switch (sub) {
      case 0:
        if (valid) va_slots[slot].clear();
        VaAnswer(valid ? 0 : 1, 0);
        break;
      case 3:
        if (va_check_mode == 2)
          VaAnswer(1, 0);
        else
          VaAnswer(5, va_check_mode == 0 ? 1 : 0);
        break;
      case 7:
        VaAnswer(7, slot);
        break;
      case 1:
        if (va_reject || !valid) {
          VaAnswer(9, 0);
          break;
        }
        va_program.clear();
        va_program_slot = slot;
        va_since_accept = 0;
        VaAnswer(8, 0);
        break;
      case 2:
        if (va_program_slot < va_slots.size()) va_slots[va_program_slot] = va_program;
        va_program_slot = 0xFFFF;
        VaAnswer(4, 0);
        break;
      case 4:
      case 6:
        if (!valid || va_slots[slot].empty()) {
          VaAnswer(2, 2);
          break;
        }
        va_read_slot = slot;
        va_read_pos = 0;
        va_reading = true;
        VaBurst();
        break;
      case 5:
        if (va_reading) VaBurst();
        break;
      default:
        break;
    }
  }

  void QueueEcho(const std::vector<uint8_t>& words) {
    pending_echo.assign(words.begin(), words.end());
    for (size_t i = 0; i + 1 < pending_echo.size(); i += 2) {
      uint16_t w = static_cast<uint16_t>(pending_echo[i] << 8 | pending_echo[i + 1]);
      w = static_cast<uint16_t>(w + 255 + (echo_corrupt && i == 0 ? 1 : 0));
      pending_echo[i] = static_cast<uint8_t>(w >> 8);
      pending_echo[i + 1] = static_cast<uint8_t>(w);
    }
    if (loopback) {
      SendEcho();
      return;
    }
    if (echo_pending) kern_EventCancel(&echo_ev);
    echo_pending = true;
    kern_EventSchedule(&echo_ev, kern_Now() + echo_delay_us * 1024ull / 1000, &Model::OnEcho,
                       reinterpret_cast<uintptr_t>(this), true);
  }

  // Message 77: the measurement opcode 156 asked for, 20 ms later.
  static void OnMeasure(KernEvent*, uintptr_t ctx) {
    Model* m = reinterpret_cast<Model*>(ctx);
    uint8_t msg[8 + 2] = {
        0, 3, 0, 0, 0, 77, 0, 2, static_cast<uint8_t>(m->measure_value >> 8), static_cast<uint8_t>(m->measure_value)};
    m->Send(msg, sizeof msg);
  }

  // Message 86: the round trip opcode 150 asked for, 1 ms later.
  static void OnRoundTrip(KernEvent*, uintptr_t ctx) {
    Model* m = reinterpret_cast<Model*>(ctx);
    uint8_t msg[8 + 2] = {0,  3, 0, 0, 0, 86, 0, 2, static_cast<uint8_t>(m->round_trip_value >> 8),
                          static_cast<uint8_t>(m->round_trip_value)};
    m->Send(msg, sizeof msg);
  }

  void StreamSwitch(bool on) {
    if (stream_on) kern_EventCancel(&stream_ev);
    stream_on = on;
    if (on) StreamNext();
  }
  void StreamNext() {
    if (!stream_on || stream_period_ms == 0) return;
    kern_EventSchedule(&stream_ev, kern_Now() + stream_period_ms * 1024ull, &Model::OnStream,
                       reinterpret_cast<uintptr_t>(this), false);
  }
  // Message 73: the eight words a test set, every period while switched on.
  static void OnStream(KernEvent*, uintptr_t ctx) {
    Model* m = reinterpret_cast<Model*>(ctx);
    uint8_t msg[8 + 16] = {0, 3, 0, 0, 0, 73, 0, 16};
    for (uint32_t i = 0; i < 8; ++i) {
      msg[8 + 2 * i] = static_cast<uint8_t>(m->stream_words[i] >> 8);
      msg[9 + 2 * i] = static_cast<uint8_t>(m->stream_words[i]);
    }
    m->Send(msg, sizeof msg);
    m->StreamNext();
  }

  void SendEcho() {
    uint8_t msg[8 + 18] = {0, 3, 0, 0, 0, 76, 0, 18};
    std::memcpy(msg + 8, pending_echo.data(), 18);
    Send(msg, sizeof msg);
  }

  static void OnEcho(KernEvent*, uintptr_t ctx) {
    auto* m = reinterpret_cast<Model*>(ctx);
    m->echo_pending = false;
    m->SendEcho();
  }
};

Model* g_model = nullptr;
Model g_storage_dummy;
bool g_default_image =
    true;  // not a knob of the model: power-ups keep it  // knobs set before the first power-up land here

Model& M() { return g_model != nullptr ? *g_model : g_storage_dummy; }

void WriteDefaultImage() {
  uint8_t len[4];
  board_NorPeek(DSP_IMAGE_FLASH, len, 4);
  if (len[0] == 0xFF && len[1] == 0xFF && len[2] == 0xFF && len[3] == 0xFF)
    board_FactoryDspImageWrite(DSP_IMAGE_DEFAULT_WORDS);
}

}  // namespace

void board_DspPowerUp() {
  static Model model;
  model.~Model();
  new (&model) Model();
  g_model = &model;
  board_DspP25RxReset([](const DspP25RxAnswer& a) { M().P25RxAnswer(a); });
  board_DspP25TxReset();
  board_DspCipherReset();
  board_DspPh2Reset();
  board_DspSibtReset();
  hal_RegMap(kData, 8, g_model);
  // The board leaves production with the DSP program in flash.
  if (g_default_image) WriteDefaultImage();
}

void board_DspDefaultImageAtPowerUp(bool on) { g_default_image = on; }

void board_DspNeverReady(bool on) { M().never_ready = on; }
void board_DspNoEcho(bool on) { M().no_echo = on; }
void board_DspWrongEcho(bool on) { M().wrong_echo = on; }
void board_DspDrainRate(uint32_t words_per_ms) { M().drain_rate = words_per_ms; }
uint32_t board_DspPeakFifo() { return M().peak_fifo; }
bool board_DspRunning() { return M().phase == kRunning; }
uint32_t board_DspImageWordsLoaded() { return M().loaded; }

void board_DspSetAnswer(uint16_t opcode, const std::vector<uint8_t>& bytes) {
  if (opcode >= DSP_MODEL_OPCODES) hal_Panic("DSP model: answer for opcode %u", opcode);
  M().answers[opcode] = bytes;
  M().has_answer[opcode] = true;
}
void board_DspSetInfoWord(uint16_t word) { M().info_word = word; }
void board_DspClearAnswers() {
  for (uint32_t i = 0; i < DSP_MODEL_OPCODES; ++i) M().has_answer[i] = false;
  M().levels.clear();
  M().agc_curve = nullptr;
}
void board_DspSetAgcCurve(DspAgcCurve curve) { M().agc_curve = curve; }
void board_DspSetLevelAt(int64_t rx_hz, int16_t level) {
  for (auto& l : M().levels) {
    if (l.first == rx_hz) {
      l.second = level;
      return;
    }
  }
  M().levels.emplace_back(rx_hz, level);
}
void board_DspSetSquelch(bool open) {
  Model& m = M();
  if (m.squelch_open == open) return;
  m.squelch_open = open;
  m.CancelLater(Model::kTagSquelch);  // a report still waiting would carry the old reading
  m.SquelchReport(0);
}
void board_DspSquelchSilent(bool on) { M().squelch_silent = on; }
void board_DspSetAirTone(uint16_t tenths_hz) {
  Model& m = M();
  m.air_tone = tenths_hz;
  if (m.ctcss_running) m.ToneReport(0);
}
void board_DspSignalHeard(int16_t level) { M().SignalReport(level); }
void board_DspSampleAnswer(DspSampleAnswer answer) { M().sample_answer = answer; }
void board_DspDropReplies(uint32_t n) { M().drop = n; }
void board_DspWrongReplyType(uint32_t n) { M().wrong_type = n; }
void board_DspShortReply(uint32_t n, uint32_t len) {
  M().short_n = n;
  M().short_len = len;
}
void board_DspEchoTest(bool on, uint32_t delay_us) {
  M().echo_on = on;
  M().echo_delay_us = delay_us;
}
void board_DspEchoCorrupt(bool on) { M().echo_corrupt = on; }

const std::vector<DspLoggedCommand>& board_DspCommands() { return M().commands; }
const std::vector<DspViolation>& board_DspViolations() { return M().violations; }
void board_DspClearLogs() {
  M().commands.clear();
  M().violations.clear();
  M().host_frames.clear();
}
const std::vector<std::vector<uint8_t>>& board_DspHostFrames() { return M().host_frames; }

const std::vector<std::array<uint8_t, 2>>& board_DspRoutes() { return M().routes; }
void board_DspVaSetSlotCount(uint16_t count) {
  M().va_count = count;
  M().va_slots.assign(count, {});
}
void board_DspVaSilent(bool on) { M().va_silent = on; }
void board_DspVaCheckMode(uint32_t mode) { M().va_check_mode = mode; }
void board_DspVaReject(bool on) { M().va_reject = on; }
std::vector<uint8_t>& board_DspVaSlot(uint16_t slot) {
  if (slot >= M().va_slots.size()) hal_Panic("DSP model: announcement slot %u", slot);
  return M().va_slots[slot];
}

void board_DspInjectMessage(const uint8_t* msg, uint32_t len) { M().Send(msg, len > kMsgMax ? kMsgMax : len); }

void board_DspMeasureReply(bool on, uint16_t value) {
  M().measure_on = on;
  M().measure_value = value;
}

void board_DspRoundTripReply(bool on, uint16_t value) {
  M().round_trip_on = on;
  M().round_trip_value = value;
}

void board_DspMeasurementStream(uint32_t period_ms, const uint16_t (&words)[8]) {
  Model& m = M();
  m.stream_period_ms = period_ms;
  std::memcpy(m.stream_words, words, sizeof m.stream_words);
  if (m.stream_on) {
    kern_EventCancel(&m.stream_ev);
    m.StreamNext();
  }
}

void board_DspInjectUnsolicited(uint16_t id, const uint8_t* payload, uint16_t payload_len) {
  uint8_t msg[kMsgMax] = {0,
                          3,
                          0,
                          0,
                          static_cast<uint8_t>(id >> 8),
                          static_cast<uint8_t>(id),
                          static_cast<uint8_t>(payload_len >> 8),
                          static_cast<uint8_t>(payload_len)};
  uint32_t n = payload_len;
  if (n > kMsgMax - 8) n = kMsgMax - 8;
  if (n > 0) std::memcpy(msg + 8, payload, n);
  M().Send(msg, 8 + n);
}

void board_DspPresentFrame(const uint32_t (&words)[8], bool raise) {
  Model& m = M();
  Frame f;
  for (uint32_t i = 0; i < 8; ++i) f[i] = words[i];
  m.out.push_back(f);
  if (!raise) {
    if (!m.presented) {
      m.presented = true;
      m.read_index = 0;
    }
    return;
  }
  m.SchedulePresent(1);
}

void board_DspRaiseEmpty() { kern_IrqRaise(kVector); }
uint32_t board_DspFramesPending() { return static_cast<uint32_t>(M().out.size()); }

uint32_t board_DspBuildPayload(uint16_t id, uint8_t* out, uint32_t room) {
  if (id >= DSP_MODEL_MSG_IDS) return 0;
  const DspModelMessage& s = kDspModelMessages[id];
  uint32_t n = 0;
  auto put16 = [&](uint16_t v) {
    if (n + 2 <= room) {
      out[n] = static_cast<uint8_t>(v >> 8);
      out[n + 1] = static_cast<uint8_t>(v);
    }
    n += 2;
  };
  // Fill words count up from the id so that records differ from each other.
  auto word = [&](uint32_t i) { return static_cast<uint16_t>(id << 8 | (i & 0xFF)); };
  switch (s.payload) {
    case DSP_MODEL_PAYLOAD_UNSET:
      break;
    case DSP_MODEL_PAYLOAD_RAW: {
      const uint32_t len = (s.record + 1) & ~1u;  // odd records (1 byte) travel in one word
      for (uint32_t i = 0; i < len / 2; ++i) put16(word(i));
      break;
    }
    case DSP_MODEL_PAYLOAD_WORD_ARRAY:
    case DSP_MODEL_PAYLOAD_COUNTED_BYTES: {
      // At most the payload limit: the host's record may be larger than any
      // payload can fill (id 82).
      const uint32_t max = DSP_MODEL_PAYLOAD_MAX - 2;
      const uint32_t bytes = s.record - 2u < max ? s.record - 2u : max;
      put16(static_cast<uint16_t>(bytes));
      for (uint32_t i = 0; i < bytes / 2; ++i) put16(word(i));
      break;
    }
    case DSP_MODEL_PAYLOAD_COUNTED_WORDS: {
      const uint32_t count = (s.record - 4) / 2;
      put16(0x1234);
      put16(static_cast<uint16_t>(count));
      for (uint32_t i = 0; i < count; ++i) put16(word(i));
      break;
    }
    case DSP_MODEL_PAYLOAD_FIXED_WORDS:
      for (uint32_t i = 0; i < s.words; ++i) put16(word(i));
      break;
  }
  return n <= room ? n : 0;
}

uint32_t board_DspLoopback(const uint8_t* msg, uint32_t len, uint8_t (*answers)[128], uint32_t* lens) {
  Model& m = M();
  m.loopback = true;
  m.loop_answers.clear();
  m.HandleMessage(msg, len);
  m.loopback = false;
  uint32_t n = 0;
  for (const auto& a : m.loop_answers) {
    if (n == 4) break;
    std::memcpy(answers[n], a.data(), a.size());
    lens[n++] = static_cast<uint32_t>(a.size());
  }
  return n;
}
