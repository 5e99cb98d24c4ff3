#pragma once
// Draws prepared sheets on any QPainter: the preview, a printer, an image.
// A sheet is mapped onto target (device pixels), so the same sheet draws
// at any size; each object gets its fill colour, its own drawing and its
// frame, in the sheet's order.
#include "reports/engine/TfrPreparedPage.h"
#include "reports/engine/TfrView.h"

#include <QRectF>

#include <functional>

class QImage;
class QPainter;

namespace frrender {

// Device pixels per report unit when the sheet fills target.
double scaleX(const TfrPreparedPage& sheet, const QRectF& target);
double scaleY(const TfrPreparedPage& sheet, const QRectF& target);

// Draws every visible object of the sheet (not the white paper). goOn, when
// given, is asked before each object: false stops the drawing there, and
// so does drawSheet's answer.
bool drawSheet(QPainter& painter, TfrPreparedPage& sheet, const QRectF& target, bool isPrinting,
               const std::function<bool()>& goOn = {});
// One object: fill, content, frame.
void drawObject(QPainter& painter, TfrView& view, const TfrDrawContext& context);
void drawFrame(QPainter& painter, const QRectF& rect, const TfrFrame& frame, double scale);

// The sheet on white paper at dpi dots per inch.
QImage renderSheet(TfrPreparedPage& sheet, double dpi);

}  // namespace frrender
