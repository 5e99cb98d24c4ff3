#pragma once
// The main window the shell's pictures start from, shared with the areas
// whose pictures show a study window inside it.
#include <memory>

class TMainForm;
class TScreenContext;

// A main window over the demo study's database, in the picture's language,
// with its dialogs made.
std::unique_ptr<TMainForm> screensMainWindow(TScreenContext& context);
