#pragma once
// The one way a write refused for want of room is said to the operator,
// after whatever prefix the command puts before its failures: the disk is
// full, and the folder that needs room.
#include <QString>

#include <string>

QString diskFullText(const std::string& folder);
