#include "builtin/builtin_show.h"

#include "authoring/project.h"
#include "builtin/embedded_project.h"

namespace builtin {

authoring::MemoryFiles builtinProject() {
    authoring::MemoryFiles files("builtin");
    for (size_t i = 0; i < embeddedProjectFileCount; ++i) {
        const EmbeddedFile& file = embeddedProjectFiles[i];
        files.files[file.name].assign(file.bytes, file.bytes + file.size);
    }
    return files;
}

showfile::ShowImage builtinShow() {
    return authoring::buildProject(builtinProject()).show;
}

}  // namespace builtin
