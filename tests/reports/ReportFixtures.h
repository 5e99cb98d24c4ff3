#pragma once
// Small report templates written in the test, and a one-line-per-object
// summary of the prepared sheets to compare against tables.
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrReport.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace reportfixtures {

// A memo placed on a sheet: "sheet:name@y" (and the text when asked).
inline std::vector<std::string> placements(const TfrReport& report, bool withText = false)
{
    std::vector<std::string> out;
    for (int s = 0; s < report.preparedPageCount(); ++s) {
        for (const auto& view : report.preparedPage(s).objects) {
            std::string line = std::to_string(s) + ":" + view->name().toStdString() + "@" + std::to_string(view->y());
            if (withText) {
                if (const auto* memo = dynamic_cast<const TfrMemoView*>(view.get()))
                    line += "=" + memo->text().toStdString();
            }
            out.push_back(line);
        }
    }
    return out;
}

// Texts of the objects named name on every sheet, in order.
inline QStringList textsOf(const TfrReport& report, const QString& name)
{
    QStringList out;
    for (int s = 0; s < report.preparedPageCount(); ++s)
        for (const auto& view : report.preparedPage(s).objects)
            if (view->name() == name)
                if (const auto* memo = dynamic_cast<const TfrMemoView*>(view.get())) out << memo->text();
    return out;
}

// A band of the given type with one memo of the band's name at its top.
inline QString band(const QString& name, const QString& type, int y, int height, const QString& extra = {})
{
    return QStringLiteral(R"({"name": "%1", "type": "%2", "y": %3, "height": %4 %5})")
        .arg(name, type)
        .arg(y)
        .arg(height)
        .arg(extra.isEmpty() ? QString() : QStringLiteral(", ") + extra);
}

inline QString memo(const QString& name, int x, int y, int w, int h, const QString& text, const QString& extra = {})
{
    return QStringLiteral(R"({"class": "TfrMemoView", "name": "%1", "x": %2, "y": %3, "w": %4, "h": %5, "text": "%6", "stretch": false %7})")
        .arg(name)
        .arg(x)
        .arg(y)
        .arg(w)
        .arg(h)
        .arg(text, extra.isEmpty() ? QString() : QStringLiteral(", ") + extra);
}

// An A4 portrait page (752 x 1063 units) with margins 72, 36, 36, 36.
inline QByteArray page(const QStringList& bands, const QStringList& objects, const QString& extra = {})
{
    return QStringLiteral(R"({"title": "Prueba", "pages": [{"margins": [72, 36, 36, 36] %3, "bands": [%1], "objects": [%2]}]})")
        .arg(bands.join(QLatin1String(", ")), objects.join(QLatin1String(", ")),
             extra.isEmpty() ? QString() : QStringLiteral(", ") + extra)
        .toUtf8();
}

// A dataset of count records that tells the current record through cursor.
struct TCountingDataset : TfrUserDataset {
    int count = 0;
    int cursor = 0;
    int firsts = 0;
    TCountingDataset(const QString& name, int records) : TfrUserDataset(name), count(records)
    {
        onFirst = [this] {
            cursor = 0;
            ++firsts;
        };
        onNext = [this] { ++cursor; };
        onCheckEOF = [this](bool& eof) { eof = cursor >= count; };
    }
};

}  // namespace reportfixtures
