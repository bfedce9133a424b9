#pragma once
// The rules every show's data obeys. The player checks none of them, so the authoring
// tool checks all of them: each finding names the field (and the entry) and says why.
#include <string>
#include <vector>

#include "authoring/script_check.h"
#include "showfile/show_file.h"

namespace authoring {

struct Finding {
    std::string where;  // a field, with its ShowData offset, and the entry where it matters
    std::string why;
};

std::vector<Finding> checkShow(const showfile::ShowImage& show);

// The setting the script is followed with, from the show's own fields.
ScriptSetting scriptSetting(const ShowData& data);

}  // namespace authoring
