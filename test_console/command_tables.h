// Console command tables: which typed numbers are commands, and which
// parameter forms each command accepts.
//
// Number table: {typed number, command id}, searched from the top. Every
// typed number and every id occurs once; ids run 1..246 with gaps (ids
// without a typed number, such as 20, 111..117 and 124..126, are never
// parsed and have no row).
//
// Form table: {command id, form, descriptor}. A command has one or more
// rows; the parser tries them in table order and the first one that accepts
// the whole line wins. Forms and what they produce (CmdValue kinds):
//
//   form | parameters                                  | descriptor         | kind
//   -----+---------------------------------------------+--------------------+-----
//    1   | none                                        | -                  | 1
//    2   | integers, in groups                         | group list         | 2
//    4   | hexadecimal byte pairs, nothing between     | {min, max} bytes   | 4
//    5   | one text of a character class               | {class, min, max}  | 5
//    6   | a decimal prefix, then 4-digit hex words    | prefix and counts  | 6
//    7   | two ranged numbers and a token              | ranges, length     | 7
//    8   | the rest of the line, split into tokens     | -                  | 8
//
// Form 3 does not exist. A group list is {count, kind, min, max, keywords}
// groups ended by a group of count 0: kind 1 any 32-bit integer, 2 min..max
// (signed), 3 0 or 1, 4 a keyword of the list (the parameter is the
// keyword's value; compared by length, letters folded to upper case).
// Example: command 308 takes "DE 1" through {keyword DE=0 .. AF=4},
// {range 0..1} and gives the integers {0, 1}.
//
// The tables are constant data checked when the firmware is built
// (cctm_FormTableFault, cctm_NumberTableFault): a row the parser could not
// serve is a build error, never something a typed line can reach.
#pragma once

#include <cstddef>
#include <cstdint>

enum ConsoleParamForm : uint32_t {
  CCTM_FORM_NONE = 1,
  CCTM_FORM_INTS = 2,
  CCTM_FORM_BYTES = 4,
  CCTM_FORM_TEXT = 5,
  CCTM_FORM_PREFIXED = 6,
  CCTM_FORM_PAIR = 7,
  CCTM_FORM_LINE = 8,
};

enum ConsoleGroupKind : uint32_t {
  CCTM_GROUP_ANY = 1,
  CCTM_GROUP_RANGE = 2,
  CCTM_GROUP_BOOL = 3,
  CCTM_GROUP_KEYWORD = 4,
};

// Character classes of form 5.
enum ConsoleTextClass : uint32_t {
  CCTM_TEXT_ALNUM = 0,  // letters and digits
  CCTM_TEXT_ALPHA = 1,  // letters
  CCTM_TEXT_HEX = 2,    // hexadecimal digits
  CCTM_TEXT_RSC = 3,    // 'R', 'S', 'C', '-' in either case
  CCTM_TEXT_ANY = 4,    // any character, blanks included
  CCTM_TEXT_NAME = 5,   // letters, digits, '_', '.', '~'
  CCTM_TEXT_CLASS_LAST = 5,
};

constexpr uint32_t CCTM_FORM_BYTES_MAX = 128;  // bytes of a form-4 descriptor
constexpr uint32_t CCTM_FORM_TEXT_MAX = 340;   // characters of a form-5 text
constexpr uint32_t CCTM_FORM_INTS_MAX = 32;    // parameters of one form-2 row

struct ConsoleKeyword {
  const char* text;  // null ends a list
  int32_t value;
};

struct ConsoleIntGroup {
  uint16_t count;  // parameters of this group; 0 ends the list
  uint32_t kind;   // ConsoleGroupKind
  int32_t min;     // kind 2
  int32_t max;
  const ConsoleKeyword* keywords;  // kind 4
};

struct ConsoleBytesDesc {
  uint16_t min_count;
  uint16_t max_count;  // at most 128
};
struct ConsoleTextDesc {
  uint32_t text_class;  // ConsoleTextClass
  uint16_t min_length;
  uint16_t max_length;  // at most 340
};
struct ConsolePrefixDesc {
  uint16_t min_prefix;
  uint16_t max_prefix;
  uint16_t min_words;
  uint16_t max_words;
};
struct ConsolePairDesc {
  uint16_t min_first;
  uint16_t max_first;
  uint16_t min_second;
  uint16_t max_second;
  uint16_t min_token;
  uint16_t max_token;
};

// One parameter form of a command; only the descriptor of its form is set.
struct ConsoleFormRow {
  uint32_t id;
  uint32_t form;                      // ConsoleParamForm
  const ConsoleIntGroup* groups;      // form 2
  const ConsoleBytesDesc* bytes;      // form 4
  const ConsoleTextDesc* text;        // form 5
  const ConsolePrefixDesc* prefixed;  // form 6
  const ConsolePairDesc* pair;        // form 7
};

struct ConsoleNumberRow {
  uint16_t number;  // as typed
  uint32_t id;
};

// ---- Keyword lists ----------------------------------------------------------------------

// The RF test point names of commands 322, 323 and 324.
inline constexpr ConsoleKeyword kKeywordsR[] = {
    {"R1", 1},   {"R2", 2},   {"R3", 3},   {"R4", 4},   {"R5", 5},   {"R6", 6},   {"R7", 7},   {"R8", 8},
    {"R9", 10},  {"O1", 12},  {"O2", 13},  {"O3", 14},  {"O4", 15},  {"O5", 16},  {"T1", 18},  {"T2", 19},
    {"T3", 22},  {"T4", 24},  {"T5", 25},  {"T6", 26},  {"T7", 27},  {"T8", 28},  {"T9", 29},  {"T10", 30},
    {"T11", 31}, {"T12", 32}, {"T13", 33}, {"DR1", 34}, {"DR2", 35}, {"DR3", 36}, {"DT1", 37}, {"DT2", 38},
    {"DT3", 39}, {nullptr, 0}};
inline constexpr ConsoleKeyword kKeywordsAH[] = {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}, {"E", 4},
                                                 {"F", 5}, {"G", 6}, {"H", 7}, {nullptr, 0}};
inline constexpr ConsoleKeyword kKeywordsDe[] = {{"DE", 0}, {"RH", 1}, {"SE", 2}, {"EX", 3}, {"AF", 4}, {nullptr, 0}};
inline constexpr ConsoleKeyword kKeywordsPe[] = {{"PE", 0}, {"TH", 1}, {"ME", 2}, {"CO", 3}, {"AF", 4}, {nullptr, 0}};
inline constexpr ConsoleKeyword kKeywordsRT[] = {{"R", 0}, {"T", 1}, {nullptr, 0}};
inline constexpr ConsoleKeyword kKeywordsNg[] = {{"N", 0}, {"G", 1}, {"E", 2}, {"V", 3}, {"P", 4},
                                                 {"R", 5}, {"H", 6}, {"T", 7}, {nullptr, 0}};
inline constexpr ConsoleKeyword kKeywordsPs[] = {{"p", 0}, {"s", 1}, {"c", 2}, {"a", 3}, {"m", 4}, {"n", 5},
                                                 {"d", 6}, {"r", 7}, {"x", 8}, {"l", 9}, {"t", 10}, {nullptr, 0}};
inline constexpr ConsoleKeyword kKeywordsStun[] = {{"STUN", 0},    {"REVIVE", 2},  {"KILL", 1},      {"ERASE", 3},
                                                   {"NO_STUN", 4}, {"TX_STUN", 5}, {"FULL_STUN", 6}, {nullptr, 0}};

// ---- Row builders ---------------------------------------------------------------------

namespace cctm_rows {

constexpr ConsoleIntGroup N(uint16_t count = 1) { return {count, CCTM_GROUP_ANY, 0, 0, nullptr}; }
constexpr ConsoleIntGroup R(int32_t min, int32_t max, uint16_t count = 1) {
  return {count, CCTM_GROUP_RANGE, min, max, nullptr};
}
constexpr ConsoleIntGroup B(uint16_t count = 1) { return {count, CCTM_GROUP_BOOL, 0, 1, nullptr}; }
constexpr ConsoleIntGroup K(const ConsoleKeyword* list) { return {1, CCTM_GROUP_KEYWORD, 0, 0, list}; }

// One constant group list per distinct list of groups, ended by count 0.
template <ConsoleIntGroup... G>
inline constexpr ConsoleIntGroup kGroups[] = {G..., ConsoleIntGroup{0, 0, 0, 0, nullptr}};
template <uint16_t Min, uint16_t Max>
inline constexpr ConsoleBytesDesc kBytes{Min, Max};
template <uint32_t Class, uint16_t Min, uint16_t Max>
inline constexpr ConsoleTextDesc kText{Class, Min, Max};
template <uint16_t P0, uint16_t P1, uint16_t W0, uint16_t W1>
inline constexpr ConsolePrefixDesc kPrefixed{P0, P1, W0, W1};
template <uint16_t F0, uint16_t F1, uint16_t S0, uint16_t S1, uint16_t T0, uint16_t T1>
inline constexpr ConsolePairDesc kPair{F0, F1, S0, S1, T0, T1};

constexpr ConsoleFormRow None(uint32_t id) { return {id, CCTM_FORM_NONE, nullptr, nullptr, nullptr, nullptr, nullptr}; }
constexpr ConsoleFormRow Line(uint32_t id) { return {id, CCTM_FORM_LINE, nullptr, nullptr, nullptr, nullptr, nullptr}; }
template <ConsoleIntGroup... G>
constexpr ConsoleFormRow Ints(uint32_t id) {
  return {id, CCTM_FORM_INTS, kGroups<G...>, nullptr, nullptr, nullptr, nullptr};
}
template <uint16_t Min, uint16_t Max>
constexpr ConsoleFormRow Bytes(uint32_t id) {
  return {id, CCTM_FORM_BYTES, nullptr, &kBytes<Min, Max>, nullptr, nullptr, nullptr};
}
template <uint32_t Class, uint16_t Min, uint16_t Max>
constexpr ConsoleFormRow Text(uint32_t id) {
  return {id, CCTM_FORM_TEXT, nullptr, nullptr, &kText<Class, Min, Max>, nullptr, nullptr};
}
template <uint16_t P0, uint16_t P1, uint16_t W0, uint16_t W1>
constexpr ConsoleFormRow Prefixed(uint32_t id) {
  return {id, CCTM_FORM_PREFIXED, nullptr, nullptr, nullptr, &kPrefixed<P0, P1, W0, W1>, nullptr};
}
template <uint16_t F0, uint16_t F1, uint16_t S0, uint16_t S1, uint16_t T0, uint16_t T1>
constexpr ConsoleFormRow Pair(uint32_t id) {
  return {id, CCTM_FORM_PAIR, nullptr, nullptr, nullptr, nullptr, &kPair<F0, F1, S0, S1, T0, T1>};
}

}  // namespace cctm_rows

// ---- Tables -----------------------------------------------------------------------------

// Typed number -> command id, ended by id 0.
inline constexpr ConsoleNumberRow kConsoleNumbers[] = {
    {10, 1}, {11, 2}, {15, 3}, {16, 4}, {17, 5}, {18, 6}, {19, 7}, {20, 8},
    {21, 9}, {22, 10}, {23, 11}, {24, 12}, {25, 13}, {26, 14}, {30, 15}, {31, 16},
    {32, 17}, {33, 18}, {40, 19}, {44, 21}, {45, 22}, {46, 23}, {47, 24}, {49, 25},
    {50, 26}, {52, 27}, {63, 28}, {64, 29}, {70, 30}, {72, 31}, {73, 32}, {74, 33},
    {84, 34}, {85, 35}, {86, 36}, {87, 37}, {88, 38}, {93, 39}, {94, 40}, {95, 41},
    {96, 42}, {101, 43}, {110, 44}, {111, 45}, {114, 46}, {117, 47}, {118, 48}, {119, 49},
    {130, 50}, {131, 51}, {132, 52}, {133, 53}, {134, 54}, {137, 55}, {138, 56}, {150, 59},
    {151, 60}, {203, 61}, {204, 62}, {205, 63}, {206, 64}, {207, 65}, {208, 66}, {209, 67},
    {296, 68}, {297, 69}, {298, 70}, {299, 71}, {300, 72}, {301, 73}, {302, 74}, {303, 75},
    {304, 76}, {305, 77}, {306, 78}, {308, 80}, {309, 81}, {313, 82}, {318, 83}, {319, 84},
    {321, 85}, {322, 86}, {323, 87}, {324, 88}, {325, 89}, {326, 90}, {327, 91}, {328, 92},
    {329, 93}, {330, 94}, {331, 95}, {332, 96}, {333, 97}, {334, 98}, {335, 99}, {336, 100},
    {340, 101}, {341, 102}, {342, 103}, {343, 104}, {344, 105}, {345, 106}, {346, 107}, {347, 108},
    {348, 109}, {349, 110}, {357, 118}, {360, 121}, {361, 122}, {362, 123}, {366, 127}, {367, 128},
    {368, 129}, {369, 130}, {370, 131}, {371, 132}, {372, 133}, {373, 134}, {374, 135}, {375, 136},
    {376, 137}, {377, 138}, {378, 139}, {379, 140}, {380, 141}, {381, 142}, {382, 143}, {383, 144},
    {384, 145}, {386, 146}, {387, 147}, {388, 148}, {389, 149}, {390, 150}, {391, 151}, {392, 152},
    {393, 153}, {394, 154}, {395, 155}, {396, 156}, {397, 157}, {398, 158}, {399, 159}, {400, 160},
    {402, 161}, {403, 162}, {404, 163}, {405, 164}, {406, 165}, {407, 166}, {409, 167}, {410, 168},
    {411, 169}, {502, 172}, {503, 173}, {504, 174}, {506, 176}, {507, 177}, {508, 178}, {510, 180},
    {513, 183}, {515, 184}, {516, 185}, {517, 186}, {518, 187}, {519, 188}, {520, 189}, {550, 190},
    {551, 191}, {553, 192}, {590, 193}, {591, 194}, {594, 195}, {595, 196}, {596, 197}, {600, 198},
    {700, 200}, {701, 201}, {702, 202}, {703, 203}, {704, 204}, {705, 205}, {706, 206}, {707, 207},
    {708, 208}, {709, 209}, {710, 210}, {711, 211}, {712, 212}, {713, 213}, {714, 214}, {715, 215},
    {716, 216}, {720, 217}, {721, 218}, {722, 219}, {731, 220}, {732, 221}, {733, 222}, {734, 223},
    {735, 224}, {740, 225}, {741, 226}, {750, 227}, {751, 228}, {752, 229}, {753, 230}, {755, 231},
    {760, 232}, {761, 233}, {762, 234}, {763, 235}, {764, 236}, {802, 238}, {805, 239}, {820, 240},
    {855, 241}, {856, 242}, {902, 246},
    {0, 0},
};

// Parameter forms per command id, in the order they are tried; ended by id 0.
namespace cctm_rows {
inline constexpr ConsoleFormRow kFormTable[] = {
    None(1), Prefixed<0, 1, 0, 32>(1), Prefixed<2, 6, 0, 0>(1),  // 10
    Ints<R(0, 3)>(2),  // 11
    None(3),  // 15
    None(4),  // 16
    None(5),  // 17
    None(6),  // 18
    None(7),  // 19
    None(8),  // 20
    None(9),  // 21
    None(10),  // 22
    None(11),  // 23
    None(12),  // 24
    None(13),  // 25
    None(14),  // 26
    None(15),  // 30
    None(16),  // 31
    None(17),  // 32
    None(18), Ints<N()>(18), Ints<N(2)>(18),  // 33
    None(19), Ints<B()>(19),  // 40
    None(21), Ints<R(-32768, 32767)>(21),  // 44
    None(22), Ints<R(-1000, 1000)>(22),  // 45
    None(23),  // 46
    None(24), Ints<N()>(24),  // 47
    None(25), Ints<R(0, 65535)>(25),  // 49
    Ints<R(0, 1)>(26),  // 50
    Ints<R(0, 10)>(27),  // 52
    None(28),  // 63
    None(29),  // 64
    Ints<R(0, 2)>(30),  // 70
    None(31),  // 72
    Ints<B()>(32),  // 73
    Ints<N()>(33), Ints<N(), N()>(33),  // 74
    None(34),  // 84
    None(35),  // 85
    None(36),  // 86
    None(37), Ints<R(0, 3)>(37),  // 87
    None(38), Ints<R(0, 2)>(38),  // 88
    None(39),  // 93
    None(40),  // 94
    None(41),  // 95
    None(42),  // 96
    Ints<R(50000000, 1000000000, 2), R(0, 1)>(43),  // 101
    Ints<R(0, 255)>(44),  // 110
    None(45),  // 111
    None(46), Ints<R(0, 1023)>(46),  // 114
    // 117
    Ints<R(50000000, 1000000000), N(2)>(47),
    Ints<R(50000000, 1000000000), N()>(47),
    Ints<R(50000000, 1000000000)>(47),
    None(48), Ints<R(0, 255)>(48),  // 118
    Ints<R(-32768, 32767, 2)>(49),  // 119
    None(50),  // 130
    None(51),  // 131
    None(52),  // 132
    None(53),  // 133
    None(54),  // 134
    None(55),  // 137
    Ints<R(0, 3)>(56),  // 138
    None(59), Ints<R(0, 1)>(59),  // 150
    Line(60),  // 151
    None(61), Ints<R(0, 2)>(61),  // 203
    None(62), Ints<N()>(62),  // 204
    None(63),  // 205
    None(64),  // 206
    None(65),  // 207
    None(66),  // 208
    None(67),  // 209
    None(68), Ints<R(0, 1023)>(68),  // 296
    Ints<N()>(69),  // 297
    Ints<N()>(70),  // 298
    Ints<N()>(71),  // 299
    None(72), Ints<N()>(72), Ints<N(2)>(72),  // 300
    Ints<R(0, 0), R(0, 255)>(73), Ints<R(1, 1)>(73),  // 301
    Ints<R(0, 0), R(0, 255)>(74), Ints<R(1, 1)>(74),  // 302
    Ints<R(1, 5)>(75), Ints<R(1, 2), N()>(75), Ints<R(3, 3), N(2)>(75),  // 303
    None(76), Ints<R(0, 255)>(76),  // 304
    None(77),  // 305
    Ints<R(0, 65535)>(78),  // 306
    Ints<K(kKeywordsDe), R(0, 1)>(80),  // 308
    Ints<K(kKeywordsPe), R(0, 1)>(81),  // 309
    Ints<R(-32768, 32767)>(82),  // 313
    None(83),  // 318
    None(84),  // 319
    Ints<R(-32768, 32767)>(85),  // 321
    // 322
    None(86),
    Ints<K(kKeywordsR), R(1, 65535), R(1, 32767)>(86),
    Ints<K(kKeywordsR), K(kKeywordsAH), R(1, 65535), R(1, 32767)>(86),
    Ints<K(kKeywordsR), K(kKeywordsAH)>(87), Ints<K(kKeywordsR)>(87), None(87),  // 323
    Ints<K(kKeywordsR), K(kKeywordsAH)>(88), Ints<K(kKeywordsR)>(88), None(88),  // 324
    Ints<R(0, 3)>(89),  // 325
    Ints<N()>(90), None(90),  // 326
    Ints<R(0, 1)>(91),  // 327
    None(92),  // 328
    None(93),  // 329
    None(94), Ints<R(-32768, 32767, 2)>(94), Ints<R(-32768, 32767)>(94),  // 330
    None(95), Ints<R(0, 255)>(95),  // 331
    None(96), Ints<R(0, 255)>(96),  // 332
    Ints<K(kKeywordsRT), R(0, 255)>(97), Ints<K(kKeywordsRT), R(0, 255), N()>(97),  // 333
    Ints<B()>(98),  // 334
    Ints<R(0, 1)>(99),  // 335
    None(100),  // 336
    None(101),  // 340
    None(102),  // 341
    None(103), Ints<N()>(103), Ints<N(2)>(103),  // 342
    None(104), Ints<R(0, 2)>(104),  // 343
    None(105), Ints<R(0, 999)>(105), Bytes<2, 128>(105),  // 344
    Ints<R(0, 3)>(106),  // 345
    None(107),  // 346
    None(108),  // 347
    None(109),  // 348
    None(110),  // 349
    Ints<R(0, 13)>(118),  // 357
    None(121),  // 360
    None(122), Ints<N()>(122), Ints<N(2)>(122),  // 361
    None(123), Ints<N()>(123), Ints<N(2)>(123), Ints<R(5, 5), N(2)>(123),  // 362
    Ints<R(0, 0)>(127), Ints<R(1, 1), N(), N(), N(), N()>(127),  // 366
    Ints<R(0, 0)>(128), Ints<R(1, 1), N(), N(), N(), N()>(128),  // 367
    Ints<R(0, 0)>(129), Ints<R(1, 1), N(), N(), N()>(129),  // 368
    Ints<R(0, 0)>(130), Ints<R(1, 1), N(), N(), N()>(130),  // 369
    Ints<B()>(131),  // 370
    None(132), Ints<N(2)>(132),  // 371
    None(133), Ints<R(1, 3), R(0, 32767)>(133),  // 372
    Bytes<64, 64>(134),  // 373
    None(135), Ints<N()>(135), Ints<N(2)>(135),  // 374
    Ints<R(0, 1)>(136),  // 375
    None(137), Ints<R(0, 3000)>(137), Ints<N(2)>(137),  // 376
    None(138),  // 377
    None(139),  // 378
    None(140), Ints<R(0, 3000)>(140),  // 379
    None(141), Ints<N()>(141),  // 380
    Ints<B()>(142),  // 381
    None(143),  // 382
    None(144),  // 383
    None(145),  // 384
    Ints<B()>(146),  // 386
    None(147),  // 387
    Ints<N(8)>(148), Ints<N(10)>(148),  // 388
    Ints<R(0, 1)>(149),  // 389
    Ints<B()>(150),  // 390
    None(151),  // 391
    None(152), Ints<R(0, 65535)>(152),  // 392
    Ints<R(0, 256), R(-32768, 32767)>(153),  // 393
    Ints<R(0, 256)>(154),  // 394
    None(155),  // 395
    Ints<R(3, 20), R(0, 0), R(0, 1)>(156), Ints<R(3, 20), R(1, 1), R(0, 1), R(0, 255)>(156),  // 396
    Ints<R(3, 20)>(157),  // 397
    Ints<R(3, 20), B()>(158),  // 398
    Ints<R(3, 20), R(0, 0)>(159), Ints<R(3, 20), R(1, 1), R(0, 1)>(159),  // 399
    Ints<R(0, 65535)>(160),  // 400
    None(161), Ints<N()>(161), Ints<N(2)>(161),  // 402
    Ints<N(2)>(162),  // 403
    None(163), Ints<R(0, 65535)>(163),  // 404
    None(164), Ints<R(0, 65535)>(164),  // 405
    None(165), Ints<N()>(165), Ints<N(2)>(165),  // 406
    None(166), Ints<N()>(166), Text<4, 1, 1>(166),  // 407
    None(167), Ints<N()>(167),  // 409
    Ints<N()>(168),  // 410
    None(169),  // 411
    Pair<20, 150, 20, 150, 0, 120>(172),  // 502
    None(173),  // 503
    Text<3, 0, 340>(174),  // 504
    Ints<R(0, 65535)>(176),  // 506
    None(177), Ints<R(0, 255)>(177),  // 507
    None(178),  // 508
    Ints<R(20, 100), R(20, 150)>(180),  // 510
    Ints<R(0, 999)>(183),  // 513
    Ints<N(), R(0, 25000), R(0, 32767), R(0, 24000)>(184),  // 515
    None(185), Ints<N()>(185),  // 516
    None(186), Ints<K(kKeywordsNg)>(186), Ints<K(kKeywordsNg), N()>(186), Ints<K(kKeywordsNg), N(3)>(186),  // 517
    None(187), Ints<K(kKeywordsPs)>(187),  // 518
    None(188),  // 519
    Ints<K(kKeywordsStun)>(189),  // 520
    Ints<R(1, 2)>(190),  // 550
    None(191),  // 551
    Line(192),  // 553
    None(193), Line(193),  // 590
    None(194), Line(194),  // 591
    Line(195),  // 594
    None(196), Line(196),  // 595
    Line(197),  // 596
    None(198),  // 600
    None(200), Ints<R(0, 65535)>(200),  // 700
    None(201), Ints<R(0, 65535)>(201), Ints<R(-32768, 32767, 2)>(201),  // 701
    None(202), Ints<R(0, 65535)>(202),  // 702
    None(203), Ints<R(0, 1)>(203), Ints<R(0, 255), R(0, 1)>(203),  // 703
    Ints<R(0, 6)>(204),  // 704
    Ints<B()>(205),  // 705
    Ints<R(0, 7)>(206),  // 706
    None(207), Ints<R(0, 8)>(207),  // 707
    Ints<R(0, 5)>(208),  // 708
    Ints<R(1, 2)>(209),  // 709
    Ints<N()>(210),  // 710
    Ints<R(0, 9)>(211),  // 711
    Ints<R(0, 9)>(212),  // 712
    None(213), Ints<N()>(213), Ints<N(2)>(213), Ints<N(3)>(213), Ints<N(4)>(213), Ints<N(5)>(213),  // 713
    None(214), Ints<R(0, 11)>(214),  // 714
    Ints<R(0, 6)>(215),  // 715
    Ints<N()>(216),  // 716
    None(217),  // 720
    None(218), Ints<N(2)>(218),  // 721
    Ints<N(2)>(219),  // 722
    None(220), Ints<R(0, 65535)>(220),  // 731
    None(221), Ints<R(0, 65535)>(221),  // 732
    None(222), Ints<R(0, 65535)>(222),  // 733
    None(223), Ints<R(0, 65535)>(223),  // 734
    None(224), Ints<R(0, 65535)>(224),  // 735
    Text<4, 1, 340>(225),  // 740
    None(226),  // 741
    None(227), Ints<R(0, 65535)>(227),  // 750
    None(228), Ints<N(9)>(228),  // 751
    None(229), Ints<N(12)>(229), Ints<N(10)>(229),  // 752
    None(230), Ints<N(11)>(230),  // 753
    None(231), Ints<R(0, 65535)>(231),  // 755
    None(232), Ints<N()>(232), Ints<N(2)>(232), Ints<N(3)>(232),  // 760
    // 761
    None(233),
    Ints<R(0, 1)>(233),
    Ints<R(0, 1, 3)>(233),
    Ints<R(0, 1, 4)>(233),
    Ints<R(0, 1, 5)>(233),
    Ints<R(0, 1, 5), R(0, 15), R(0, 4095)>(233),
    None(234), Ints<R(0, 1)>(234), Ints<R(0, 63), R(0, 1)>(234),  // 762
    None(235), Ints<R(0, 1)>(235), Ints<R(0, 63), R(0, 1)>(235),  // 763
    Ints<R(0, 1)>(236),  // 764
    None(238),  // 802
    Ints<N()>(239), Ints<N(2)>(239),  // 805
    None(240), Ints<R(0, 255)>(240),  // 820
    Ints<R(0, 255)>(241),  // 855
    Ints<R(0, 255, 2)>(242),  // 856
    Text<2, 0, 340>(246),  // 902
    {0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};
}  // namespace cctm_rows
inline constexpr const auto& kConsoleForms = cctm_rows::kFormTable;

// The command id of a typed number, 0 when the number is no command.
constexpr uint32_t cctm_IdOfNumber(uint16_t number) {
  for (const ConsoleNumberRow* n = kConsoleNumbers; n->id != 0; n++) {
    if (n->number == number) return n->id;
  }
  return 0;
}

// ---- Checks -------------------------------------------------------------------------------

// Row faults the parser cannot serve (each is fatal when the parser meets it).
enum ConsoleTableFault : uint32_t {
  CCTM_TABLE_OK = 0,
  CCTM_TABLE_FORM = 1,            // form 3, 0 or above 8
  CCTM_TABLE_NO_DESCRIPTOR = 2,   // form 2 or 4..7 without its descriptor
  CCTM_TABLE_BYTES_MAX = 3,       // form 4 above 128 bytes, or min above max
  CCTM_TABLE_GROUP_KIND = 4,      // a group kind outside 1..4
  CCTM_TABLE_NO_KEYWORDS = 5,     // a keyword group without its list
  CCTM_TABLE_INTS_MAX = 6,        // a form-2 row of more than 32 parameters
  CCTM_TABLE_TEXT_CLASS = 7,      // a text class above 5
  CCTM_TABLE_TEXT_LENGTH = 8,     // a text descriptor with min > max or max > 340 (logged when parsing)
  CCTM_TABLE_UNKNOWN_ID = 9,      // a form row whose id has no typed number
  CCTM_TABLE_NO_FORM = 10,        // a typed number whose id has no form row
  CCTM_TABLE_DUPLICATE = 11,      // a typed number or an id twice in the number table
};

// The fault of one form row (text length faults included).
constexpr uint32_t cctm_FormRowFault(const ConsoleFormRow& r) {
  switch (r.form) {
    case CCTM_FORM_NONE:
    case CCTM_FORM_LINE:
      return CCTM_TABLE_OK;
    case CCTM_FORM_INTS: {
      if (r.groups == nullptr) return CCTM_TABLE_NO_DESCRIPTOR;
      uint32_t params = 0;
      for (const ConsoleIntGroup* g = r.groups; g->count != 0; g++) {
        if (g->kind < CCTM_GROUP_ANY || g->kind > CCTM_GROUP_KEYWORD) return CCTM_TABLE_GROUP_KIND;
        if (g->kind == CCTM_GROUP_KEYWORD && g->keywords == nullptr) return CCTM_TABLE_NO_KEYWORDS;
        params += g->count;
      }
      return params > CCTM_FORM_INTS_MAX ? CCTM_TABLE_INTS_MAX : CCTM_TABLE_OK;
    }
    case CCTM_FORM_BYTES:
      if (r.bytes == nullptr) return CCTM_TABLE_NO_DESCRIPTOR;
      return r.bytes->max_count > CCTM_FORM_BYTES_MAX || r.bytes->min_count > r.bytes->max_count
                 ? CCTM_TABLE_BYTES_MAX
                 : CCTM_TABLE_OK;
    case CCTM_FORM_TEXT:
      if (r.text == nullptr) return CCTM_TABLE_NO_DESCRIPTOR;
      if (r.text->text_class > CCTM_TEXT_CLASS_LAST) return CCTM_TABLE_TEXT_CLASS;
      return r.text->min_length > r.text->max_length || r.text->max_length > CCTM_FORM_TEXT_MAX
                 ? CCTM_TABLE_TEXT_LENGTH
                 : CCTM_TABLE_OK;
    case CCTM_FORM_PREFIXED:
      return r.prefixed == nullptr ? CCTM_TABLE_NO_DESCRIPTOR : CCTM_TABLE_OK;
    case CCTM_FORM_PAIR:
      return r.pair == nullptr ? CCTM_TABLE_NO_DESCRIPTOR : CCTM_TABLE_OK;
    default:
      return CCTM_TABLE_FORM;
  }
}

// The first fault of a form table against a number table (both ended by id
// 0), or CCTM_TABLE_OK; *row (when given) is the index of the faulty row.
constexpr uint32_t cctm_FormTableFault(const ConsoleFormRow* forms, const ConsoleNumberRow* numbers,
                                       size_t* row = nullptr) {
  for (size_t i = 0; forms[i].id != 0; i++) {
    uint32_t fault = cctm_FormRowFault(forms[i]);
    if (fault == CCTM_TABLE_OK) {
      fault = CCTM_TABLE_UNKNOWN_ID;
      for (size_t n = 0; numbers[n].id != 0; n++) {
        if (numbers[n].id == forms[i].id) fault = CCTM_TABLE_OK;
      }
    }
    if (fault != CCTM_TABLE_OK) {
      if (row != nullptr) *row = i;
      return fault;
    }
  }
  return CCTM_TABLE_OK;
}

// The first fault of a number table against its form table: a number or an
// id twice, or an id without a form row.
constexpr uint32_t cctm_NumberTableFault(const ConsoleNumberRow* numbers, const ConsoleFormRow* forms,
                                         size_t* row = nullptr) {
  for (size_t i = 0; numbers[i].id != 0; i++) {
    uint32_t fault = CCTM_TABLE_NO_FORM;
    for (size_t f = 0; forms[f].id != 0; f++) {
      if (forms[f].id == numbers[i].id) fault = CCTM_TABLE_OK;
    }
    for (size_t j = 0; j < i; j++) {
      if (numbers[j].id == numbers[i].id || numbers[j].number == numbers[i].number) fault = CCTM_TABLE_DUPLICATE;
    }
    if (fault != CCTM_TABLE_OK) {
      if (row != nullptr) *row = i;
      return fault;
    }
  }
  return CCTM_TABLE_OK;
}

static_assert(cctm_FormTableFault(kConsoleForms, kConsoleNumbers) == CCTM_TABLE_OK);
static_assert(cctm_NumberTableFault(kConsoleNumbers, kConsoleForms) == CCTM_TABLE_OK);
