#include "cp/cp_seq_tone_service.h"

#include "platform/hal/hal.h"

void cp_SeqToneServiceStart() { PLACEHOLDER("cp_SeqToneServiceStart"); }
