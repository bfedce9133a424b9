#include "app/show_source.h"

#include "builtin/builtin_show.h"

showfile::ShowImage loadShow(const std::string& argument) {
    if (argument.empty() || argument == "builtin") return builtin::builtinShow();
    return showfile::readShowFile(argument);
}
