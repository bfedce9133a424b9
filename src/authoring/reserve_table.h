#pragma once
// `reserve = [...]` in show.toml: palette entries the author keeps for their own use, which
// a full-colour picture leaves alone.
#include "authoring/palette_plan.h"
#include "authoring/toml_section.h"

namespace authoring {

// Each item is an entry (7) or a range [first, end] with the end left out; `reserve` may be
// absent. Each becomes a claim named by its place in show.toml.
void claimReserved(const toml::node* reserve, const TomlContext& context, PalettePlan& plan);

}  // namespace authoring
