#include "platform/qt/DiskFullText.h"

#include "platform/qt/QtText.h"

QString diskFullText(const std::string& folder)
{
    return qtr("el disco está lleno, no se puede grabar en la carpeta %1").arg(QString::fromStdString(folder));
}
