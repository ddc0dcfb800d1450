// Taps on the MMI engine: every message its handler receives and every mode
// switch it stores (see mmi_EngineMessageNoticeTestSet). They go in through
// the engine's notice hooks; null takes them off.
#pragma once

#include "mmi/engine/accessory_selectors.h"
#include "mmi/ui_tasks.h"

using MmiMessageTap = MmiMessageNoticeFn;
inline void mmi_EngineMessageTap(MmiMessageTap tap) { (void)mmi_EngineMessageNoticeTestSet(tap); }
using MmiModeTap = MmiModeNoticeFn;
inline void mmi_EngineModeTap(MmiModeTap tap) { (void)mmi_EngineModeNoticeTestSet(tap); }

// A tap on every position the engine's selectors store, through their store
// notice hook; null takes it off.
using MmiSelectorTap = MmiSelectorNoticeFn;
inline void mmi_SelectorStoreTap(MmiSelectorTap tap) { (void)mmi_SelectorStoreNoticeTestSet(tap); }
