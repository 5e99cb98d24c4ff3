#pragma once
// The names in a folder, read straight from the directory. A database
// folder of some years holds tens of thousands of files: walking it through
// std::filesystem builds a path object per entry and costs more than the
// listing itself.
#include <functional>
#include <string>
#include <string_view>

namespace foldernames {

// Hands every name in folder to visit ("." and ".." left out), in the
// order the directory keeps them. A name is valid only during its call.
// Answers false when the folder cannot be opened.
bool forEach(const std::string& folder, const std::function<void(std::string_view)>& visit);

}  // namespace foldernames
