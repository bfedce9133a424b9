// retrace-video.so.
#include "app/modules/module_entries.h"

extern "C" __attribute__((visibility("default"))) const VideoModule retraceVideoModule = {
    &render::openVideoWriter,
    &render::openWebpWriter,
    &render::openFlacWriter,
};
