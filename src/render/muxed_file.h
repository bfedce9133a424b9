#pragma once
// A file FFmpeg's muxer writes, through an open, seekable FILE*: the container's context,
// its output and the faults of both, named for the user.
#include <cstdio>
#include <filesystem>
#include <string>

extern "C" {
struct AVFormatContext;
struct AVIOContext;
struct AVPacket;
}

namespace render {

// "Invalid argument" for an FFmpeg error code.
std::string describeAvError(int error);

class MuxedFile {
public:
    // `container` is FFmpeg's name of the muxer; `subject` says what the file holds in
    // messages ("the video", "the sound").
    MuxedFile(std::FILE* out, std::filesystem::path name, const char* container, const char* subject);
    ~MuxedFile();
    MuxedFile(const MuxedFile&) = delete;
    MuxedFile& operator=(const MuxedFile&) = delete;

    AVFormatContext* format() const { return format_; }
    const std::filesystem::path& name() const { return name_; }
    // Once every stream is added.
    void writeHeader();
    // A packet of one of the streams, its times in the stream's time base.
    void write(AVPacket* packet);
    void finish();
    // Throws the fault of a negative result, or of the file when a write to it failed:
    // the cause of the first failed write ("No space left on device"), since every later
    // one fails the same way.
    void check(int result, const char* stage) const;

private:
    struct Output {
        std::FILE* file;
        int fault = 0;
    };
    static int writeToFile(void* opaque, uint8_t* bytes, int length);
    static int64_t seekInFile(void* opaque, int64_t offset, int whence);

    std::filesystem::path name_;
    std::string subject_;
    Output output_;
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
};

}  // namespace render
