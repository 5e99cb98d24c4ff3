#pragma once
// Report pages drawn from the recorded demo study with one object of every
// kind (memos plain, bold and rotated, a bitmap and a JPEG picture, rich
// text, a shape, a rule, ECG strips, a heart-rate trend, an averaged beat)
// and a full-disclosure page: what the PDF sample picture shows and what
// the PDF benchmark exports. Header-only: its users link the interface.
#include "DemoStudy.h"

#include "engine/TErgoResultSet.h"
#include "engine/TTrend.h"
#include "platform/config/TIniConfiguration.h"
#include "reports/engine/TfrLineView.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/engine/TfrPage.h"
#include "reports/engine/TfrPictureView.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrRichView.h"
#include "reports/engine/TfrShapeView.h"
#include "reports/objects/ReportObjects.h"
#include "reports/objects/TfrFullDisclosureView.h"
#include "reports/objects/TfrSignalView.h"
#include "reports/objects/TfrSingleBeatView.h"
#include "reports/objects/TfrTrendView.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TVclErgoDatabase.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace demoreport {

// The demo study open for reading while the object lives.
class TOpenDemoStudy {
public:
    explicit TOpenDemoStudy(const TDemoStudy& demo)
        : db(demo.databaseFolder, std::make_unique<TIniConfiguration>(std::filesystem::path(demo.configFolder) / "DB.ini"))
    {
        previous = ErgoDatabase;
        ErgoDatabase = &db;
        study = db.openStudy(demo.studyId);
        if (!study || !study->signal) throw std::runtime_error("the demo study has no recording");
    }
    ~TOpenDemoStudy()
    {
        if (study) db.closeStudy(study);
        ErgoDatabase = previous;
    }
    TOpenDemoStudy(const TOpenDemoStudy&) = delete;
    TOpenDemoStudy& operator=(const TOpenDemoStudy&) = delete;

    TErgoStudy* study = nullptr;

private:
    TVclErgoDatabase db;
    TErgoDatabase* previous = nullptr;
};

template <class T>
T* place(TfrPage& page, std::unique_ptr<T> view, const char* name, int x, int y, int w, int h)
{
    view->setName(name);
    view->setBounds(x, y, w, h);
    T* raw = view.get();
    page.addObject(std::move(view));
    return raw;
}

inline TfrMemoView* memo(TfrPage& page, const char* name, const QString& text, int x, int y, int w, int h,
                         double size = 9, bool bold = false)
{
    auto m = std::make_unique<TfrMemoView>();
    m->setText(text);
    TfrFont font;
    font.size = size;
    font.bold = bold;
    m->setFont(font);
    return place(page, std::move(m), name, x, y, w, h);
}

inline QByteArray encodedPicture(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// A letterhead logo (PNG, so a bitmap in the PDF) and a signature (JPEG).
inline QByteArray logoPng()
{
    QImage image(160, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(20, 70, 150));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 152, 72), 12, 12);
    p.setPen(Qt::white);
    QFont font("Arial");
    font.setPixelSize(40);
    font.setBold(true);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, "OZ");
    return encodedPicture(image, "PNG");
}

inline QByteArray signatureJpeg()
{
    QImage image(240, 80, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 245));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(10, 20, 90), 3));
    QPainterPath path(QPointF(10, 60));
    path.cubicTo(40, 0, 70, 90, 100, 40);
    path.cubicTo(130, 0, 160, 80, 230, 30);
    p.drawPath(path);
    return encodedPicture(image, "JPG");
}

// One page of the stress report's kinds of objects; stripStart picks the
// ten seconds of ECG the strips show.
inline void addObjectsPage(TfrReport& report, TErgoStudy& study, double stripStart)
{
    TfrPage& page = *report.addPage();
    memo(page, "MemoTitle", QString::fromUtf8("Informe de prueba de esfuerzo"), 40, 30, 500, 24, 14, true);
    memo(page, "MemoPatient", QString::fromUtf8("Paciente: Pérez Núñez, José — 58 años — Protocolo de Bruce"), 40, 60,
         520, 18);
    memo(page, "MemoPage", "Hoja [PAGE#]", 620, 30, 100, 18);
    auto* side = memo(page, "MemoSide", QString::fromUtf8("Orvanta Zurizarozu · ergometría"), 8, 300, 18, 400, 8);
    side->setRotated(true);

    auto logo = std::make_unique<TfrPictureView>();
    logo->setPictureData(logoPng());
    logo->setFlags(TfrPictureView::kStretched | TfrPictureView::kKeepAspect);
    place(page, std::move(logo), "PictureLogo", 600, 55, 110, 55);

    auto line = std::make_unique<TfrLineView>();
    line->setName("LineHeader");
    line->setLine(40, 115, 672, false);
    page.addObject(std::move(line));

    auto strip = frCreateObject(TfrView::kTypeAddIn, "TfrSignalView");
    auto* signalView = static_cast<TfrSignalView*>(strip.get());
    signalView->setStartTime(stripStart);
    signalView->setViewTime(10);
    std::vector<char> flags(static_cast<std::size_t>(study.signal->getChannelCount()), 0);
    for (int lead : {0, 1, 10})
        if (lead < static_cast<int>(flags.size())) flags[static_cast<std::size_t>(lead)] = 1;
    signalView->setSignal(study.signal, study.beats, study.classification, flags.data());
    place(page, std::move(strip), "SignalStrip", 40, 125, 672, 300);

    auto trend = frCreateObject(TfrView::kTypeAddIn, "TfrTrendView");
    auto* trendView = static_cast<TfrTrendView*>(trend.get());
    if (auto* bpm = dynamic_cast<TTrend*>(study.results ? study.results->getResult("BPM_TREND") : nullptr)) {
        trendView->setTrend(0, bpm);
        trendView->setTimeLimits(trendView->getFirstTime(), trendView->getLastTime());
        trendView->setValueLimits(40, 200);
        trendView->setScaleInterval(60.0 / 86400, 20);
    }
    trendView->title = "FC (lpm)";
    trendView->setFrame({frsAll, 1, 0x808080, frstSolid});
    place(page, std::move(trend), "BPMTrendGraphic", 40, 440, 440, 200);

    auto beat = frCreateObject(TfrView::kTypeAddIn, "TfrSingleBeatView");
    {
        const int rate = study.signal->getSamplingRate();
        const int from = static_cast<int>(stripStart * rate);
        std::vector<double> samples;
        for (int k = 0; k < rate && from + k < study.signal->getSampleCount(); ++k)
            samples.push_back(study.signal->getSample(1, from + k));
        static_cast<TfrSingleBeatView*>(beat.get())
            ->setBeat(samples.data(), static_cast<int>(samples.size()), rate, study.signal->getResolution(),
                      study.signal->getGainMin(), study.signal->getGainMax(), 1.0);
    }
    beat->setFrame({frsAll, 1, 0x808080, frstDot});
    place(page, std::move(beat), "SingleBeat", 500, 440, 212, 200);

    auto rich = std::make_unique<TfrRichView>();
    rich->setExpandVariables(false);
    rich->loadRichText(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
        "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1\\pard\\f0\\fs20 "
        "{\\b Conclusi\\'f3n:} prueba ergom\\'e9trica {\\i cl\\'ednicamente negativa} y "
        "{\\b el\\'e9ctricamente {\\i dudosa}}: descenso del ST de 1 mm en cara inferior.\\par "
        "Sin arritmias significativas; buena tolerancia al esfuerzo.\\par "
        "Recomendaci\\'f3n: control en seis meses}");
    rich->setFrame({frsAll, 1, 0xC0C0C0, frstSolid});
    place(page, std::move(rich), "RichConclusion", 40, 660, 520, 110);

    auto shape = std::make_unique<TfrShapeView>();
    shape->setFillColor(0x00F0E8E0);
    shape->setFrame({frsAll, 2, 0x00804020, frstDash});
    place(page, std::move(shape), "ShapeBox", 580, 660, 132, 110);
    memo(page, "MemoBox", "Box", 590, 670, 100, 18);

    auto sign = std::make_unique<TfrPictureView>();
    sign->setPictureData(signatureJpeg());
    sign->setFlags(TfrPictureView::kStretched | TfrPictureView::kKeepAspect);
    place(page, std::move(sign), "PictureSign", 500, 790, 180, 60);
    memo(page, "MemoDoctor", QString::fromUtf8("Dra. María Ibáñez — Cardiología"), 480, 860, 240, 18);
}

// A page of full disclosure: lineCount lines of secondsPerLine of lead II.
inline void addFullDisclosurePage(TfrReport& report, TErgoStudy& study, int lineCount, double secondsPerLine)
{
    TfrPage& page = *report.addPage();
    memo(page, "MemoFullTitle", QString::fromUtf8("Registro completo — derivación II"), 40, 30, 500, 20, 12, true);
    auto full = frCreateObject(TfrView::kTypeAddIn, "TfrFullDisclosureView");
    auto* view = static_cast<TfrFullDisclosureView*>(full.get());
    view->setLineCount(lineCount);
    view->setSecondsPerLine(secondsPerLine);
    view->setStartTime(0);
    view->setSignal(study.signal, 1);
    place(page, std::move(full), "FullDisclosure", 40, 60, 672, 960);
}

} // namespace demoreport
