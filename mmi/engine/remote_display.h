// Remote display session (not built yet, marked PLACEHOLDER).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

// UILOW's remote display refresh tick (0x8402).
void mmi_RemoteDisplayKick(uint8_t value);
// Makes the local node the remote display peer (start of operation, 0x8018).
void mmi_RemotePeerReset();

struct QwWindow;
// The refresh cycle's session steps: whether the session takes this frame
// (before the screens are drawn) and its update after them.
bool mmi_RemoteUpdateStart(QwWindow* screen);
void mmi_RemoteUpdateEnd(QwWindow* screen);
// The text drawing's reports: an icon glyph's position and a text.
void mmi_RemoteTextPosition(QwWindow* window, uint32_t font, int32_t x, int32_t y);
void mmi_RemoteText(QwWindow* window, const char* text, int32_t x, int32_t y);
// The head status message of a page a control head mirrors (the title and
// two rows), sent by the position screens (not built yet, marked
// PLACEHOLDER).
void mmi_PostHeadStatus(const char* title, const char* row1, const char* row2);
// True while a session update is open.
bool mmi_RemoteUpdateOpen();
