#include "authoring/path_shapes.h"

#include <algorithm>
#include <cmath>

#include "common/input_error.h"

namespace authoring {

namespace {

PathPoint catmullRom(const PathPoint& p0, const PathPoint& p1, const PathPoint& p2, const PathPoint& p3, double t) {
    const double t2 = t * t, t3 = t2 * t;
    auto blend = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
    };
    return {blend(p0.x, p1.x, p2.x, p3.x), blend(p0.y, p1.y, p2.y, p3.y)};
}

std::vector<PathPoint> smoothLine(const std::vector<PathPoint>& points) {
    constexpr int samples = 64;
    std::vector<PathPoint> line;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const PathPoint& p0 = points[i == 0 ? 0 : i - 1];
        const PathPoint& p3 = points[std::min(i + 2, points.size() - 1)];
        for (int s = 0; s < samples; ++s)
            line.push_back(catmullRom(p0, points[i], points[i + 1], p3, double(s) / samples));
    }
    line.push_back(points.back());
    return line;
}

uint16_t screenOffset(double x, double y) {
    const long column = std::clamp(std::lround(x), 0L, long{screenWidth - 1});
    const long row = std::clamp(std::lround(y), 0L, long{screenHeight - 1});
    return static_cast<uint16_t>(row * screenWidth + column);
}

std::vector<PathPoint> lineThrough(const std::vector<PathPoint>& points, bool smooth) {
    return smooth && points.size() > 2 ? smoothLine(points) : points;
}

std::vector<double> lengthsAlong(const std::vector<PathPoint>& line) {
    std::vector<double> length(line.size(), 0.0);
    for (size_t i = 1; i < line.size(); ++i)
        length[i] = length[i - 1] + std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    return length;
}

}  // namespace

double pathLength(const std::vector<PathPoint>& points, bool smooth) {
    return points.empty() ? 0.0 : lengthsAlong(lineThrough(points, smooth)).back();
}

unsigned pathColumnsFor(double length) {
    return static_cast<unsigned>(std::lround(length)) + 1;
}

std::vector<uint16_t> pathFromPoints(const std::vector<PathPoint>& points, bool smooth, unsigned columns) {
    if (points.empty()) return {};
    const std::vector<PathPoint> line = lineThrough(points, smooth);
    const std::vector<double> length = lengthsAlong(line);
    const double total = length.back();
    if (columns == 0) columns = pathColumnsFor(total);
    std::vector<uint16_t> path;
    size_t segment = 0;
    for (unsigned c = 0; c < columns; ++c) {
        const double along = columns == 1 ? 0.0 : total * c / (columns - 1);
        while (segment + 2 < line.size() && length[segment + 1] < along) ++segment;
        const size_t next = std::min(segment + 1, line.size() - 1);
        const double span = length[next] - length[segment];
        const double t = span > 0 ? std::clamp((along - length[segment]) / span, 0.0, 1.0) : 0.0;
        path.push_back(screenOffset(line[segment].x + (line[next].x - line[segment].x) * t,
                                    line[segment].y + (line[next].y - line[segment].y) * t));
    }
    return path;
}

std::vector<uint16_t> pathFromImage(const IndexedImage& image, const std::string& name) {
    if (image.width != screenWidth || image.height != screenHeight)
        throw InputError(name, "the path image is " + std::to_string(image.width) + " x " +
                                   std::to_string(image.height) + " pixels; draw the path on a 320 x 200 image");
    std::vector<uint16_t> path;
    for (unsigned x = 0; x < screenWidth; ++x)
        for (unsigned y = 0; y < screenHeight; ++y)
            if (image.pixels[y * screenWidth + x] != 0) {
                path.push_back(static_cast<uint16_t>(y * screenWidth + x));
                break;
            }
    if (path.empty()) throw InputError(name, "no line in the path image: draw it in any colour but colour 0");
    return path;
}

std::array<uint16_t, rowStepCount> bandRowSteps(unsigned below, double slant) {
    std::array<uint16_t, rowStepCount> steps{};
    steps[0] = static_cast<uint16_t>(below * screenWidth);
    for (unsigned row = 1; row < rowStepCount; ++row) {
        const long shift = std::lround(slant * row) - std::lround(slant * (row - 1));
        steps[row] = static_cast<uint16_t>(long{screenWidth} - shift);
    }
    return steps;
}

}  // namespace authoring
