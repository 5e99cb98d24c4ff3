/*
 * Keeps the process-wide list of export filters and exports a report through the first entry whose
 * mask or description matches, ignoring case. Registering a known mask replaces that entry in
 * place; lookups run in registration order.
 */
#include "reports/engine/TfrExportFilters.h"

#include "platform/base/Errors.h"
#include "reports/engine/TfrReport.h"

namespace {

std::vector<TfrExportFilterInfo>& registry()
{
    // Created on first call, so registrations made during static initialisation find the list
    // ready.
    static std::vector<TfrExportFilterInfo> filters;
    return filters;
}

}  // namespace

void frRegisterExportFilter(const QString& description, const QString& mask,
                            std::function<std::unique_ptr<TfrExportFilter>(const QString& fileName)> create)
{
    for (TfrExportFilterInfo& info : registry()) {
        // "*.PDF" replaces a "*.pdf" entry and keeps its place in the list.
        if (info.mask.compare(mask, Qt::CaseInsensitive) == 0) {
            info = {description, mask, std::move(create)};
            return;
        }
    }
    registry().push_back({description, mask, std::move(create)});
}

const std::vector<TfrExportFilterInfo>& frExportFilters() { return registry(); }

void frExportToFile(const TfrReport& report, const QString& maskOrDescription, const QString& fileName)
{
    for (const TfrExportFilterInfo& info : registry()) {
        if (info.mask.compare(maskOrDescription, Qt::CaseInsensitive) != 0 &&
            info.description.compare(maskOrDescription, Qt::CaseInsensitive) != 0)
            continue;
        std::unique_ptr<TfrExportFilter> filter = info.create(fileName);
        report.exportTo(*filter);
        // Destroying the filter before returning lets one that writes in its destructor finish; a
        // throw from exportTo still destroys it.
        filter.reset();
        return;
    }
    throw ETextError("frExportToFile : no export filter for " + maskOrDescription.toStdString());
}
