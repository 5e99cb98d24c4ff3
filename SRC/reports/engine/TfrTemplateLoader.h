#pragma once
// Report templates as JSON documents. The layout reads like a template's
// design table:
//
// {
//   "title": "Informe",
//   "pages": [{
//     "paper": {"width": 2100, "height": 2970, "code": 9},   tenths of a mm, portrait
//     "orientation": "portrait" | "landscape",
//     "margins": [72, 36, 36, 36],                           left, top, right, bottom (units)
//     "ignoreMargins": false,
//     "bands": [{"name": "PageHeader1", "type": "pageHeader", "y": 28, "height": 40,
//                "dataset": "dataSummary", "stretch": false, "canBreak": false,
//                "repeat": false, "visible": true,
//                "firstSheet": true,                          false: a page header or footer only
//                                                             on the sheets the page goes on to
//                "x": 132, "width": 76}],                     x and width for cross bands
//     "objects": [
//       {"class": "TfrMemoView", "name": "Memo1", "x": 76, "y": 40, "w": 140, "h": 18,
//        "band": "PageHeader1",                               else the band whose strip holds y;
//                                                             none: the object stands on the page
//        "text": "Hoja [PAGE#]" or ["line 1", "line 2"],
//        "font": {"name": "Arial", "size": 9, "bold": true, "italic": false,
//                 "underline": false, "color": "#000000"},
//        "align": "left|right|center|justify", "valign": "top|middle|bottom",
//        "rotate": false, "wordWrap": true, "stretch": true,  memos stretch unless told not to;
//                                                             a stretching rich text outside the
//                                                             bands goes on on further sheets
//        "visible": true, "fill": "#FFFFFF",
//        "frame": {"sides": "TLBR", "width": 1, "color": "#000000", "style": 0}},
//       {"class": "TfrLineView", "x": 195, "y": 125, "w": 504, "h": 0, "width": 1},
//       {"class": "TfrPictureView", ..., "file": ":/reports/logo.png",
//        "stretched": true, "keepAspect": true, "centered": false},
//       {"class": "TfrShapeView", ..., "shape": "rectangle"},
//       {"class": "TfrRichView", ..., "text": "{\\rtf1 ...}", "expandVariables": true},
//       {"class": "TfrTrendView", ...}                        any registered add-in class
//     ]
//   }]
// }
//
// Colours are "#RRGGBB" texts or the product's 0x00BBGGRR numbers.
#include <QByteArray>

class TfrReport;

namespace TfrTemplateLoader {

// Replaces nothing: appends the template's pages to report and sets its
// title. Fails with ETextError on malformed JSON or an unknown band type,
// EClassNotFound on an unregistered object class.
void load(const QByteArray& json, TfrReport& report);

}  // namespace TfrTemplateLoader
