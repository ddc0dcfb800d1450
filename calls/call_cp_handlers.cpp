#include "calls/call_cp_handlers.h"

#include "calls/tx_level_limit.h"
#include "platform/hal/hal.h"

void call_ObjectMessage(TaskMessage*) { PLACEHOLDER("call_ObjectMessage"); }
void call_ObjectMessage105f(TaskMessage*) { PLACEHOLDER("call_ObjectMessage105f"); }
void call_ObjectMessage184e(TaskMessage*) { PLACEHOLDER("call_ObjectMessage184e"); }
void call_ObjectMessage1850(TaskMessage*) { PLACEHOLDER("call_ObjectMessage1850"); }
void call_ObjectMessage1851(uint32_t) { PLACEHOLDER("call_ObjectMessage1851"); }
void call_ObjectMessage1852(TaskMessage*) { PLACEHOLDER("call_ObjectMessage1852"); }
void call_ObjectMessage1853(TaskMessage*) { PLACEHOLDER("call_ObjectMessage1853"); }
void call_HandleCpMsg1054(TaskMessage*) { PLACEHOLDER("call_HandleCpMsg1054"); }
void call_HandleCpMsg1055(TaskMessage*) { PLACEHOLDER("call_HandleCpMsg1055"); }
void call_HandleCpMsg1056(TaskMessage*) { PLACEHOLDER("call_HandleCpMsg1056"); }
void call_HandleCpMsg1057(TaskMessage*) { PLACEHOLDER("call_HandleCpMsg1057"); }
void call_HandleCpMsg180d(TaskMessage* m) { call_HandleTxLevelMessage(m); }
void call_BearerTableStart() { PLACEHOLDER("call_BearerTableStart"); }
