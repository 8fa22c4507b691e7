// The connection between the component and the controller: null peers and messages, messages
// without attributes, and messages that name the controller with a value that is not one, sent
// before and after the real connection, which must work afterwards.

#include "Block.h"
#include "HostCall.h"
#include "HostMessage.h"
#include "Plugin.h"

namespace vemla::orvek::hostcalls
{
namespace
{
// The name under which the controller introduces itself to the component.
constexpr const char* controllerMessage = "JuceVST3EditController";

// The connection works: the controller shows the processor's parameters and the component plays.
void checkConnection (Instance& instance, Report& report)
{
    report.expect (instance.controller->getParameterCount() >= 64, "the controller has no parameters after connecting");
    instance.prepare();
    Block block (setupBlockSize);
    block.events.note (true, 60, 0);
    report.expect (instance.processor->process (block.data()) == kResultOk, "the connected plug-in does not play");
    block.checkGuards (report);
    block.checkFinite (report);
}

enum class When
{
    beforeConnect,
    afterConnect
};

// A message naming the controller with `value`, sent to the component.
tresult forgedController (Session& session, Report& report, int64 value, When when)
{
    auto& instance = session.newInstance (Instance::Connection::unconnected);
    if (when == When::afterConnect)
        instance.connect();
    HostMessage message (controllerMessage, HostMessage::Attributes::present);
    message.attributes.setInt (controllerMessage, value);
    const auto answer = instance.componentPoint->notify (&message);
    if (when == When::beforeConnect)
        instance.connect();
    checkConnection (instance, report);
    return answer;
}

// Any host object: its address is a pointer the component must not take for its controller.
HostAttributes someHostObject;

std::vector<HostCall> connectionCalls()
{
    return {
        { "connect_both_ways", kResultOk,
          [] (Session& s, Report& r)
          {
              auto& instance = s.newInstance (Instance::Connection::unconnected);
              const auto answer = instance.componentPoint->connect (instance.controllerPoint);
              if (instance.controllerPoint->connect (instance.componentPoint) != kResultOk)
                  r.expect (false, "the controller refuses the component");
              checkConnection (instance, r);
              return answer;
          } },
        { "component_connect_null", kInvalidArgument,
          [] (Session& s, Report&)
          { return s.newInstance (Instance::Connection::unconnected).componentPoint->connect (nullptr); } },
        { "controller_connect_null", kInvalidArgument,
          [] (Session& s, Report&)
          { return s.newInstance (Instance::Connection::unconnected).controllerPoint->connect (nullptr); } },
        { "component_notify_null", kInvalidArgument,
          [] (Session& s, Report&) { return s.instance().componentPoint->notify (nullptr); } },
        { "controller_notify_null", kInvalidArgument,
          [] (Session& s, Report&) { return s.instance().controllerPoint->notify (nullptr); } },
        { "component_notify_null_attributes", kResultFalse,
          [] (Session& s, Report&)
          {
              HostMessage message (controllerMessage, HostMessage::Attributes::null);
              return s.newInstance (Instance::Connection::unconnected).componentPoint->notify (&message);
          } },
        { "controller_notify_null_attributes", kResultFalse,
          [] (Session& s, Report&)
          {
              HostMessage message (controllerMessage, HostMessage::Attributes::null);
              return s.instance().controllerPoint->notify (&message);
          } },
        { "component_notify_forged_controller_0x1234_before_connect", kResultFalse,
          [] (Session& s, Report& r) { return forgedController (s, r, 0x1234, When::beforeConnect); } },
        { "component_notify_forged_controller_0x1234_after_connect", kResultFalse,
          [] (Session& s, Report& r) { return forgedController (s, r, 0x1234, When::afterConnect); } },
        { "component_notify_forged_controller_host_object_before_connect", kResultFalse,
          [] (Session& s, Report& r)
          { return forgedController (s, r, (int64) (intptr_t) &someHostObject, When::beforeConnect); } },
        { "component_notify_forged_controller_host_object_after_connect", kResultFalse,
          [] (Session& s, Report& r)
          { return forgedController (s, r, (int64) (intptr_t) &someHostObject, When::afterConnect); } },
    };
}
} // namespace

ORVEK_HOST_CALLS (Connection, connectionCalls);
} // namespace vemla::orvek::hostcalls
