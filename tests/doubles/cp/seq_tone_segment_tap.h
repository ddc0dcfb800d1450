// A tap on the segment boundaries handed to the tone sequence decoder. It
// goes in through the decoder's segment notice hook; null takes it off.
#pragma once

#include "cp/audio/tone_sequence_decoder.h"

inline void cp_SeqToneSegmentTap(SeqToneSegmentNoticeFn tap) { (void)cp_SeqToneSegmentNoticeTestSet(tap); }
