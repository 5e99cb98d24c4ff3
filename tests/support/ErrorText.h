#pragma once
// The text of the error an action throws, for tests that check the exact
// words the operator would see. Only the expected type is caught: another
// exception escapes and fails the test on its own.
#include <functional>
#include <string>

template <typename Error>
std::string errorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}
