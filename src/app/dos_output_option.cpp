#include "app/dos_output_option.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/choice_option.h"

void addDosOutputOption(CLI::App* command, render::DosOutputForm& form) {
    const std::vector<std::pair<std::string, render::DosOutputForm>> forms{{"text", render::DosOutputForm::Text},
                                                                           {"raw", render::DosOutputForm::Raw}};
    command
        ->add_option("--dos-output", form,
                     "text: what the show wrote through DOS as the screen showed it, in UTF-8 (default); raw: "
                     "its bytes as they are, into a file or pipe")
        ->transform(choiceOf(forms))
        ->option_text("text|raw");
}

bool dosOutputFormFitsStandardOutput(render::DosOutputForm form) {
    if (form != render::DosOutputForm::Raw || !::isatty(STDOUT_FILENO)) return true;
    std::fprintf(stderr,
                 "retrace: --dos-output raw writes the show's bytes as they are, for a file or a pipe; "
                 "standard output is a terminal\n");
    return false;
}
