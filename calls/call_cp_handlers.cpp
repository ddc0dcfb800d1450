#include "calls/call_cp_handlers.h"

#include "calls/datalink/data_link.h"
#include "calls/digit_sequencer.h"
#include "calls/datalink/link_machine.h"
#include "calls/tx_level_limit.h"
#include "platform/hal/hal.h"

// The object messages are the data links' (calls/datalink/data_link.h).
void call_ObjectMessage(TaskMessage*) { link_RunTimers(); }
void call_ObjectMessage105f(TaskMessage* m) { link_HoldExpired(m); }
void call_ObjectMessage184e(TaskMessage* m) { link_Create(m); }
void call_ObjectMessage1850(TaskMessage* m) { link_Data(m); }
void call_ObjectMessage1851(uint32_t handle) { link_Claim(handle); }
void call_ObjectMessage1852(TaskMessage* m) { link_Close(m); }
void call_ObjectMessage1853(TaskMessage* m) { link_Control(m); }
// The tone digit sequencer's timer events.
void call_HandleCpMsg1054(TaskMessage* m) { call_DigitSequencerEvent(m->id); }
void call_HandleCpMsg1055(TaskMessage* m) { call_DigitSequencerEvent(m->id); }
void call_HandleCpMsg1056(TaskMessage* m) { call_DigitSequencerEvent(m->id); }
void call_HandleCpMsg1057(TaskMessage*) { call_DigitSequencerIdle(); }
void call_HandleCpMsg180d(TaskMessage* m) { call_HandleTxLevelMessage(m); }
void call_BearerTableStart() { call_DigitSequencerReset(); }
