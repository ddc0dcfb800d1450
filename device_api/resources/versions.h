// The device API's system versions resource: not built yet.
// The register function exists with its final name for the service's
// start; it only reports itself to the service's module tap
// (api_SetModuleTap).
#pragma once

void api_RegisterVersions();
