#include "reports/engine/TfrBuiltinObjects.h"

#include "reports/engine/TfrObjectRegistry.h"

void registerBuiltinObjects(TfrObjectRegistry&) {}
