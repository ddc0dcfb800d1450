#include "mmi/engine/engine_standins.h"

#include <cstdio>

#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/standin_calls.h"
#include "mmi/heads/control_heads.h"
#include "mmi/low/backlight.h"
#include "mmi/low/user_feedback.h"
#include "mmi/low/indications.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

MmiEngineFake g;

constexpr uint8_t kButtonInstance = 2;

uint32_t Answer(const char* name, uint32_t otherwise) {
  const auto it = g.answers.find(name);
  return it != g.answers.end() ? it->second : otherwise;
}

}  // namespace

MmiEngineFake* mmi_EngineFake() { return &g; }
uint32_t mmi_EngineFakeAnswer(const char* name, uint32_t otherwise) { return Answer(name, otherwise); }
void mmi_EngineStandinsTestReset() { g = {}; }























// ---- Head record, feature switch, notices, lights -------------------------








// The heads' activity, the current channel record's mode byte and presence,
// and the current head's clock option and flag (the persistent feature's
// start and the clock).


// Accessory key link: the accessory's light.

// Engine and head queries the feedback helpers ask.





// ---- Call display and radio enable: what they use of modules not built yet






// ---- Display link and message services: the engine's frame and head record



// ---- Accessory link and small modules: what they use of the engine core




// ---- Start-up modes and the power state






























// ---- Head state











// ---- Normal operation: the application's steps










// ---- The home screen's application steps



// ---- Call display and status steps of the application logic (not built
// yet): the call icon, animation and end feedback, the secure-call
// indication, the accept step and the refresh light, and the frame-sent
// call-back. Each records its call.








// ---- Remote-controlled operation's steps of the application logic (not
// built yet; mode 13 is never entered on this radio). Each records its call.
