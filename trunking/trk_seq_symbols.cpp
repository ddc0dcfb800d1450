#include "trunking/trk_seq_symbols.h"

#include "trunking/cfg_digits.h"

// The sequential tone encoder's name for the digit code characters.
char cfg_SeqSymbolToChar(uint32_t symbol) { return cfg_DigitCodeToChar(symbol); }
