#pragma once
// A page of a report template: its paper, its margins, its bands and its
// objects (in the order they are measured and drawn).
#include "reports/engine/TfrBand.h"
#include "reports/engine/TfrView.h"

#include <QString>

#include <memory>
#include <vector>

struct TfrMargins {
    int left = 0;  // report units
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class TfrPage {
public:
    // Paper as given for portrait, in tenths of a millimetre; landscape
    // turns it.
    int paperWidth = 2100;
    int paperHeight = 2970;
    int paperCode = 9;
    bool landscape = false;
    TfrMargins margins;
    // The page prints from the sheet's edges: its margins count as 0.
    bool ignoresMargins = false;

    TfrMargins effectiveMargins() const { return ignoresMargins ? TfrMargins{} : margins; }
    int sheetWidth() const { return landscape ? paperHeight : paperWidth; }
    int sheetHeight() const { return landscape ? paperWidth : paperHeight; }
    double widthUnits() const { return sheetWidth() / kReportUnitTenthsMm; }
    double heightUnits() const { return sheetHeight() / kReportUnitTenthsMm; }

    TfrBand* addBand(std::unique_ptr<TfrBand> band);
    // Appends the object to the page's list; returns it.
    TfrView* addObject(std::unique_ptr<TfrView> view);

    const std::vector<std::unique_ptr<TfrBand>>& bands() const { return bandList; }
    const std::vector<std::unique_ptr<TfrView>>& objects() const { return objectList; }

    // The band or object of that name, compared without regard to case.
    TfrView* findObject(const QString& name) const;
    // The band whose design strip [y, y + height) holds the design y.
    TfrBand* bandAt(int y) const;

private:
    std::vector<std::unique_ptr<TfrBand>> bandList;
    std::vector<std::unique_ptr<TfrView>> objectList;
};
