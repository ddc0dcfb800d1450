// Test-only view of the CoAP engine: its interaction list, the remembered
// answers, the trace sink, and a reset that frees everything the engine holds
// (interactions, answers, resources with their observers) and starts the
// message id counter again, as a new start finds them.
#pragma once

#include <cstdint>

struct CoapInteraction;

using CoapTraceSink = void (*)(const char* line);
// Null (the default) discards trace lines without formatting them.
void coap_SetTraceSink(CoapTraceSink sink);

CoapInteraction* coap_InteractionList();
uint32_t coap_AnsweredCount();
// Remembered answers dropped to make room (table full or held bytes).
uint32_t coap_AnsweredDropped();
// Empties the remembered answers (their blocks go back).
void coap_ForgetAnswers();

void coap_TestReset();
// The parts of coap_TestReset, each module's own.
void coap_MessageTestReset();
void coap_EngineTestReset();
void coap_ResourceTestReset();
// A new start on a fresh heap: the engine forgets every list, block and
// count without freeing (the blocks went with the earlier heap).
void coap_TestForget();
void coap_MessageTestForget();
void coap_EngineTestForget();
