// Audio test console commands, served on the PERS task through the sidata
// table:
//
//   515 ...     "Not Supported on this build"
//   516         the audio service's control request with the word 0, which
//               ends the playback sequence; an empty integer list
//   516 n       plays announcement n (a kind-2 audio request, 50 ms gap
//               before the resource is released); the prompt comes at once,
//               the result text later as a line of its own:
//                 0 "Playback Done", 1 "Playback Error! Queue Full",
//                 2 "Playback Error! Closed", 3 "Playback Error! Rejected",
//                 4 "Playback Error! Aborted", 7 "Playback Seqeunce Killed",
//                 other "Playback response not recognised"
//   517 K ...   K = N, G, E, V, P, R or H: "Not Supported on this build";
//               without a keyword status 3
//   517 T ...   the slot test of slot 63 (below)
//   518         the last-over recording help (12 lines)
//   518 k       recording operation: p play, s stop, m mark start, n mark
//               end, d take the recording lock into the console's handle,
//               r release it, x delete (empty replies); c supported, a the
//               available time, l the current length, t the end time (texts)
//
// Slot test: with the announcement programming transaction open (else the
// global state is set first, whose answer opens it), slot 63 is erased,
// programmed with the 286-byte test image in 50-byte pieces, read back and
// compared in 50-byte pieces (the first mismatch prints "Read slot failed -
// Compare Error" once), then checked: "Slot verification passed" or
// "... failed" ends it. The slot services' notifications (codes 1..14) each
// give one reply of 517 on PERS; the console stays busy until a final one
// (codes 6, 7, 10..14 or an error text).
#pragma once

#include <cstdint>

#include "core/console_reply.h"
#include "test_console/command_parser.h"

enum AudioTestLogCode : uint32_t {
  CCTM_LOG_AUDIOTEST_ENTRY = 2700,  // a handler called without command or reply, or for another id (id, own id)
  CCTM_LOG_AUDIOTEST_REPLY = 2701,  // a slot test reply could not be created (command id, 0)
};

constexpr uint16_t CCTM_PLAYBACK_GAP_MS = 50;
constexpr uint32_t CCTM_AUDIO_TEXT = 45;
constexpr uint16_t CCTM_SLOT_TEST_SLOT = 63;
constexpr uint32_t CCTM_SLOT_IMAGE_LENGTH = 286;
constexpr uint16_t CCTM_SLOT_PIECE = 50;  // bytes of a formatted recording text

void cctm_Cmd515(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd516(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd517(ConsoleCommand* c, ConsoleReply* reply);
void cctm_Cmd518(ConsoleCommand* c, ConsoleReply* reply);

// The playback result text of an audio service status.
const char* cctm_PlaybackText(uint32_t status);
