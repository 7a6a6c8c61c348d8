#include "monitor/folder_claim.h"

#include "monitor/status_file.h"
#include "monitor/status_file_failure.h"

namespace vesparo {

std::string FolderHeldMessage(std::string_view folder)
{
    return std::string("Vesparo already runs in this folder and writes \"") + kStatusFileName + "\" there (folder \"" +
           OneLineFolderName(folder) + "\")";
}

}  // namespace vesparo
