#pragma once
// Export filters by the kind of file they write. Each filter registers at
// start-up with its description and extension mask:
//
//     frRegisterExportFilter("Adobe PDF (*.pdf)", "*.pdf",
//                            [](const QString& file) { return std::make_unique<TfrPDFExportFilter2>(file); });
//
// and a prepared report is exported to a file by the mask (or the
// description) of the filter: the filter is made for the file, driven over
// the sheets and destroyed, so a filter that writes its document when it is
// destroyed has finished when this returns.
#include "reports/engine/TfrExportFilter.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TfrReport;

struct TfrExportFilterInfo {
    QString description;
    QString mask;
    std::function<std::unique_ptr<TfrExportFilter>(const QString& fileName)> create;
};

// Registering a mask again replaces its filter.
void frRegisterExportFilter(const QString& description, const QString& mask,
                            std::function<std::unique_ptr<TfrExportFilter>(const QString& fileName)> create);
const std::vector<TfrExportFilterInfo>& frExportFilters();

// Fails with ETextError when no filter has that mask or description; the
// filter's own errors reach the caller.
void frExportToFile(const TfrReport& report, const QString& maskOrDescription, const QString& fileName);
