#include "render/muxed_file.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <cstring>
#include <new>

#include "common/input_error.h"

namespace render {

std::string describeAvError(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

MuxedFile::MuxedFile(std::FILE* out, std::filesystem::path name, const char* container, const char* subject)
    : name_(std::move(name)), subject_(subject), output_{out} {
    check(avformat_alloc_output_context2(&format_, nullptr, container, nullptr), "container");
    constexpr int bufferBytes = 1 << 16;
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(bufferBytes));
    io_ = buffer ? avio_alloc_context(buffer, bufferBytes, 1, &output_, nullptr, writeToFile, seekInFile) : nullptr;
    if (!io_) {
        av_free(buffer);
        avformat_free_context(format_);
        throw std::bad_alloc();
    }
    format_->pb = io_;
}

MuxedFile::~MuxedFile() {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
    format_->pb = nullptr;
    avformat_free_context(format_);
}

void MuxedFile::writeHeader() {
    check(avformat_write_header(format_, nullptr), "header");
}

void MuxedFile::write(AVPacket* packet) {
    check(av_interleaved_write_frame(format_, packet), "muxer");
}

void MuxedFile::finish() {
    check(av_write_trailer(format_), "trailer");
    avio_flush(io_);
    check(0, "file");
}

void MuxedFile::check(int result, const char* stage) const {
    if (output_.fault) throw InputError(name_, std::string("cannot write: ") + std::strerror(output_.fault));
    if (result < 0)
        throw InputError(name_, "cannot write " + subject_ + " (" + stage + "): " + describeAvError(result));
}

int MuxedFile::writeToFile(void* opaque, uint8_t* bytes, int length) {
    Output& out = *static_cast<Output*>(opaque);
    if (out.fault) return AVERROR(out.fault);
    errno = 0;
    if (std::fwrite(bytes, 1, static_cast<size_t>(length), out.file) == static_cast<size_t>(length)) return length;
    out.fault = errno ? errno : EIO;
    return AVERROR(out.fault);
}

int64_t MuxedFile::seekInFile(void* opaque, int64_t offset, int whence) {
    std::FILE* out = static_cast<Output*>(opaque)->file;
    if (whence == AVSEEK_SIZE) {
        const long here = std::ftell(out);
        if (std::fseek(out, 0, SEEK_END) != 0) return -1;
        const long size = std::ftell(out);
        std::fseek(out, here, SEEK_SET);
        return size;
    }
    if (std::fseek(out, static_cast<long>(offset), whence & ~AVSEEK_FORCE) != 0) return -1;
    return std::ftell(out);
}

}  // namespace render
