#include "app/show_pass.h"

#include "machine/host/host_machine.h"

namespace {

// The reader keeps the index of the byte it read last in scriptPos; it falls back to the
// start when a Restart is read, and only then.
class PassWatch : public pc::PcObserver {
public:
    PassWatch(host::HostMachine& machine, uint64_t limit) : machine_(machine), limit_(limit) {}

    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage&) override {
        // Retraces are counted from 1, as render and export number them.
        ++retrace_;
        const uint16_t at = machine_.showData().scriptPos;
        if (at != 0xFFFF && last_ != 0xFFFF && at < last_) {
            end = retrace_;
            pc.requestStop();
        } else if (retrace_ >= limit_) {
            pc.requestStop();
        }
        if (at != 0xFFFF) last_ = at;
    }
    bool wantsImage(const pc::VirtualPc&, uint64_t) const override { return false; }

    std::optional<uint64_t> end;

private:
    host::HostMachine& machine_;
    uint64_t limit_;
    uint16_t last_ = 0xFFFF;
    uint64_t retrace_ = 0;
};

}  // namespace

std::optional<uint64_t> firstPassRetraces(const showfile::ShowImage& show, uint64_t limit) {
    pc::VirtualPc pc(host::defaultSettings());
    host::HostMachine machine(pc, show.runnableImage());
    PassWatch watch(machine, limit);
    const pc::ObserverRegistration watching = pc.addObserver(watch);
    machine.run();
    return watch.end;
}
