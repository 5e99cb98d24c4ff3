#pragma once
// The two kinds of failure the product reports.
//
// Model and file classes fail with a fixed plain text ("error opening file",
// "TErgoManager::startProtocol : QRSProcessing not enabled"); user-facing
// layers fail with the application exception, whose message is usually
// already translated. The commands that catch them show the two differently,
// so they stay distinct types.
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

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

// A change refused part-way whose putting back was refused too: some of its
// files keep it. The text says the refusal and which files keep what, in
// the operator's words; what the files keep is no longer a refusal, and
// the study in memory shows what its files hold, as the next opening does.
class EChangeKept : public EAppError {
public:
    EChangeKept(const std::string& said, std::string kept, std::exception_ptr refusal, bool studyFileKept)
        : EAppError(said), kept_(std::move(kept)), refusal_(std::move(refusal)), studyFileKept_(studyFileKept)
    {
    }
    // Only the lines that say what the files keep.
    const std::string& kept() const { return kept_; }
    // The refusal itself, for a caller that says it in its own words.
    const std::exception_ptr& refusal() const { return refusal_; }
    // Whether the study's own file keeps the change (its data, conclusion,
    // stages and results as the change left them).
    bool studyFileKept() const { return studyFileKept_; }

private:
    std::string kept_;
    std::exception_ptr refusal_;
    bool studyFileKept_;
};
