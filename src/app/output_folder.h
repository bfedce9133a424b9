#pragma once
// Every command that writes a file creates the folders above it that are missing, as
// render creates its folder of images.
#include <filesystem>

// Throws InputError naming the folder when it cannot be created.
void createFolderFor(const std::filesystem::path& file);
