// Over-the-air programming entity.
#pragma once

// Posts the over-the-air programming start to the FS_CLIENT task.
void otap_InitPost();
