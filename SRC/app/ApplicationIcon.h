#pragma once
// The program's own icon, drawn rather than shipped: a green trace on the
// splash screen's dark blue, so the window frame, the study windows and the
// about box show the product rather than the toolkit's logo.
#include <QIcon>

QIcon applicationIcon();
