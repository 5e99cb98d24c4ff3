#pragma once
// One prepared sheet: its paper and the copies of the objects that print on
// it, placed in report units from the sheet's top-left corner, in drawing
// order.
#include "reports/engine/TfrRichView.h"
#include "reports/engine/TfrView.h"

#include <memory>
#include <vector>

struct TfrPreparedPage {
    int paperWidth = 2100;   // tenths of a millimetre, orientation applied
    int paperHeight = 2970;
    bool landscape = false;
    int templatePage = 0;    // index of the template page it came from
    std::vector<std::unique_ptr<TfrView>> objects;

    double widthUnits() const { return paperWidth / kReportUnitTenthsMm; }
    double heightUnits() const { return paperHeight / kReportUnitTenthsMm; }

    // The sheet with copies of its objects, for a drawing that outlives the
    // report's next preparation, or runs on a thread of its own while the
    // screen draws from the sheet itself.
    std::unique_ptr<TfrPreparedPage> copy() const
    {
        auto copied = std::make_unique<TfrPreparedPage>();
        copied->paperWidth = paperWidth;
        copied->paperHeight = paperHeight;
        copied->landscape = landscape;
        copied->templatePage = templatePage;
        for (const auto& view : objects) copied->objects.push_back(view->clone());
        return copied;
    }

    // Copies of the sheets, for a drawing on a thread of its own: a text
    // cut over several of them is shared among the copies only, so it is
    // laid out once there and its layout goes with them.
    static std::vector<std::unique_ptr<TfrPreparedPage>> copiesOf(const std::vector<const TfrPreparedPage*>& sheets)
    {
        std::vector<std::unique_ptr<TfrPreparedPage>> copies;
        std::vector<TfrView*> objects;
        for (const TfrPreparedPage* sheet : sheets) {
            copies.push_back(sheet->copy());
            for (const auto& view : copies.back()->objects) objects.push_back(view.get());
        }
        TfrRichView::shareTextsAmong(objects);
        return copies;
    }
};
