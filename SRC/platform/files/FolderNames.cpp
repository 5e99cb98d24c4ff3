/*
 * Lists a folder with opendir and readdir, skipping the dot entries and handing each name to the
 * caller.
 */
#include "platform/files/FolderNames.h"

#include <dirent.h>

namespace foldernames {

bool forEach(const std::string& folder, const std::function<void(std::string_view)>& visit)
{
    DIR* dir = ::opendir(folder.c_str());
    // The cause stays in errno from opendir.
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        visit(name);
    }
    ::closedir(dir);
    return true;
}

}  // namespace foldernames
