#pragma once
// A PDF that could not be made or written. libharu reports through a C
// callback; the layer records it there and raises this from C++ after the
// step that failed, so no exception ever crosses the C library.
#include "platform/base/Errors.h"

class EPdfError : public ETextError {
public:
    explicit EPdfError(const std::string& text) : ETextError(text) {}
};
