#pragma once
// The pictures of the report view's page, zoom and paging buttons. With
// captions alone the bar is wider than a laptop's window in most languages
// and "Guardar" and the letterhead list end behind its overflow; the
// pictures keep those in view, their captions standing as the buttons' hints.
#include <QIcon>

namespace previewicons {

enum class TKind { OnePage, PageWidth, ZoomOriginal, TwoPages, ZoomIn, ZoomOut, First, Prev, Next, Last };

QIcon icon(TKind kind);

}  // namespace previewicons
