/*
 * Keeps a picture as a decoded image plus, when it came from bytes, those bytes and their
 * lower-cased format. Loading from a file or a stream goes through setPictureData, and a failed
 * decode clears everything. placement computes the drawn rectangle from the flags, draw clips to
 * it, and saving writes the original bytes or else a PNG encoding.
 */
#include "reports/engine/TfrPictureView.h"

#include "reports/engine/TfrStream.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

bool TfrPictureView::loadPicture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        clearPicture();
        return false;
    }
    return setPictureData(file.readAll());
}

bool TfrPictureView::setPictureData(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray kind = reader.format();
    QImage decoded = reader.read();
    // Failure clears the old picture too; success replaces image, bytes and format together.
    if (decoded.isNull()) {
        clearPicture();
        return false;
    }
    image = std::move(decoded);
    raw = data;
    format = kind.toLower();
    return true;
}

void TfrPictureView::setPicture(const QImage& picture)
{
    image = picture;
    raw.clear();
    format.clear();
}

void TfrPictureView::clearPicture()
{
    image = QImage();
    raw.clear();
    format.clear();
}

QRectF TfrPictureView::placement(const QRectF& rect, double scaleX, double scaleY) const
{
    if (image.isNull()) return {};
    const double naturalW = image.width() * scaleX;
    const double naturalH = image.height() * scaleY;
    if (!stretched()) {
        // Unstretched, the picture keeps its natural size and may spill past rect; draw's clip
        // cuts it.
        if (centered()) return QRectF(rect.center().x() - naturalW / 2, rect.center().y() - naturalH / 2, naturalW, naturalH);
        return QRectF(rect.topLeft(), QSizeF(naturalW, naturalH));
    }
    if (!keepAspect()) return rect;
    // Keep-aspect scales by the smaller ratio: a 200×100 image in a 100×100 rect (scale 1) gives s
    // 0.5, a 100×50 result.
    const double s = std::min(rect.width() / naturalW, rect.height() / naturalH);
    const QSizeF size(naturalW * s, naturalH * s);
    if (centered()) return QRectF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(), size.height());
    return QRectF(rect.topLeft(), size);
}

void TfrPictureView::draw(QPainter& painter, const TfrDrawContext& context)
{
    if (image.isNull()) return;
    painter.save();
    painter.setClipRect(context.rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placement(context.rect, context.scaleX, context.scaleY), image);
    painter.restore();
}

void TfrPictureView::saveToStream(TfrStream& stream) const
{
    TfrView::saveToStream(stream);
    stream.writeI32(pictureFlags);
    // Loaded bytes are written as they were; an image set directly has none, so it is encoded as
    // PNG. An empty picture writes an empty array, which loading turns back into clearPicture.
    if (!raw.isEmpty() || image.isNull()) {
        stream.writeByteArray(raw);
        return;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    stream.writeByteArray(png);
}

void TfrPictureView::loadFromStream(TfrStream& stream)
{
    TfrView::loadFromStream(stream);
    pictureFlags = stream.readI32();
    const QByteArray data = stream.readByteArray();
    if (data.isEmpty()) clearPicture();
    else setPictureData(data);
}

void TfrPictureView::assign(const TfrView& source)
{
    TfrView::assign(source);
    // Picture fields are copied only from another picture; other sources leave them as they were.
    if (const auto* other = dynamic_cast<const TfrPictureView*>(&source)) {
        image = other->image;  // implicitly shared: copies on write
        raw = other->raw;
        format = other->format;
        pictureFlags = other->pictureFlags;
    }
}
