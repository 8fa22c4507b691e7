#pragma once
// What the plug-in's VST3 wrapper tells the processor of the host's setups (initialisation,
// activation, processing setup, bus changes, termination): the host holds the setup turn from a
// setup's first step to its last, and a host may answer a callback by making a setup on another
// thread and waiting for it. So nothing may call the host while a setup is under way; the
// processor holds what it would tell the host until the setups have ended.

namespace vemla::orvek
{

class HostSetupCalls
{
public:
    // A setup begins, on the thread that makes it; setups nest on one thread.
    virtual void hostSetupBegins() noexcept = 0;
    // The setup begun last ends, on the same thread.
    virtual void hostSetupEnds() noexcept = 0;

protected:
    ~HostSetupCalls() = default;
};

} // namespace vemla::orvek
