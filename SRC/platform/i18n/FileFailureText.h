#pragma once
// How a file the system would not open or read is said to the operator:
// which file, and why, in the operator's language. The file classes throw
// their fixed texts with the file and the system's cause (EOpenError,
// EReadError); the commands that catch them say them in these words.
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

}  // namespace filefailure
