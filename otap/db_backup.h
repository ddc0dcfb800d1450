// Database backup and restore of over-the-air programming. Not built yet: a
// stand-in with its final name.
#pragma once

// All four backup files exist.
bool otap_BackupsComplete();
