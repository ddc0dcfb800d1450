// Call alert cadence of the current head (not built yet, marked PLACEHOLDER).
//
// UIMMI_ENGINE task.
#pragma once

// Re-evaluates the call alert; activating: a head has just become current.
void mmi_CallAlertRefresh(bool activating);
// A timed alert runs.
bool mmi_TimedAlertActive();
// Resets the timed alert (start of operation and the head switch).
void mmi_TimedAlertReset();
