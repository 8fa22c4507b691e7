// The built bundle loaded in a child process as a host loads it, through the VST3 interfaces
// only: the module and its factory, and instances of the plug-in (component and controller,
// connected as a host connects them) that the rows call into.
#pragma once

#include "vst3host/HostObjects.h"

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vemla::orvek::hostcalls
{
using namespace vemla::orvek::vst3host;

constexpr double sampleRate = 48000.0;
constexpr int32 setupBlockSize = 512;

// Thrown when a valid step that a row needs before its call fails: the row fails as not set up.
struct SetupError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

class Instance
{
public:
    enum class Connection
    {
        connected,
        unconnected
    };

    Instance (IPluginFactory& factory, IHostApplication& host, Connection connection);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IConnectionPoint* componentPoint = nullptr;
    IConnectionPoint* controllerPoint = nullptr;

    // Connects the component and the controller both ways, as hosts do.
    void connect();
    enum class Input
    {
        active,
        inactive,
        mono // one channel, active
    };

    // Stereo in (or mono, as asked) and out, every bus active (the audio input as asked), set up
    // for blocks of up to maxBlockSize, active and processing.
    void prepare (int32 maxBlockSize = setupBlockSize, Input input = Input::active);
    // The steps of prepare() one by one: the arrangement with every bus active but an inactive
    // input; a valid setup; active and processing.
    void arrange (Input input = Input::active);
    void setUp (int32 maxBlockSize = setupBlockSize);
    void start();
    // Processing off, then inactive.
    void stop();
    // Stops processing and deactivates, then terminates the component or the controller.
    void terminateComponent();
    void terminateController();

    // The channels of the audio input's arrangement.
    int32 inputChannels() const { return inputChannelCount; }

    // The component's state, written in one piece.
    std::vector<char> state();
    // Sets the component's state.
    void load (const std::vector<char>& state);
    // Moves Rack Control 01 away from its default through a block's parameter change, so that
    // the state differs from a new instance's.
    void changeRack();

    ParamID parameterId (int32 index);
    // The parameter the controller flags as the bypass.
    ParamID bypass();
    // The host parameter titled "Rack Control NN".
    ParamID rackControl (int number);
    // The parameter the controller's MIDI mapping gives for a controller (kPitchBend and
    // kAfterTouch among them) on a channel of the event bus.
    ParamID midiController (int16 channel, CtrlNumber controller);

    template <typename Interface> Interface* componentAs() { return keep (queryFrom<Interface> (component)); }
    template <typename Interface> Interface* controllerAs() { return keep (queryFrom<Interface> (controller)); }

private:
    template <typename Interface> Interface* keep (Interface* object)
    {
        if (object != nullptr)
            queried.push_back (object);
        return object;
    }

    std::vector<FUnknown*> queried;
    int32 inputChannelCount = 2;
    bool connected = false, prepared = false, componentTerminated = false, controllerTerminated = false;
};

// A rack the rack writer wrote at build time, named as its file is without its number and
// extension ("rack-with-a-host-clocked-sequencer"): a state for Instance::load.
std::vector<char> writtenRack (const std::string& name);
// The hashes of the files such a rack names without them, which its saved state shows once the
// plug-in has decoded the files.
std::vector<std::string> writtenSampleHashes (const std::string& name);

// Everything a row may use, made on first use and released in the order a host releases it.
class Session
{
public:
    Session();
    ~Session();

    IPluginFactory& factory() { return *module.factory; }
    HostApplication& host() { return hostApplication; }

    // The instance most rows use, connected.
    Instance& instance();
    Instance& newInstance (Instance::Connection connection = Instance::Connection::connected);

private:
    Module module;
    HostApplication hostApplication{ "orvek-host-calls" };
    std::vector<std::unique_ptr<Instance>> instances;
};
} // namespace vemla::orvek::hostcalls
