#pragma once
// The effects a show can run before it starts, as it opens and as it closes, one row each.
// Everything that names, reads, writes or checks an effect code takes it from these rows:
// the dispatch in the show sequence, a project's names, the command line's, info, check
// and extract. A new effect is a row here and its routine.
#include <stddef.h>
#include <stdint.h>

#include "transitions/palette_fades.h"
#include "transitions/split_slides.h"
#include "transitions/tile_wipes.h"

void PreNone();
void OpenCut();
void CloseNone();

// What the tools know of an effect.
struct EffectLabel {
    // The byte of ShowData that selects the effect.
    uint8_t code;
    // How a project and the command line name it.
    const char* name;
    // The player's routine, by the name info and check print.
    const char* routine;
};

struct Effect {
    EffectLabel label;
    void (*run)();
};

// The routine's name is spelt once, as its symbol, so the printed name cannot drift from it.
#define RETRACE_EFFECT(code, name, routine) (Effect{{code, name, #routine}, routine})

inline constexpr Effect preEffects[] = {
    RETRACE_EFFECT(1, "none", PreNone),
    RETRACE_EFFECT(2, "fade", PreFade),
};

inline constexpr Effect openEffects[] = {
    RETRACE_EFFECT(1, "cut", OpenCut),
    RETRACE_EFFECT(2, "fade", OpenFade),
    RETRACE_EFFECT(3, "tiles", OpenTiles),
    RETRACE_EFFECT(4, "slide", OpenSlide),
};

inline constexpr Effect closeEffects[] = {
    RETRACE_EFFECT(1, "none", CloseNone),
    RETRACE_EFFECT(2, "fade", CloseFade),
    RETRACE_EFFECT(3, "tiles", CloseTiles),
    RETRACE_EFFECT(4, "slide", CloseSlide),
};

#undef RETRACE_EFFECT

// The labels of a table, copied out of it at compile time. A tool that reads labels from
// the table itself would take in every routine's address, and with them the player's
// routines and the machine services they call, which no tool links.
template <size_t n>
struct EffectLabelRows {
    EffectLabel rows[n];
};

template <size_t n>
constexpr EffectLabelRows<n> labelsOf(const Effect (&table)[n]) {
    EffectLabelRows<n> labels{};
    for (size_t i = 0; i < n; ++i) labels.rows[i] = table[i].label;
    return labels;
}

inline constexpr auto preEffectLabels = labelsOf(preEffects);
inline constexpr auto openEffectLabels = labelsOf(openEffects);
inline constexpr auto closeEffectLabels = labelsOf(closeEffects);

// A view of the labels of any one table.
struct EffectLabels {
    const EffectLabel* rows;
    uint8_t count;

    template <size_t n>
    constexpr EffectLabels(const EffectLabelRows<n>& labels) : rows(labels.rows), count(static_cast<uint8_t>(n)) {}

    constexpr const EffectLabel* begin() const { return rows; }
    constexpr const EffectLabel* end() const { return rows + count; }
    // The label of the effect a code selects, or null: such a code runs nothing.
    constexpr const EffectLabel* find(uint8_t code) const {
        for (const EffectLabel& label : *this)
            if (label.code == code) return &label;
        return nullptr;
    }
    // The lowest code above the table's, the first that selects nothing.
    constexpr uint8_t firstCodeAfter() const { return static_cast<uint8_t>(count + 1); }
};

// Codes run 1, 2, 3 ... in row order, so that a code is valid exactly when it lies in
// 1 to the row count, the range the tests of codes outside the tables rely on.
constexpr bool numberedFromOne(EffectLabels labels) {
    for (uint8_t i = 0; i < labels.count; ++i)
        if (labels.rows[i].code != i + 1) return false;
    return true;
}
static_assert(numberedFromOne(preEffectLabels) && numberedFromOne(openEffectLabels) &&
              numberedFromOne(closeEffectLabels));

// The dispatch: compares the code with each row's, in row order, and runs the first that
// matches; a code no row has runs nothing. Unrolled at compile time into one comparison
// and one direct call per row, so the player carries neither the table nor its names.
template <const auto& table, size_t row = 0>
void runEffectOf(uint8_t code) {
    if constexpr (row < sizeof table / sizeof table[0]) {
        constexpr Effect effect = table[row];
        if (code == effect.label.code) {
            effect.run();
        } else {
            runEffectOf<table, row + 1>(code);
        }
    }
}
