// Pictures of the display controls.
#include "TScreenRegistry.h"

void registerDisplayScreens(TScreenRegistry&)
{
}
