// retrace-window.so.
#include "app/modules/module_entries.h"

extern "C" __attribute__((visibility("default"))) const WindowModule retraceWindowModule = {
    &frontend::playInWindow,
    &frontend::startPlayerSound,
};
