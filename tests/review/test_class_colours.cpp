// Beat classes keep their colours in every language. The program runs once
// per start-up language, whose labels the classes carry for the whole run;
// each display gets its colours as the study window's views give them and
// draws a class in the colour kept under its translated label, else in the
// colour of its basic type.
#include "../displays/BeatFixtures.h"

#include "displays/TBeatClassDisplay.h"
#include "displays/TBeatSelectionDisplay.h"
#include "displays/TCompressedEcgDisplay.h"
#include "displays/TLinearEcgDisplay.h"
#include "platform/config/TIniConfiguration.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/Colors.h"
#include "review/ViewSupport.h"
#include "study/TVclErgoDatabase.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr int red = 0x0000FF;
constexpr int blue = 0xFF0000;
constexpr int green = 0x00FF00;

bool shows(const QImage& image, int colour)
{
    const QRgb wanted = toQColor(colour).rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == wanted) return true;
        }
    }
    return false;
}

struct TClassColours : ::testing::Test {
    TTempDir folder;
    TVclErgoDatabase database{folder.path().string(),
                              std::make_unique<TIniConfiguration>(folder.file("DB.ini"))};

    // The picture of the display over a recording of one class of the type,
    // coloured the way the view that shows it colours it; `own` is a colour
    // kept under the class's translated label (in the configuration for the
    // ECG and classification views, in the colour group for the compressed
    // ECG, which reads no configuration key).
    QImage draw(const std::string& view, int type, std::optional<int> own)
    {
        const char* label = TBeatClassification::getBasicTypeLabel(type);
        const std::string key = std::string("colorCode/") + label;
        database.setConfig(key.c_str(), own ? std::to_string(*own).c_str() : "");
        TBeatRecording rec(20);
        TBeatClass* cls = rec.addClass(type, {2, 3, 4, 5, 6, 7});
        if (view == "ecg") {
            TLinearEcgDisplay strip;
            showAt(strip, 1000, 400 + TLinearEcgDisplay::scrollBarHeight);
            reviewviews::applyTypeColors(strip, &database);
            strip.setSignal(rec.signal.get());
            strip.setBeatList(rec.beats.get());
            strip.setBeatClassification(rec.classification.get());
            return strip.getGraphic();
        }
        if (view == "compressed") {
            TCompressedEcgDisplay compressed;
            showAt(compressed, 1000 + TCompressedEcgDisplay::scrollWidth, 600);
            if (own) compressed.setColorCode(label, *own);
            compressed.setSignal(rec.signal.get());
            compressed.setBeatList(rec.beats.get());
            compressed.setBeatClassification(rec.classification.get());
            return compressed.getGraphic();
        }
        // The classification view's two grids.
        const auto showGrid = [&](auto& grid) {
            showAt(grid, 780 + TBeatGridDisplay::scrollWidth, 600);
            reviewviews::applyTypeColors(grid, &database);
            grid.setBeatClassification(rec.classification.get());
        };
        if (view == "classes") {
            TBeatClassDisplay classes;
            showGrid(classes);
            return classes.getGraphic();
        }
        TBeatSelectionDisplay beats;
        showGrid(beats);
        beats.setSelectedClassId(cls->getId());
        return beats.getGraphic();
    }
};

TEST_F(TClassColours, aClassIsDrawnInItsTypesColourAndItsOwnLabelsColourWins)
{
    SCOPED_TRACE("language " + i18n::language());
    const struct TCase {
        const char* view;
        int type;
        std::optional<int> own;
        int expected;
    } cases[] = {
        {"ecg", btV, std::nullopt, red},     {"ecg", btS, std::nullopt, blue},
        {"ecg", btV, green, green},          {"compressed", btV, std::nullopt, red},
        {"compressed", btV, green, green},   {"classes", btV, std::nullopt, red},
        {"classes", btS, std::nullopt, blue}, {"classes", btV, green, green},
        {"beats", btV, std::nullopt, red},   {"beats", btS, std::nullopt, blue},
        {"beats", btV, green, green},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.view) + " type " + std::to_string(c.type));
        const QImage picture = draw(c.view, c.type, c.own);
        EXPECT_TRUE(shows(picture, c.expected));
        if (c.own) {
            EXPECT_FALSE(shows(picture, red));
        }
    }
}

}  // namespace
