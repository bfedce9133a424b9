// An observer's registration: the PC calls the observer while it lasts, and never after.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

#include "pc/virtual_pc.h"

namespace {

// A plain count is enough to tell the outcomes apart after one retrace: 0 when no registration is
// left, 1 when one is, and more if a stale one still called.
struct CountRetraces : pc::PcObserver {
    unsigned calls = 0;
    void retraceStarted(pc::VirtualPc&, const pc::ScanOutImage&) override { ++calls; }
};

// Each case registers one observer, runs a retrace, does something with the registration
// and keeps what it returns while another retrace runs: `callsAfter` is how often that one
// called the observer.
TEST(PcObserver, IsCalledWhileARegistrationLastsAndNeverAfter) {
    using Registration = pc::ObserverRegistration;
    struct Case {
        const char* name;
        // Takes the registration by value, so whatever the case does not hand back is destroyed
        // before the second retrace. An empty optional means nothing was kept.
        std::function<std::optional<Registration>(pc::VirtualPc&, CountRetraces&, Registration)> change;
        unsigned callsAfter;
    };
    const Case cases[] = {
        {"kept", [](pc::VirtualPc&, CountRetraces&, Registration first) { return std::optional(std::move(first)); }, 1},
        {"gone out of scope",
         [](pc::VirtualPc&, CountRetraces&, Registration) { return std::optional<Registration>(); }, 0},
        {"released, then kept",
         [](pc::VirtualPc&, CountRetraces&, Registration first) {
             // The released object is returned alive, so the 0 calls must come from release() and
             // not from the destructor.
             first.release();
             return std::optional(std::move(first));
         },
         0},
        {"moved on, the moved-from one gone",
         [](pc::VirtualPc&, CountRetraces&, Registration first) {
             // Both locals are destroyed on return; the emptied ones must not end the registration
             // that now belongs to the returned object.
             Registration moved = std::move(first);
             return std::optional(std::move(moved));
         },
         1},
        {"moved into one that goes, the moved-from one kept",
         [](pc::VirtualPc&, CountRetraces&, Registration first) {
             { const Registration moved = std::move(first); }
             // Returns the moved-from object on purpose: it outlives the real owner and must not
             // keep the observer registered.
             return std::optional(std::move(first));
         },
         0},
        {"a new registration of it assigned over the first",
         [](pc::VirtualPc& pc, CountRetraces& observer, Registration first) {
             // The right side registers before the assignment drops the old registration, so for a
             // moment the observer is registered twice; exactly one must remain.
             first = pc.addObserver(observer);
             return std::optional(std::move(first));
         },
         1},
        {"registered twice, the second gone",
         [](pc::VirtualPc& pc, CountRetraces& observer, Registration first) {
             { const Registration second = pc.addObserver(observer); }
             // The end of the second registration must leave the first in force, though both name
             // the same observer.
             return std::optional(std::move(first));
         },
         1},
    };
    for (const Case& c : cases) {
        pc::VirtualPc pc;
        CountRetraces observer;
        Registration first = pc.addObserver(observer);
        pc.runRetraces(1);
        // Without this check the cases that expect 0 would pass even if the observer had never
        // been called.
        ASSERT_EQ(observer.calls, 1u) << c.name;
        // Declared after the PC and the observer, so it is destroyed before either of them.
        const std::optional<Registration> kept = c.change(pc, observer, std::move(first));
        observer.calls = 0;
        pc.runRetraces(1);
        EXPECT_EQ(observer.calls, c.callsAfter) << c.name;
    }
}

}  // namespace
