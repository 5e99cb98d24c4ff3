#pragma once
// The pictures the screens tool renders: each area of the interface adds its
// own (ScreensDisplays.cpp, ScreensShell.cpp, ...) through one register
// function that main.cpp calls.
#include "DemoStudy.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

class TScreenContext {
public:
    TScreenContext(std::string workFolder, std::string language);

    // The recorded demo study (made on first use, under the work folder).
    const TDemoStudy& demo();
    // The same patient's resting ECG (protocol of type ECG), made the same way.
    const TDemoStudy& restingEcg();
    // "es" or "en".
    const std::string& language() const { return lang; }
    // A scratch folder for what a picture needs to write.
    const std::string& workFolder() const { return work; }
    // The folder the pictures go to (for tools that write files beside them).
    std::string outputFolder;

    // Shows the widget offscreen at that size (the main window's 1600 x 1000
    // unless said), lets it lay out and paint, and returns what it drew.
    QImage grab(QWidget& widget, QSize size = QSize(1600, 1000));

private:
    std::string work;
    std::string lang;
    bool demoMade = false;
    TDemoStudy demoStudy;
    bool restingMade = false;
    TDemoStudy restingStudy;
};

struct TScreen {
    std::string name;  // file name without ".png"
    std::function<QImage(TScreenContext&)> render;
};

class TScreenRegistry {
public:
    void add(std::string name, std::function<QImage(TScreenContext&)> render)
    {
        screens.push_back({std::move(name), std::move(render)});
    }
    const std::vector<TScreen>& all() const { return screens; }

private:
    std::vector<TScreen> screens;
};
