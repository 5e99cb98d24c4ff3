#pragma once
// A picture: an image loaded from a file (its bytes kept as read, so an
// export can embed a JPEG as it is), drawn at its natural size from the
// top-left corner, stretched to the object, or stretched keeping its
// proportions.
#include "reports/engine/TfrView.h"

#include <QByteArray>
#include <QImage>

class TfrPictureView : public TfrView {
public:
    // The picture flags as one number for exports: bit value 1 stretched,
    // 2 centred, 4 keep aspect ratio.
    static constexpr int kStretched = 1;
    static constexpr int kCentered = 2;
    static constexpr int kKeepAspect = 4;

    QString className() const override { return QStringLiteral("TfrPictureView"); }
    int objectType() const override { return kTypePicture; }

    // Loads the picture from a file; false (and the picture empty) when the
    // file cannot be read or is no picture Qt can decode.
    bool loadPicture(const QString& path);
    // From bytes in any format Qt decodes; false when they are none.
    bool setPictureData(const QByteArray& data);
    void setPicture(const QImage& image);
    void clearPicture();

    const QImage& picture() const { return image; }
    // The bytes the picture was loaded from (empty when set as an image).
    const QByteArray& pictureData() const { return raw; }
    // "jpeg", "png", "bmp" ... of the loaded bytes; empty when set as an image.
    const QByteArray& pictureFormat() const { return format; }
    bool isJpeg() const { return format == "jpeg" || format == "jpg"; }

    int flags() const { return pictureFlags; }
    void setFlags(int flags) { pictureFlags = flags; }
    bool stretched() const { return pictureFlags & kStretched; }
    bool keepAspect() const { return pictureFlags & kKeepAspect; }
    bool centered() const { return pictureFlags & kCentered; }

    // Where the picture lands inside rect on the device, given the device
    // pixels per report unit (a picture pixel is one report unit).
    QRectF placement(const QRectF& rect, double scaleX, double scaleY) const;

    void draw(QPainter& painter, const TfrDrawContext& context) override;
    void saveToStream(TfrStream& stream) const override;
    void loadFromStream(TfrStream& stream) override;
    void assign(const TfrView& source) override;

private:
    QImage image;
    QByteArray raw;
    QByteArray format;
    int pictureFlags = 0;
};
