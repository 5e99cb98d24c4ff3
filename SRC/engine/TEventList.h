/*
 * A named result holding, in a vector, the episodes an analysis found.
 */
#pragma once
#include "engine/TEvent.h"
#include "engine/TResult.h"

#include <vector>

class TEventList : public TResult {
public:
    explicit TEventList(const char* caption = "") : TResult(rtEventList, caption) {}

    std::vector<TEvent> events;
};
