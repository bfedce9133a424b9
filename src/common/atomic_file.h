#pragma once
// Files are written whole or not at all: into a temporary file beside the target, which
// is renamed into place once it is complete.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

void writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes);
void writeFileAtomically(const std::filesystem::path& target, std::string_view text);
// For writers that need a FILE*: the callback writes the whole content to the temporary file.
void writeFileAtomically(const std::filesystem::path& target, const std::function<void(std::FILE*)>& write);
std::vector<uint8_t> readWholeFile(const std::filesystem::path& file);
