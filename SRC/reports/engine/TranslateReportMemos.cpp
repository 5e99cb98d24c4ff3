/*
 * Runs each non-empty memo line of each page through i18n::translate, passing it as UTF-8 and
 * decoding the result back.
 */
#include "reports/engine/TranslateReportMemos.h"

#include "platform/i18n/Translation.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrReport.h"

void translateReportMemos(TfrReport& report)
{
    for (int p = 0; p < report.pageCount(); ++p) {
        for (const auto& view : report.page(p)->objects()) {
            if (view->objectType() != TfrView::kTypeMemo) continue;
            // The cast relies on the memo type byte belonging only to TfrMemoView.
            auto* memo = static_cast<TfrMemoView*>(view.get());
            for (QString& line : memo->lines()) {
                if (line.isEmpty()) continue;
                line = QString::fromUtf8(i18n::translate(line.toUtf8().constData()));
            }
        }
    }
}
