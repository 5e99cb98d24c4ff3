/*
 * Builds each demo study on first use in its own subfolder of the work folder and keeps it for
 * later pictures, and renders a widget offscreen into an image.
 */
#include "TScreenRegistry.h"

#include <QApplication>
#include <QWidget>

#include <filesystem>

TScreenContext::TScreenContext(std::string workFolder, std::string language)
    : work(std::move(workFolder)), lang(std::move(language))
{
}

const TDemoStudy& TScreenContext::demo()
{
    if (!demoMade) {
        demoStudy = prepareDemoStudy((std::filesystem::path(work) / "demo-study").string());
        demoMade = true;
    }
    return demoStudy;
}

const TDemoStudy& TScreenContext::restingEcg()
{
    if (!restingMade) {
        restingStudy = prepareRestingEcgStudy((std::filesystem::path(work) / "resting-ecg-study").string());
        restingMade = true;
    }
    return restingStudy;
}

QImage TScreenContext::grab(QWidget& widget, QSize size)
{
    // A window that has a parent, such as an owned dialog, keeps its own size; every other widget
    // takes the requested size.
    if (!widget.isWindow() || widget.parentWidget() == nullptr) widget.resize(size);
    widget.show();
    // Two rounds: layouts settle in the first, deferred paints in the second.
    for (int i = 0; i < 2; ++i) QApplication::processEvents();
    return widget.grab().toImage();
}
