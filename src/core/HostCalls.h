#pragma once
// What the plug-in's VST3 wrapper tells the processor of the host's calls into the component and
// the controller (state, setups, parameters, connection). The plug-in never calls the host from
// inside one of them, on the thread that makes it: a host's framework drops or masks what comes
// from inside its own calls (a gesture end inside a state call, a dirty notice inside a processing
// setup), and a host may answer a callback by handing a setup to another thread and waiting for it,
// which would wait for the call it is still in. So what the processor would tell the host from
// there waits until the call has returned.

namespace vemla::orvek
{

class HostCalls
{
public:
    // A call of the host's begins, on the thread that makes it; calls nest on one thread.
    virtual void hostCallBegins() noexcept = 0;
    // The call begun last on this thread ends.
    virtual void hostCallEnds() noexcept = 0;
    // Whether the calling thread is inside one of them.
    virtual bool callingThreadInsideHostCall() const noexcept = 0;

protected:
    ~HostCalls() = default;
};

} // namespace vemla::orvek
