#pragma once
// The report's print dialog as a scripted step finds it: it opens before the
// print system has listed the printers, and the operator waits for them (or
// for the dialog to say that they never came) before choosing.
#include "reports/engine/TfrPrintDialog.h"

#include <QTest>

#include <stdexcept>

// The dialog once its list of printers came, or was said never to come.
inline TfrPrintDialog& listed(QDialog& dialog)
{
    auto& print = dynamic_cast<TfrPrintDialog&>(dialog);
    if (!QTest::qWaitFor([&] { return !print.asking(); }, 20000))
        throw std::runtime_error("the print dialog never stopped asking for the printers");
    return print;
}
