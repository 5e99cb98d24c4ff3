/*
 * Keeps a page's bands and objects in insertion order; lookups walk these lists and return
 * pointers the page still owns.
 */
#include "reports/engine/TfrPage.h"

TfrBand* TfrPage::addBand(std::unique_ptr<TfrBand> band)
{
    bandList.push_back(std::move(band));
    return bandList.back().get();
}

TfrView* TfrPage::addObject(std::unique_ptr<TfrView> view)
{
    objectList.push_back(std::move(view));
    return objectList.back().get();
}

TfrView* TfrPage::findObject(const QString& name) const
{
    // Bands come first, so a band shadows a same-named object.
    for (const auto& band : bandList)
        if (band->name().compare(name, Qt::CaseInsensitive) == 0) return band.get();
    for (const auto& view : objectList)
        if (view->name().compare(name, Qt::CaseInsensitive) == 0) return view.get();
    return nullptr;
}

TfrBand* TfrPage::bandAt(int y) const
{
    for (const auto& band : bandList) {
        if (band->isCross()) continue;
        // Height 0 still claims one unit; cross bands are skipped.
        if (y >= band->y() && y < band->y() + std::max(1, band->height())) return band.get();
    }
    return nullptr;
}
