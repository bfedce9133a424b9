#pragma once
// An observer's place among a PC's observers, held by whoever holds the observer.
#include <utility>

namespace pc {

class PcObserver;
class VirtualPc;

// Takes the observer off its PC's list when it goes, so an observer that dies (a front
// end's pacer on the stack, a test's recorder) is never called again by a PC that lives on.
// Declared after the observer, it goes first. The PC must outlive it, as it does wherever
// the PC is made before what watches it.
class [[nodiscard]] ObserverRegistration {
public:
    ObserverRegistration() = default;
    ObserverRegistration(ObserverRegistration&& other) noexcept
        : pc_(std::exchange(other.pc_, nullptr)), observer_(std::exchange(other.observer_, nullptr)) {}
    ObserverRegistration& operator=(ObserverRegistration&& other) noexcept {
        if (this != &other) {
            release();
            pc_ = std::exchange(other.pc_, nullptr);
            observer_ = std::exchange(other.observer_, nullptr);
        }
        return *this;
    }
    ObserverRegistration(const ObserverRegistration&) = delete;
    ObserverRegistration& operator=(const ObserverRegistration&) = delete;
    ~ObserverRegistration() { release(); }

    // Takes the observer off now; the PC calls it no more.
    void release();

private:
    friend class VirtualPc;
    ObserverRegistration(VirtualPc& pc, PcObserver& observer) : pc_(&pc), observer_(&observer) {}

    VirtualPc* pc_ = nullptr;
    PcObserver* observer_ = nullptr;
};

}  // namespace pc
