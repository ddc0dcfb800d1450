// Test support only, for the CoAP engine. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only coap_engine.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

struct CoapInteraction;

CoapInteraction* coap_InteractionList();
uint32_t coap_AnsweredCount();
// Remembered answers dropped to make room (table full or held bytes).
uint32_t coap_AnsweredDropped();
// Empties the remembered answers (their blocks go back).
void coap_ForgetAnswers();

// Frees the interactions and the remembered answers and clears the counts,
// the interfaces and the limits.
void coap_EngineTestReset();
// A new start on a fresh heap: the same, forgetting without freeing (the
// blocks went with the earlier heap).
void coap_EngineTestForget();
