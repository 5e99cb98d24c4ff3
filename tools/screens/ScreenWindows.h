#pragma once
// Windows the pictures of several areas start from.
#include "TScreenRegistry.h"

#include <memory>

class TMainForm;

// A main window over the demo study's database with its dialogs made, in the
// picture's language and locale, configured for the demo recording and the
// simulated treadmill.
std::unique_ptr<TMainForm> demoMainWindow(TScreenContext& context);
