#pragma once
// What every program with a window sets up before its first widget.
#include <string>

class QPaintDevice;
class QWidget;

// Screen, printer and PDF wrap "Arial" texts alike only when they measure
// with the same metrics: Liberation Sans is metric-compatible with it.
void installFonts();

// The toolkit's own texts (file and print dialogs, standard buttons) in the
// language `code` ("es", "it", "pt", "en"), from the toolkit's installed
// catalogue; the one installed before is taken out first. Without a
// catalogue for the language they stay English, silently.
void installToolkitLanguage(const std::string& code);

// Pixels per millimetre of the screen a widget is on (the primary screen
// without one), from its physical resolution; 96 dpi when the screen does not
// say. ECG paper is drawn from this, so 25 mm/s is 25 mm on the glass.
double screenPixelsPerMm(const QWidget* widget = nullptr);
// Pixels per millimetre of a printer page or an image.
double devicePixelsPerMm(const QPaintDevice& device);
