#pragma once
// The one way a refused write is said to the operator, after whatever
// prefix the command puts before its failures: the cause the system gave,
// in the operator's language, and the folder (for a full disk, the folder
// that needs room).
#include <QString>

#include <string>

class EWriteError;

QString diskFullText(const std::string& folder);
// error: the system's cause (an errno value).
QString writeFailureText(int error, const std::string& folder);
QString writeFailureText(const EWriteError& e);
