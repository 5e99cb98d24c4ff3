#pragma once
// A rich-text object: holds its text as given (RTF, or plain text) and
// draws it through a QTextDocument made by the rich-text converter that is
// plugged in at start-up (the product's RTF reader). Until one is plugged
// in, plain text prints as it is and RTF with its control words removed.
//
// Bracketed variables in the text are replaced at preparation unless the
// object is told not to (a conclusion prints literally).
#include "reports/engine/TfrView.h"

#include <QByteArray>

#include <functional>
#include <memory>

class QTextDocument;

class TfrRichView : public TfrView {
public:
    // Fills document from text (RTF or plain text).
    using TConverter = std::function<void(const QByteArray& text, QTextDocument& document)>;
    // nullptr restores the built-in fallback.
    static void setConverter(TConverter converter);
    // Whether text is RTF (begins with "{\rtf").
    static bool isRtf(const QByteArray& text);

    TfrRichView();
    ~TfrRichView() override;

    QString className() const override { return QStringLiteral("TfrRichView"); }

    const QByteArray& richText() const { return content; }
    // Replaces the text; text that is not RTF is kept as plain text.
    void loadRichText(const QByteArray& text);
    // Appends one paragraph holding line.
    void addLine(const QString& line);

    bool expandVariables() const { return expanding; }
    void setExpandVariables(bool on) { expanding = on; }

    // The text as a document laid out at the object's width.
    std::unique_ptr<QTextDocument> document() const;

    void draw(QPainter& painter, const TfrDrawContext& context) override;
    int neededHeight() const override;
    void saveToStream(TfrStream& stream) const override;
    void loadFromStream(TfrStream& stream) override;
    void assign(const TfrView& source) override;

private:
    QTextDocument& laidOut() const;

    QByteArray content;
    bool expanding = true;
    mutable std::unique_ptr<QTextDocument> cache;
    mutable int cacheWidth = -1;
};
