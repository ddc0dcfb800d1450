// Selector knob and toggle (not built yet, marked PLACEHOLDER).
//
// UIMMI_ENGINE task.
#pragma once

// The engine's hold set has become empty.
void mmi_HoldReleased();
