// Fault log: the one non-fatal report routine every module calls, and the
// store that keeps its records across restarts.
//
// log_Error records a source line code, the reporting code address (a code
// word, see hal_CodeAddr32) and two auxiliary words, then returns so that the
// caller can go on with a neutral result. Every call is also reported to the
// platform's log sink, which tests and the simulator read.
//
// Records go into a RAM ring (the mirror, kept in the client data region
// "eventJournal" so that a warm restart keeps unflushed records) and from
// there, one record at a time through the flash worker, into flash region 4.
// The region starts with a header record and identification records that
// count boots. Records appended before log_Start, while formatting, when the
// ring is full (silently) or once the region is full stay unwritten.
//
// Record layout (the same bytes in the ring and in flash; big-endian):
//   byte 0 tag, byte 1 total length 2..255, then the body:
//   tag 1 header          len 8       2-3 zero; 4-7 magic 0x835013A3
//   tag 2 identification  len 6+text  2-3 zero; 4-5 boot counter; 6.. text (<= 31)
//   tag 4 text message    len 4+text  2-3 zero; 4.. text
//   tag 6 error, no aux   len 16+4n   2-3 zero; 4-7 line; 8-15 time us; 16.. n code words
//   tag 7 time reference  len 24      2-3 zero; 4-7 zero; 8-15 uptime us; 16-19 clock s; 20-23 zero
//   tag 8 error           len 24+4n   2-3 zero; 4-7 line; 8-15 time us; 16-19 aux1; 20-23 aux2;
//                                     24.. n <= 10 code words (the reporting address first)
// Tag 0xFF ends the log (erased flash); any other tag above 63 is the head of
// a record cut off between its two marks and counts as 4 bytes. A record's
// tag and length never straddle a flash block or the ring's end: the next
// record then starts at the next block (ring lap) instead.
// Example: 08 1C 00 00 | 00 00 00 2A | 00 00 00 00 00 0F 42 40 | 00 00 00 01 |
// 00 00 00 02 | 00 01 23 45 is line 42 at 1 s, aux 1 and 2, one code word.
//
// Boot counter: written 0xFFFF; each later start with the same
// identification text shifts it left by one bit in place (programming only
// clears bits); it prints as boots = trailing zero bits + 1, 9999 for 0.
//
// The mirror (the region's bytes, big-endian words): 0 flash write position,
// 4 ring read position, 8 ring write position (positions grow without
// wrapping; the ring index is position mod ring size), 12 flush-busy flag,
// 13 ready flag, 14-15 zero, 16 ring size (the region less this 20-byte
// head), 20.. the ring.
#pragma once

#include <cstdint>

void log_Error(uint32_t line, uint32_t pc, uint32_t aux1, uint32_t aux2);
// Builds and appends the tag-8 record; frame is where the walk of the calling
// frames starts (null: the caller's own frame).
void log_WriteErrorRecord(uint32_t line, uint64_t time_us, const void* frame, uint32_t pc, uint32_t aux1,
                          uint32_t aux2);
void log_Text(const char* text);     // tag 4
void log_Message(const char* text);  // tag 2 with boot counter 0xFFFF (text cut to 31 characters)
void log_TimeReference(uint64_t uptime_us, uint32_t rtc_seconds);
void log_FlushTimeReference();
// Appends a record whose fixed part is at record (its length in byte 1)
// followed by extra bytes. Fatal (0, 0) for a fixed part below 2 bytes, a
// total above 255 or above the ring size, or no mirror.
void log_Append(const uint8_t* record, const uint8_t* extra, uint32_t extra_length);
// Starts the log with the "eventJournal" region (cold: newly created).
void log_Start(void* mirror, uint32_t size, uint32_t cold);
void log_Format();
// Prints the stored log as JSON from the record at *cursor (0: the start);
// 1 at the end of the log, 0 when the buffer is full (*cursor then names the
// first record not printed). A call that reaches the end without printing a
// record appends "]\n" ("[]\n" for an empty log). A record shorter than its
// tag's fixed part ends the print like the end of the log and is reported.
int log_PrintJson(char* buffer, uint32_t size, uint32_t* cursor);
// Message and error records (tags 4, 6, 8) in flash; -1 unformatted, -2 a tag
// other than 2..8 and 0xFF, -3 a tag 3 or 5.
int log_CountEntries();

// The identification text of this firmware ("VIZ4F_A00_" + version, cut to
// 31 characters).
void log_IdentificationText(char out[32]);
// Native copies of the mirror's ring write and read positions (the read
// position is where flushed records are cleared), for the crash dump.
const uint32_t* log_RingWriteWord();
const uint32_t* log_RingReadWord();
// Forgets the mirror: the log is not started (a new boot in the same
// process, tests).
void log_Detach();

constexpr uint32_t LOG_HEADER_MAGIC = 0x835013A3;
constexpr uint32_t LOG_IDENT_MAX = 31;
constexpr uint32_t LOG_MIRROR_HEAD = 20;
// The smallest ring a warm start keeps: the 512-byte "eventJournal" region
// gives 492, so a kept region keeps its unflushed records.
constexpr uint32_t LOG_MIN_RING = 256;

// Log codes.
enum : uint32_t {
  LOG_LINE_PRINT_DAMAGED = 431,  // a stored record shorter than its tag's fixed part (offset, tag)
};
