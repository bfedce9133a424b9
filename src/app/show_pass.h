#pragma once
// How long one pass of a show's script lasts: from the start of the run to the retrace in
// which the reader meets the Restart and the show begins again.
#include <cstdint>
#include <optional>

#include "showfile/show_file.h"

// The retrace in which the first pass ends, as the host machine runs the show with no key
// pressed; nothing when it has not ended by retrace `limit`.
std::optional<uint64_t> firstPassRetraces(const showfile::ShowImage& show, uint64_t limit);
