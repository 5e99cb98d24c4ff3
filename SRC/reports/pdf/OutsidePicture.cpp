#include "reports/pdf/OutsidePicture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "platform/qt/QtText.h"
#include "reports/engine/TfrPictureView.h"

bool loadOutsidePicture(TfrPictureView& view, const QString& path, QString* warning)
{
    view.clearPicture();
    if (path.trimmed().isEmpty()) return false;
    auto fail = [&] {
        view.clearPicture();
        if (warning) *warning = qtr("No se pudo leer la imagen") + " '" + path + "'";
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kOutsidePictureMaxFileBytes) return fail();
    const QByteArray bytes = file.read(kOutsidePictureMaxFileBytes + 1);
    if (bytes.size() > kOutsidePictureMaxFileBytes) return fail();

    // Decode once here under the limit; only a picture that passed is handed
    // to the view, whose own decoding then stays within it too.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kOutsidePictureAllocationLimitMb);
    if (reader.read().isNull()) return fail();
    if (!view.setPictureData(bytes)) return fail();
    return true;
}
