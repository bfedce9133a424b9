#include "common/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "common/input_error.h"

namespace {

std::string systemFault() {
    return std::strerror(errno);
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& target, const std::function<void(std::FILE*)>& write) {
    std::filesystem::path temporary = target;
    temporary += ".tmp-" + std::to_string(::getpid());
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) throw InputError(target, "cannot write: " + systemFault());
    try {
        write(file);
    } catch (...) {
        std::fclose(file);
        std::filesystem::remove(temporary);
        throw;
    }
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) {
        std::filesystem::remove(temporary);
        throw InputError(target, "cannot write: " + systemFault());
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary);
        throw InputError(target, "cannot write: " + error.message());
    }
}

void writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes) {
    writeFileAtomically(target, [&](std::FILE* file) { std::fwrite(bytes.data(), 1, bytes.size(), file); });
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view text) {
    writeFileAtomically(target, [&](std::FILE* file) { std::fwrite(text.data(), 1, text.size(), file); });
}

std::vector<uint8_t> readWholeFile(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) throw InputError(file, "is a directory, not a file");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw InputError(file, "cannot open: " + systemFault());
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw InputError(file, "cannot read: " + systemFault());
    return bytes;
}
