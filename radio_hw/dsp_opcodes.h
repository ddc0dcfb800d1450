// The DSP command set as one constant table: for every opcode 0..167 whether
// the system sends it, the reply bytes it asks for and its items in the order
// sent (kind and size). The same table drives the typed wrappers (their
// argument lists are checked against it at compile time), the simulated DSP's
// command checker and the conformance test.
//
// Item kinds on the wire (each item: u16 length, the data, u16 direction):
//   U16        a value of the caller sent as one big-endian word, direction 0
//   U16_OUT    one big-endian word filled by the DSP, direction 1
//   BLOCK      size bytes of a caller's record, direction 0
//   BLOCK_OUT  size bytes filled by the DSP, direction 1
//   WORDS      a block of big-endian words whose count is the U16 item `link`
//   BYTES      a block of bytes whose length is the U16 item `link` (0xFF: free)
#pragma once

#include <cstdint>

enum DspItemKind : uint8_t {
  DSP_ITEM_U16 = 0,
  DSP_ITEM_U16_OUT = 1,
  DSP_ITEM_BLOCK = 2,
  DSP_ITEM_BLOCK_OUT = 3,
  DSP_ITEM_WORDS = 4,
  DSP_ITEM_BYTES = 5,
};

constexpr uint32_t DSP_OPCODES = 168;
constexpr uint32_t DSP_OPCODE_MAX_ITEMS = 4;  // the most items any opcode carries
constexpr uint8_t DSP_ITEM_NO_LINK = 0xFF;

struct DspItemRow {
  DspItemKind kind;
  uint8_t size;  // bytes of a fixed item; 0 for WORDS and BYTES
  uint8_t link;  // WORDS/BYTES: index of the item that holds their count
};

struct DspOpcodeRow {
  uint8_t sent;   // 0: the system never sends this opcode
  uint8_t reply;  // trailing reply bytes the command asks for
  uint8_t count;  // items
  DspItemRow items[DSP_OPCODE_MAX_ITEMS];
};

constexpr bool dsp_ItemIsOutput(DspItemKind k) { return k == DSP_ITEM_U16_OUT || k == DSP_ITEM_BLOCK_OUT; }

inline constexpr DspOpcodeRow kDspOpcodes[DSP_OPCODES] = {
    /*   0 */ {1, 2, 0, {}},  // dsp_CheckAlive
    /*   1 */ {1, 2, 0, {}},  // dsp_GetInfoWord
    /*   2 */ {1, 2, 0, {}},  // dsp_Cmd2
    /*   3 */ {1, 2, 0, {}},  // dsp_Cmd3
    /*   4 */ {1, 0, 0, {}},  // dsp_EnterRxAudio
    /*   5 */ {1, 0, 0, {}},  // dsp_EnterTxAudio
    /*   6 */ {1, 0, 0, {}},  // dsp_AudioReset
    /*   7 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd7
    /*   8 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd8
    /*   9 */ {0, 0, 0, {}},  // never sent
    /*  10 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 16, DSP_ITEM_NO_LINK}}},  // dsp_Cmd10
    /*  11 */ {1, 0, 0, {}},  // dsp_Cmd11
    /*  12 */ {1, 0, 0, {}},  // dsp_Cmd12
    /*  13 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 20, DSP_ITEM_NO_LINK}}},  // dsp_Cmd13
    /*  14 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 18, DSP_ITEM_NO_LINK}}},  // dsp_Cmd14
    /*  15 */ {1, 0, 0, {}},  // dsp_Cmd15
    /*  16 */ {1, 0, 0, {}},  // dsp_Cmd16
    /*  17 */ {1, 0, 0, {}},  // dsp_Cmd17
    /*  18 */ {1, 0, 2, {{DSP_ITEM_WORDS, 0, 1}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd18
    /*  19 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd19
    /*  20 */ {1, 0, 0, {}},  // dsp_Cmd20
    /*  21 */ {1, 0, 0, {}},  // dsp_Cmd21
    /*  22 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 84, DSP_ITEM_NO_LINK}}},  // dsp_Cmd22
    /*  23 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd23
    /*  24 */ {1, 0, 0, {}},  // dsp_Cmd24
    /*  25 */ {1, 0, 2, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_WORDS, 0, 0}}},  // dsp_SetAudioRoutes
    /*  26 */ {1, 0, 3, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd26
    /*  27 */ {1, 0, 3, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd27
    /*  28 */ {1, 0, 4, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd28
    /*  29 */ {1, 0, 0, {}},  // dsp_Cmd29
    /*  30 */ {1, 0, 0, {}},  // dsp_Cmd30
    /*  31 */ {1, 0, 0, {}},  // dsp_Cmd31
    /*  32 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd32
    /*  33 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd33
    /*  34 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_SetAudioMode
    /*  35 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_SetAudioVariant
    /*  36 */ {1, 2, 0, {}},  // dsp_GetAudioCapability
    /*  37 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_SetAudioEnable
    /*  38 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_SetAudioEnable2
    /*  39 */ {1, 2, 1, {{DSP_ITEM_BLOCK_OUT, 2, DSP_ITEM_NO_LINK}}},  // dsp_Query39
    /*  40 */ {1, 0, 4, {{DSP_ITEM_BLOCK_OUT, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK_OUT, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK_OUT, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK_OUT, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd40
    /*  41 */ {1, 0, 0, {}},  // dsp_Cmd41
    /*  42 */ {1, 0, 2, {{DSP_ITEM_U16_OUT, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16_OUT, 2, DSP_ITEM_NO_LINK}}},  // dsp_Query42
    /*  43 */ {1, 0, 2, {{DSP_ITEM_BLOCK, 10, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK, 10, DSP_ITEM_NO_LINK}}},  // dsp_Cmd43
    /*  44 */ {1, 0, 2, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd44
    /*  45 */ {1, 0, 4, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK, 20, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK, 10, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd45
    /*  46 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 6, DSP_ITEM_NO_LINK}}},  // dsp_CtcssDecoderConfig
    /*  47 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 8, DSP_ITEM_NO_LINK}}},  // dsp_CtcssEncoderConfig
    /*  48 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 12, DSP_ITEM_NO_LINK}}},  // dsp_DcsDecoderConfig
    /*  49 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 12, DSP_ITEM_NO_LINK}}},  // dsp_DcsEncoderConfig
    /*  50 */ {1, 0, 0, {}},  // dsp_CtcssDecodeStart
    /*  51 */ {1, 0, 0, {}},  // dsp_CtcssEncoderApply
    /*  52 */ {1, 0, 0, {}},  // dsp_DcsDecodeStart
    /*  53 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_SubaudibleEncoderLevel
    /*  54 */ {1, 0, 0, {}},  // dsp_CtcssEncodeEnd
    /*  55 */ {1, 0, 0, {}},  // dsp_DcsEncodeEnd
    /*  56 */ {1, 0, 0, {}},  // dsp_CtcssEncodeBegin
    /*  57 */ {1, 0, 0, {}},  // dsp_DcsEncodeBegin
    /*  58 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 106, DSP_ITEM_NO_LINK}}},  // dsp_Cmd58
    /*  59 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 34, DSP_ITEM_NO_LINK}}},  // dsp_Cmd59
    /*  60 */ {1, 0, 0, {}},  // dsp_Cmd60
    /*  61 */ {1, 0, 0, {}},  // dsp_Cmd61
    /*  62 */ {1, 0, 0, {}},  // dsp_Cmd62
    /*  63 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 86, DSP_ITEM_NO_LINK}}},  // dsp_Cmd63
    /*  64 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd64
    /*  65 */ {1, 0, 0, {}},  // dsp_Cmd65
    /*  66 */ {1, 0, 2, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd66
    /*  67 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 4, DSP_ITEM_NO_LINK}}},  // dsp_Cmd67
    /*  68 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 16, DSP_ITEM_NO_LINK}}},  // dsp_Cmd68
    /*  69 */ {1, 0, 0, {}},  // dsp_Cmd69
    /*  70 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 104, DSP_ITEM_NO_LINK}}},  // dsp_Cmd70
    /*  71 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 6, DSP_ITEM_NO_LINK}}},  // dsp_Cmd71
    /*  72 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd72
    /*  73 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 10, DSP_ITEM_NO_LINK}}},  // dsp_Cmd73
    /*  74 */ {1, 0, 0, {}},  // dsp_Cmd74
    /*  75 */ {1, 2, 0, {}},  // dsp_Cmd75
    /*  76 */ {1, 2, 0, {}},  // dsp_Cmd76
    /*  77 */ {1, 0, 0, {}},  // dsp_Cmd77
    /*  78 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 12, DSP_ITEM_NO_LINK}}},  // dsp_Cmd78
    /*  79 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd79
    /*  80 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd80
    /*  81 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd81
    /*  82 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd82
    /*  83 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd83
    /*  84 */ {1, 0, 0, {}},  // dsp_Cmd84
    /*  85 */ {1, 0, 0, {}},  // dsp_Cmd85
    /*  86 */ {0, 0, 0, {}},  // never sent
    /*  87 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd87
    /*  88 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd88
    /*  89 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd89
    /*  90 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd90
    /*  91 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd91
    /*  92 */ {1, 0, 2, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd92
    /*  93 */ {1, 0, 0, {}},  // dsp_Cmd93
    /*  94 */ {1, 2, 2, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd94
    /*  95 */ {1, 0, 2, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd95
    /*  96 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 18, DSP_ITEM_NO_LINK}}},  // dsp_LinkTestSend
    /*  97 */ {1, 0, 4, {{DSP_ITEM_U16_OUT, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16_OUT, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16_OUT, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16_OUT, 2, DSP_ITEM_NO_LINK}}},  // dsp_GetPeakMeters
    /*  98 */ {1, 0, 2, {{DSP_ITEM_U16_OUT, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16_OUT, 2, DSP_ITEM_NO_LINK}}},  // dsp_GetStackUnused
    /*  99 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 8, DSP_ITEM_NO_LINK}}},  // dsp_Cmd99
    /* 100 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 10, DSP_ITEM_NO_LINK}}},  // dsp_Cmd100
    /* 101 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd101
    /* 102 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 16, DSP_ITEM_NO_LINK}}},  // dsp_Cmd102
    /* 103 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 42, DSP_ITEM_NO_LINK}}},  // dsp_Cmd103
    /* 104 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd104
    /* 105 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd105
    /* 106 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd106
    /* 107 */ {1, 0, 0, {}},  // dsp_Cmd107
    /* 108 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 82, DSP_ITEM_NO_LINK}}},  // dsp_Cmd108
    /* 109 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd109
    /* 110 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 42, DSP_ITEM_NO_LINK}}},  // dsp_Cmd110
    /* 111 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 42, DSP_ITEM_NO_LINK}}},  // dsp_Cmd111
    /* 112 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 4, DSP_ITEM_NO_LINK}}},  // dsp_Cmd112
    /* 113 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 34, DSP_ITEM_NO_LINK}}},  // dsp_Cmd113
    /* 114 */ {1, 0, 2, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK_OUT, 8, DSP_ITEM_NO_LINK}}},  // dsp_Cmd114
    /* 115 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 78, DSP_ITEM_NO_LINK}}},  // dsp_Cmd115
    /* 116 */ {1, 0, 2, {{DSP_ITEM_BLOCK_OUT, 4, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK, 20, DSP_ITEM_NO_LINK}}},  // dsp_Cmd116
    /* 117 */ {1, 0, 2, {{DSP_ITEM_BLOCK_OUT, 4, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK, 16, DSP_ITEM_NO_LINK}}},  // dsp_Cmd117
    /* 118 */ {1, 0, 4, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK_OUT, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK_OUT, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK_OUT, 16, DSP_ITEM_NO_LINK}}},  // dsp_Cmd118
    /* 119 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 36, DSP_ITEM_NO_LINK}}},  // dsp_Cmd119
    /* 120 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd120
    /* 121 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 24, DSP_ITEM_NO_LINK}}},  // dsp_Cmd121
    /* 122 */ {1, 0, 2, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd122
    /* 123 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd123
    /* 124 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd124
    /* 125 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd125
    /* 126 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd126
    /* 127 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd127
    /* 128 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 6, DSP_ITEM_NO_LINK}}},  // dsp_Cmd128
    /* 129 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 74, DSP_ITEM_NO_LINK}}},  // dsp_Cmd129
    /* 130 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 14, DSP_ITEM_NO_LINK}}},  // dsp_Cmd130
    /* 131 */ {1, 0, 0, {}},  // dsp_Cmd131
    /* 132 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd132
    /* 133 */ {1, 0, 4, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK, 4, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd133
    /* 134 */ {1, 0, 0, {}},  // dsp_Cmd134
    /* 135 */ {0, 0, 0, {}},  // never sent
    /* 136 */ {1, 0, 2, {{DSP_ITEM_BLOCK, 4, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd136
    /* 137 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd137
    /* 138 */ {1, 0, 2, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_BLOCK, 26, DSP_ITEM_NO_LINK}}},  // dsp_Cmd138
    /* 139 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd139
    /* 140 */ {1, 0, 2, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd140
    /* 141 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd141
    /* 142 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd142
    /* 143 */ {1, 0, 1, {{DSP_ITEM_BLOCK_OUT, 26, DSP_ITEM_NO_LINK}}},  // dsp_Cmd143
    /* 144 */ {1, 0, 1, {{DSP_ITEM_BLOCK, 4, DSP_ITEM_NO_LINK}}},  // dsp_Cmd144
    /* 145 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd145
    /* 146 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd146
    /* 147 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd147
    /* 148 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd148
    /* 149 */ {1, 2, 0, {}},  // dsp_Cmd149
    /* 150 */ {1, 0, 0, {}},  // dsp_Cmd150
    /* 151 */ {0, 0, 0, {}},  // never sent
    /* 152 */ {0, 0, 0, {}},  // never sent
    /* 153 */ {1, 2, 2, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd153
    /* 154 */ {0, 0, 0, {}},  // never sent
    /* 155 */ {1, 2, 0, {}},  // dsp_Cmd155
    /* 156 */ {1, 0, 0, {}},  // dsp_Cmd156
    /* 157 */ {1, 0, 3, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_BYTES, 0, DSP_ITEM_NO_LINK}}},  // framed serial link
    /* 158 */ {0, 0, 0, {}},  // never sent
    /* 159 */ {1, 0, 2, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_VaReadSlot
    /* 160 */ {1, 0, 2, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}, {DSP_ITEM_BYTES, 0, 0}}},  // dsp_VaWriteData
    /* 161 */ {1, 2, 0, {}},  // dsp_VaGetSlotCount
    /* 162 */ {1, 2, 0, {}},  // dsp_VaOpenTransaction
    /* 163 */ {0, 0, 0, {}},  // never sent
    /* 164 */ {0, 0, 0, {}},  // never sent
    /* 165 */ {0, 0, 0, {}},  // never sent
    /* 166 */ {0, 0, 0, {}},  // never sent
    /* 167 */ {1, 0, 1, {{DSP_ITEM_U16, 2, DSP_ITEM_NO_LINK}}},  // dsp_Cmd167
};

constexpr bool dsp_OpcodeTableSane() {
  for (uint32_t op = 0; op < DSP_OPCODES; ++op) {
    const DspOpcodeRow& s = kDspOpcodes[op];
    if (s.count > DSP_OPCODE_MAX_ITEMS || (s.sent == 0 && (s.count != 0 || s.reply != 0))) return false;
    if (s.reply != 0 && s.reply != 2) return false;
    for (uint32_t i = 0; i < s.count; ++i) {
      const DspItemRow& it = s.items[i];
      const bool variable = it.kind == DSP_ITEM_WORDS || it.kind == DSP_ITEM_BYTES;
      if (variable != (it.size == 0)) return false;
      if (variable && it.link != DSP_ITEM_NO_LINK &&
          (it.link >= s.count || s.items[it.link].kind != DSP_ITEM_U16))
        return false;
    }
  }
  return true;
}
static_assert(dsp_OpcodeTableSane(), "opcode table: item count, reply size or count link broken");
