#pragma once
// The two kinds of failure the product reports.
//
// Model and file classes fail with a fixed plain text ("error opening file",
// "TErgoManager::startProtocol : QRSProcessing not enabled"); user-facing
// layers fail with the application exception, whose message is usually
// already translated. The commands that catch them show the two differently,
// so they stay distinct types.
#include <stdexcept>
#include <string>

class ETextError : public std::runtime_error {
public:
    explicit ETextError(const std::string& text) : std::runtime_error(text) {}
};

class EAppError : public std::runtime_error {
public:
    explicit EAppError(const std::string& message) : std::runtime_error(message) {}
};

// A document that is not well-formed XML. The database swallows it where a
// damaged table file must not stop the program; elsewhere it reaches the
// operator like any other file error.
class EParserError : public ETextError {
public:
    explicit EParserError(const std::string& text) : ETextError(text) {}
};
