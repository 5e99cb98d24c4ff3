#pragma once
// Pictures named in the settings (the institution's logo and signature)
// come from files the workstation did not make: they are read with a bound
// on the file and on the decoded image, and a file that cannot be read is a
// missing picture with one warning, never a failed report.
#include <QString>

class TfrPictureView;

// Bounds for one outside picture: the file, and Qt's allocation limit for
// the decoded image (a 4000 x 4000 colour picture needs 61 MB).
inline constexpr qint64 kOutsidePictureMaxFileBytes = 32LL * 1024 * 1024;
inline constexpr int kOutsidePictureAllocationLimitMb = 64;

// Loads the picture into the view. An empty path is no picture and no
// warning. On failure the view is left empty, false is returned and
// *warning (when given) holds the one text to show.
bool loadOutsidePicture(TfrPictureView& view, const QString& path, QString* warning);
