#include "frontend/status_line.h"

#include <algorithm>
#include <vector>

namespace frontend {

namespace {

// The first `columns` characters of UTF-8 text, counted by code points.
std::string cut(const std::string& line, unsigned columns) {
    size_t at = 0;
    for (unsigned shown = 0; at < line.size() && shown < columns; ++shown) {
        ++at;
        while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
    }
    return line.substr(0, at);
}

std::string moveTo(unsigned row) {
    return "\x1b[" + std::to_string(row) + ";1H";
}

}  // namespace

std::string statusRows(const std::string& text, unsigned columns, unsigned rows, unsigned previousLines,
                       unsigned& lines) {
    std::string out;
    // Every row the last message took is cleared; the picture is painted again over them.
    for (unsigned i = 0; i < previousLines && i < rows; ++i) out += moveTo(rows - i) + "\x1b[2K";
    lines = 0;
    if (text.empty() || rows == 0) return out;
    std::vector<std::string> all;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) all.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const unsigned most = std::max(1u, rows / 3);
    if (all.size() > most) {
        const size_t left = all.size() - (most - 1);
        all.resize(most - 1);
        all.push_back("(" + std::to_string(left) + " more lines when the show ends)");
    }
    lines = static_cast<unsigned>(all.size());
    for (unsigned i = 0; i < lines; ++i) {
        const std::string line = " " + all[i];
        out += moveTo(rows - lines + 1 + i) + "\x1b[0;7m" + cut(line, columns) + "\x1b[K\x1b[0m";
    }
    return out;
}

}  // namespace frontend
