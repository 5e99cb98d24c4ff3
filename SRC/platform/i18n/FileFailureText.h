#pragma once
// How a file the system would not open or read is said to the operator:
// which file, and why, in the operator's language. The file classes throw
// their fixed texts with the file and the system's cause (EOpenError,
// EReadError); the commands that catch them say them in these words.
#include "platform/base/Errors.h"

#include <exception>
#include <string>

namespace filefailure {

// Why a file cannot be opened, read or written, from the system's cause
// (an errno value): the program's own words for the causes an operator can
// act on, the system's words for any other.
std::string causeText(int error);

// "No se puede abrir el archivo …: …." for an EOpenError, "No se puede leer
// el archivo …: …." for an EReadError, translated; empty for any other
// exception.
std::string text(const std::exception& e);

// "No se puede escribir en el archivo …: …." for a file that cannot be made
// or written, from the system's cause (an errno value), translated; the
// file alone when the system gave no cause (0).
std::string writeText(const std::string& path, int error);

// "No se puede leer el archivo …: el archivo está dañado.", translated: a
// file that opens and reads but holds what no study's file holds.
std::string damagedText(const std::string& path);

}  // namespace filefailure

// A file the disk would not open, look at or read (an input/output error,
// a share that lost its server), said in the program's words (what()):
// the cause is the disk's, never what the file holds.
class EDiskRefusal : public EAppError {
public:
    EDiskRefusal(const std::string& words, int error) : EAppError(words), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

// A file the study layer's readers refuse as damaged (a beat going back in
// time, an index entry in a format no unit records, a value no study has).
// Commands show what() to the operator, so it is the program's words naming
// the file; the reader's own account of the damage stays in detail(), for a
// log or a test, never for the operator.
class EDamagedFile : public EAppError {
public:
    EDamagedFile(const std::string& path, std::string detail);
    const std::string& path() const { return path_; }
    const std::string& detail() const { return detail_; }

private:
    std::string path_;
    std::string detail_;
};
