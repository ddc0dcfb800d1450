#include "trunking/trk_seq_symbols.h"

char cfg_SeqSymbolToChar(uint32_t symbol) {
  static constexpr char kChars[] = "0123456789ABCDEF-GVQX";
  static_assert(sizeof kChars - 1 == 21);
  return symbol < sizeof kChars - 1 ? kChars[symbol] : 0;
}
