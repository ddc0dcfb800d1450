#include "platform/testkit/p25_frames.h"

#include "platform/testkit/serial_peers.h"

namespace tk {
namespace {

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

DspP25RxBlock Decoded() {
  DspP25RxBlock b{};
  b.result = 0;
  return b;
}

}  // namespace

DspP25RxBlock P25HduBlock(const P25Mi& mi, uint8_t mfid, uint8_t algid, uint16_t kid, uint16_t tgid) {
  DspP25RxBlock b = Decoded();
  for (size_t i = 0; i < mi.size(); ++i) b.bytes[i] = mi[i];
  b.bytes[9] = mfid;
  b.bytes[10] = algid;
  Put16(b.bytes + 11, kid);
  Put16(b.bytes + 13, tgid);
  return b;
}

DspP25RxBlock P25Ldu1Block(const P25Lc& lc, uint16_t lsd) {
  DspP25RxBlock b = Decoded();
  for (size_t i = 0; i < lc.size(); ++i) b.bytes[i] = lc[i];
  Put16(b.bytes + 9, lsd);
  return b;
}

DspP25RxBlock P25Ldu2Block(const P25Mi& mi, uint8_t algid, uint16_t kid, uint16_t lsd) {
  DspP25RxBlock b = Decoded();
  for (size_t i = 0; i < mi.size(); ++i) b.bytes[i] = mi[i];
  b.bytes[9] = algid;
  Put16(b.bytes + 10, kid);
  Put16(b.bytes + 12, lsd);
  return b;
}

DspP25RxBlock P25TdulcBlock(const P25Lc& lc, uint16_t lsd) { return P25Ldu1Block(lc, lsd); }

DspP25RxBlock P25CrcBlock(const P25Ten& first, bool bad_crc) {
  DspP25RxBlock b = Decoded();
  for (size_t i = 0; i < first.size(); ++i) b.bytes[i] = first[i];
  uint16_t crc = PeerCrc16(b.bytes, 10);
  if (bad_crc) crc ^= 1;
  Put16(b.bytes + 10, crc);
  return b;
}

DspP25RxBlock P25FailedBlock(uint16_t result) {
  DspP25RxBlock b{};
  b.result = result;
  return b;
}

DspP25RxFrame P25Frame(uint16_t duid, uint16_t frame_word, std::initializer_list<DspP25RxBlock> blocks) {
  DspP25RxFrame f;
  f.duid = duid;
  f.frame_word = frame_word;
  f.start_result = 0;
  f.blocks.assign(blocks.begin(), blocks.end());
  return f;
}

}  // namespace tk
