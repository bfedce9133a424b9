#include "app/output_folder.h"

#include "common/input_error.h"

void createFolderFor(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    if (folder.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw InputError(folder, "cannot create the output folder: " + error.message());
}
