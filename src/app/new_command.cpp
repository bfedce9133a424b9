// retrace new: a starter project that builds and plays as it stands, around the built-in
// show's files or around the author's own picture and font.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands.h"
#include "authoring/project.h"
#include "authoring/project_files.h"
#include "authoring/starter_project.h"
#include "builtin/builtin_show.h"
#include "common/atomic_file.h"
#include "common/input_error.h"

namespace {

struct NewOptions {
    std::string folder;
    std::string picture;
    std::string font;
    std::string music;
};

// The example's own tune gives way to the author's: its [music] table and the files it
// takes, the tune, its bank and the bank's licence.
void dropExampleTune(authoring::MemoryFiles& files) {
    const std::vector<uint8_t>& bytes = files.files[authoring::projectFileName];
    std::string toml(bytes.begin(), bytes.end());
    const size_t from = toml.find("\n[music]\n");
    if (from == std::string::npos) return;
    const size_t to = toml.find("\n[", from + 1);
    toml.erase(from, to == std::string::npos ? std::string::npos : to - from);
    files.put(authoring::projectFileName, toml);
    for (const char* name : {"tune.mid", "genmidi.op2", "genmidi.txt"}) files.files.erase(name);
}

authoring::AuthorFile authorFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) throw InputError(path, "no such file");
    return {std::filesystem::path(path).extension().string(), readWholeFile(path)};
}

int runNew(const NewOptions& options) {
    const std::string& folder = options.folder;
    std::error_code error;
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_empty(folder, error))
        throw InputError(folder, "already exists and is not empty; name a new folder");
    authoring::MemoryFiles files = builtin::builtinProject();
    if (!options.picture.empty() || !options.font.empty()) {
        std::optional<authoring::AuthorFile> font;
        if (!options.font.empty()) font = authorFile(options.font);
        // A font alone goes over the example's picture.
        const authoring::AuthorFile picture = options.picture.empty()
                                                  ? authoring::AuthorFile{".png", files.read("picture.png")}
                                                  : authorFile(options.picture);
        try {
            files = authoring::starterProject(picture, font, files);
        } catch (const InputError& fault) {
            // The message names the file inside the project that is not written; name the
            // author's own files instead.
            const std::string given = options.picture.empty() ? options.font
                                      : options.font.empty()  ? options.picture
                                                              : options.picture + " and " + options.font;
            throw InputError("cannot make a project of " + given + ": " + fault.what());
        }
    }
    if (!options.music.empty()) {
        // The tune goes in under its own name, beside show.toml; the project is built once
        // with it so that a tune that cannot be played stops here, before anything is written.
        dropExampleTune(files);
        const std::string name = std::filesystem::path(options.music).filename().string();
        if (files.files.count(name))
            throw InputError(options.music, "has the name of a file the project holds already; rename the tune");
        files.files[name] = authorFile(options.music).bytes;
        const std::vector<uint8_t>& toml = files.files[authoring::projectFileName];
        files.put(authoring::projectFileName, std::string(toml.begin(), toml.end()) +
                                                  authoring::musicTable(name, authoring::MusicFileKind::Tune));
        try {
            authoring::buildProject(files);
        } catch (const InputError& fault) {
            // The fault names the tune as the project, not yet written, holds it: name the
            // author's own file instead.
            std::string message = fault.what();
            const std::string inside = files.displayName(name);
            if (message.starts_with(inside + ":")) message.replace(0, inside.size(), options.music);
            throw InputError(message);
        }
    }
    authoring::writeProjectFiles(folder, files);
    std::printf(
        "retrace: wrote a show project to %s\n"
        "  edit %s/show.toml and %s/script.txt, then\n"
        "  retrace play %s                 (retrace info %s prints the palette plan)\n"
        "  retrace build %s -o SHOW.EXE\n",
        folder.c_str(), folder.c_str(), folder.c_str(), folder.c_str(), folder.c_str(), folder.c_str());
    return exitSuccess;
}

}  // namespace

Command addNewCommand(CLI::App& app) {
    auto options = std::make_shared<NewOptions>();
    CLI::App* command = app.add_subcommand("new", "write a starter show project that builds and plays as it stands");
    command->add_option("folder", options->folder, "the folder to create")->required();
    command->add_option(
        "--picture", options->picture,
        "your own picture: a PNG or a JPEG of any size up to 8192 x 8192, or a 320 x 200 picture in 256 colours "
        "as PCX, 8-bit BMP or IFF PBM/ILBM");
    command->add_option("--font", options->font,
                        "your own font: a TrueType or OpenType file (over the example's picture without --picture)");
    command->add_option("--music", options->music,
                        "a tune to play with the show: a MIDI file or an AdLib tune (RAD, HSC, IMF, DRO, ...)");
    return {command, [options] { return runNew(*options); }};
}
