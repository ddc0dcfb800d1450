// The data path's own identity string (8 characters), which the radio
// operating state matches received identities against.
//
// Not built yet: a stand-in with its final name that answers "00000000"
// unless a test sets another string.
#pragma once

const char* call_OwnIdentityString();
// Test hook: the string to answer (at most 8 characters are kept); null
// restores "00000000".
void call_OwnIdentityStringTestSet(const char* text);
