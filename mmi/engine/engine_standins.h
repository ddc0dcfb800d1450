// Stand-ins of the MMI engine's parts not built yet, with their final names
// (marked PLACEHOLDER). Each records its calls in mmi_EngineFake ("name
// args") and answers from it, so the tests can set the engine's state.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "core/msg.h"

struct MmiEngineFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  // Answers of the other queries by name (a default per query otherwise).
  std::map<std::string, uint32_t> answers;
  // Texts the entry screens' tests give the engine ("call_template", "call_markers").
  std::map<std::string, std::string> head_names;

};
MmiEngineFake* mmi_EngineFake();
void mmi_EngineStandinsTestReset();
// The fake's answer to a query by name, `otherwise` when the test set none.
uint32_t mmi_EngineFakeAnswer(const char* name, uint32_t otherwise);

// The configuration record of programmable button i (record i of codeplug
// instance 2), 0xFFFF when instance 2 is closed.



// The menus' availability of screen items: the engine's and the current
// head's answers (every one answers "available" until its owner lands).
// Supervision is ready.
// The kind-11 setting of the current head is on.






// ---- Call display and radio enable: what they use of modules not built yet
// MMI engine core: the engine's start word.
// MMI engine core: the engine's start word, call timer and head
// Display link: the engine's frame fill and remote display end, and the
// head's preset byte (answer "mmi_HeadPresetByte").
// "mmi_HeadDefaultName" 1, "mmi_HeadAddress"; the

// ---- Accessory link and small modules: what they use of the engine core
// The keypad port claim, the selector state word (answer
// "mmi_SelectorConfigured", false), the hand-over of a selector event, the
// engine's selector value ("mmi_SelectorValue", 255), the link state word
// ("mmi_EngineLinkState" 0), the remote link
// engine's selector value ("mmi_SelectorValue", 255) and the head state
// word ("mmi_HeadState" 12).


// ---- Start-up modes and the power state: the engine's services and the
// steps of other engine parts they call (recorded "name args").

// ---- Head state: the steps of other engine parts its dispatcher and
// re-application call (recorded "name args").
// The status bar's readings of the application logic: setting kind 1
// (slot 5 shown) and the call alert's pending slot-14 state.

// ---- The home screen's application steps (not built yet): each records its
// call ("name args"); the queries answer the engine fake's answer by name.

// ---- Call display and status steps of the application logic (not built yet).

// ---- The list screens' calls of the engine (not built yet).
