// Boot information block reader.
#pragma once

void nv_ReadBootInfo();
