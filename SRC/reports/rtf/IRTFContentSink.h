#pragma once
// What the content reader hands on: runs of UTF-8 text with the formatting
// in force where they stand, and the paragraph and line marks between them.
// A tab arrives as a "\t" run.
#include <string>

#include "reports/rtf/TRTFTextAttributes.h"

class IRTFContentSink {
public:
    virtual ~IRTFContentSink() = default;
    virtual void onRTFText(const std::string& text, const TRTFTextAttributes& attributes) = 0;
    virtual void onRTFParagraph(const TRTFTextAttributes& attributes) = 0;
    virtual void onRTFLineBreak(const TRTFTextAttributes& attributes) = 0;
};
