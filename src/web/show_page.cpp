#include "web/show_page.h"

#include <zlib.h>

#include <stdexcept>
#include <vector>

#include "common/atomic_file.h"
#include "common/base64.h"

extern "C" const unsigned char retraceShowPageTemplate[];
extern "C" const size_t retraceShowPageTemplateSize;

namespace web {

namespace {

constexpr std::string_view imageMarker = "@RETRACE_SHOW_IMAGE@";
constexpr std::string_view titleMarker = "@RETRACE_TITLE@";
constexpr std::string_view ansiSysMarker = "@RETRACE_ANSI_SYS@";

std::string_view pageTemplate() {
    return {reinterpret_cast<const char*>(retraceShowPageTemplate), retraceShowPageTemplateSize};
}

// The zlib stream the page's DecompressionStream("deflate") unpacks.
std::vector<uint8_t> deflate(std::span<const uint8_t> bytes) {
    uLongf packedSize = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) !=
        Z_OK)
        throw std::runtime_error("cannot compress the show's image for the page");
    packed.resize(packedSize);
    return packed;
}

std::string escapeHtml(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

void replaceOnce(std::string& page, std::string_view marker, const std::string& text) {
    const size_t at = page.find(marker);
    if (at == std::string::npos) throw std::logic_error("the show page's template lacks " + std::string(marker));
    page.replace(at, marker.size(), text);
}

}  // namespace

bool hasShowPagePlayer() {
    return retraceShowPageTemplateSize > 0;
}

std::string showPage(std::span<const uint8_t> loadImage, std::string_view title, bool ansiSys) {
    if (!hasShowPagePlayer())
        throw std::runtime_error(
            "this retrace was built without the web page's player (emscripten was missing); install emscripten "
            "and build again");
    std::string page(pageTemplate());
    // The title first: the image's base64 never holds the title's marker, a title might.
    replaceOnce(page, titleMarker, escapeHtml(title));
    replaceOnce(page, ansiSysMarker, ansiSys ? "1" : "0");
    replaceOnce(page, imageMarker, common::base64(deflate(loadImage)));
    return page;
}

void writeShowPage(std::span<const uint8_t> loadImage, std::string_view title, const std::filesystem::path& output,
                   bool ansiSys) {
    writeFileAtomically(output, showPage(loadImage, title, ansiSys));
}

}  // namespace web
