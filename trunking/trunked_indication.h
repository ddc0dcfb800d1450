// The trunked indication: one of six indications (kinds 0..5, the report
// items of PERS message 0x1CE7) given while the radio's activity slot is
// held. On the P25 trunking side (channel mode 2) the DSP plays a tone
// pattern (command 141: 65 for kinds 0..2, 66 for 3..5, 8 less in trunked
// service; 56 stops it); on other channels local indicator pattern 4 (kinds
// 0..2) or 5 (kinds 3..5) is switched.
//
// In trunked service the indication waits for service 1 of the activity
// arbiter; outside it the trunking core first prepares the channel (the
// registered channel for kinds 2 and 5, the forced mode for the others) and
// then starts it. While the indication plays, an activity session (the
// session command of the call services, one request slot) is open; its end
// runs the function a stop left behind.
//
// indicationKind is 6 when nothing is requested. A start that finds kind 6
// (a stop came before the preparation or the grant) plays nothing and opens
// no session.
//
// PERS task; the grant and the preparation's completion only post to it.
#pragma once

#include <cstdint>

constexpr uint32_t TRK_INDICATION_NONE = 6;
constexpr uint32_t TRK_INDICATION_SERVICE = 1;  // the arbiter's service number
constexpr uint16_t TRK_INDICATION_TONE_LOW = 65;   // kinds 0..2 off trunked service
constexpr uint16_t TRK_INDICATION_TONE_HIGH = 66;  // kinds 3..5 off trunked service
constexpr uint16_t TRK_INDICATION_TONE_SERVICE_OFFSET = 8;
constexpr uint16_t TRK_INDICATION_TONE_STOP = 56;
constexpr uint32_t TRK_INDICATION_CHANNEL_MODE = 2;  // P25 trunking side
constexpr uint32_t TRK_INDICATION_SESSION_WORD = 7;

// The arbiter's service results as this module reads them: only "no
// handler took service 1" (the arbiter's 2) starts the indication, since no
// other holder of service 1 exists; every other value leaves it requested
// and unstarted.
enum class TrkIndicationGrant : uint8_t { Granted, NotGranted };
struct TrkIndicationGrantRow {
  uint32_t arbiterValue;
  TrkIndicationGrant meaning;
};
constexpr TrkIndicationGrantRow kTrkIndicationGrantMap[] = {
    {1, TrkIndicationGrant::NotGranted},  // timed out
    {2, TrkIndicationGrant::Granted},     // no handler took service 1: nothing else holds it
    {3, TrkIndicationGrant::NotGranted},  // withdrawn
    {5, TrkIndicationGrant::NotGranted},  // the activity ended
};
TrkIndicationGrant trk_IndicationGrantOf(uint32_t arbiterValue);  // unlisted: NotGranted

using TrkIndicationDoneFn = void (*)();

// Kinds 0..5 request, 6 stops, larger ones are ignored; a request while the
// session is open is ignored.
void trk_RequestIndication(uint32_t kind);
void trk_StartIndication();
// Stops the indication; fn runs when its open session ends, or at once when
// no session is open. A function left by an earlier call runs first.
void trk_StopIndicationThen(TrkIndicationDoneFn fn);
// In trunked service: whether the site-event episode is active; else true.
bool trk_IsIndicationAllowed();
// Also used by the unit-to-unit services and the data path. The close's
// five words are not carried: the slot is returned alone.
void trk_OpenIndicationSession();
void trk_CloseIndicationSession(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);

// Test support.
struct TrkIndicationView {
  uint32_t kind;
  bool sessionActive;
  uint32_t sessionSlot;
  bool pendingDone;
};
TrkIndicationView trk_IndicationTestView();
// When set, the trunked service test, the channel mode and the trunking
// core's preparation (registered channel or forced mode, its completion)
// come from the test instead of the radio.
struct TrkIndicationTestEnv {
  bool inTrunkedService;
  uint32_t channelMode;
  void (*prepare)(bool registeredChannel, void (*done)());
};
void trk_IndicationTestSetEnv(const TrkIndicationTestEnv* env);
void trk_IndicationTestReset();
