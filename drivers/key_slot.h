// Key slot store.
#pragma once

void io_KeySlotClear();
