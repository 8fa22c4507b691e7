/*
 * Drives the plug-in through the life a host gives it. A Session loads the module and owns the
 * instances; each Instance creates and initialises a component and its controller, connects them
 * if asked, then goes through arrangement, setup and activation, and undoes this in reverse on
 * destruction. The flags for connected, prepared and terminated record how far an instance has
 * come, so that rows may stop or terminate early without the destructor repeating a step. A valid
 * step that is refused usually ends in a SetupError, which keeps it apart from the answer a row
 * tests.
 */
#include "Plugin.h"

#include "Block.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vemla::orvek::hostcalls
{
namespace
{
// The caller owns the one reference that createInstance gives and has to release it. An answer of
// kResultOk with a null object counts as a failure too.
template <typename Interface> Interface* create (IPluginFactory& factory, const TUID cid)
{
    void* object = nullptr;
    if (factory.createInstance (cid, Interface::iid, &object) != kResultOk || object == nullptr)
        throw SetupError ("the factory does not create the plug-in's classes");
    return static_cast<Interface*> (object);
}
} // namespace

// The order matters: the component is initialised before it is asked for its controller's class
// id, and both objects are initialised before their other interfaces are queried.
Instance::Instance (IPluginFactory& factory, IHostApplication& host, Connection connection)
{
    TUID componentId{}, controllerId{};
    if (! findClass (factory, kVstAudioEffectClass, componentId))
        throw SetupError ("no audio component class in the factory");
    component = create<IComponent> (factory, componentId);
    if (component->initialize (&host) != kResultOk)
        throw SetupError ("the component refuses to initialise");
    if (component->getControllerClassId (controllerId) != kResultOk)
        throw SetupError ("the component names no controller");
    controller = create<IEditController> (factory, controllerId);
    if (controller->initialize (&host) != kResultOk)
        throw SetupError ("the controller refuses to initialise");
    // These pointers come with references that keep() records; component and controller hold the
    // references from create() and are released separately.
    processor = componentAs<IAudioProcessor>();
    componentPoint = componentAs<IConnectionPoint>();
    controllerPoint = controllerAs<IConnectionPoint>();
    if (processor == nullptr || componentPoint == nullptr || controllerPoint == nullptr)
        throw SetupError ("the plug-in lacks the audio processor or a connection point");
    if (connection == Connection::connected)
        connect();
}

// As a host closes a plug-in: stop, disconnect, terminate, release.
Instance::~Instance()
{
    // Stops before disconnecting, although terminateComponent() would stop as well, so the two
    // halves are not parted while processing. After a termination by the row itself, the component
    // gets no further processing calls.
    if (! componentTerminated)
        stop();
    if (connected)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    terminateController();
    terminateComponent();
    // The queried interfaces go first and the references from create() last, so both objects exist
    // until the end.
    for (auto* object : queried)
        object->release();
    controller->release();
    component->release();
}

void Instance::connect()
{
    if (componentPoint->connect (controllerPoint) != kResultOk ||
        controllerPoint->connect (componentPoint) != kResultOk)
        throw SetupError ("the component and the controller refuse to connect");
    // Set only once both directions are accepted; the destructor disconnects only then.
    connected = true;
}

void Instance::prepare (int32 maxBlockSize, Input input)
{
    arrange (input);
    setUp (maxBlockSize);
    start();
}

void Instance::arrange (Input input)
{
    SpeakerArrangement inputs[] = { input == Input::mono ? SpeakerArr::kMono : SpeakerArr::kStereo },
                       outputs[] = { SpeakerArr::kStereo };
    // The arrangement is set while the instance is not yet active, before setupProcessing and
    // setActive, the order VST3 asks for.
    if (processor->setBusArrangements (inputs, 1, outputs, 1) != kResultTrue)
        throw SetupError ("the plug-in refuses the input's arrangement with stereo out");
    // Recorded only after the plug-in has accepted it. An inactive input still counts two
    // channels, since its arrangement stays stereo.
    inputChannelCount = input == Input::mono ? 1 : 2;
    if (component->activateBus (kAudio, kInput, 0, input != Input::inactive) != kResultOk ||
        component->activateBus (kAudio, kOutput, 0, true) != kResultOk ||
        component->activateBus (kEvent, kInput, 0, true) != kResultOk)
        throw SetupError ("the plug-in refuses to activate its buses");
}

void Instance::setUp (int32 maxBlockSize)
{
    ProcessSetup setup{ kRealtime, kSample32, maxBlockSize, sampleRate };
    if (processor->setupProcessing (setup) != kResultOk)
        throw SetupError ("the plug-in refuses a valid process setup");
}

void Instance::start()
{
    if (component->setActive (true) != kResultOk)
        throw SetupError ("the plug-in refuses to activate");
    // The answer is not looked at: a plug-in may leave setProcessing unimplemented, and that is no
    // setup failure.
    processor->setProcessing (true);
    prepared = true;
}

void Instance::stop()
{
    // Makes a second stop, or one before any start(), do nothing.
    if (! prepared)
        return;
    processor->setProcessing (false);
    component->setActive (false);
    prepared = false;
}

void Instance::terminateComponent()
{
    if (componentTerminated)
        return;
    // A component must be inactive before it is terminated. The flag then keeps the destructor
    // from terminating it a second time.
    stop();
    component->terminate();
    componentTerminated = true;
}

void Instance::terminateController()
{
    if (! controllerTerminated)
        controller->terminate();
    controllerTerminated = true;
}

std::vector<char> Instance::state()
{
    // An empty stream counts as a failure even when the answer is kResultOk, so callers get at
    // least one byte.
    MemoryStream stream;
    if (component->getState (&stream) != kResultOk || stream.data().empty())
        throw SetupError ("the component does not save its state");
    return stream.data();
}

void Instance::load (const std::vector<char>& state)
{
    MemoryStream stream (state);
    if (component->setState (&stream) != kResultOk)
        throw SetupError ("the plug-in refuses a state");
}

// Prepares the instance with the defaults if the row has not started it, and leaves it running
// afterwards.
void Instance::changeRack()
{
    if (! prepared)
        prepare();
    Block block (setupBlockSize);
    block.changes.add (rackControl (1), 0, 0.83);
    if (processor->process (block.data()) != kResultOk)
        throw SetupError ("the plug-in does not play a valid block");
}

ParamID Instance::parameterId (int32 index)
{
    ParameterInfo info{};
    if (controller->getParameterInfo (index, info) != kResultOk)
        throw SetupError ("no parameter " + std::to_string (index));
    return info.id;
}

ParamID Instance::bypass()
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        ParameterInfo info{};
        // The flags are a bit mask, so the bypass is found even when it has other flags as well.
        if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & ParameterInfo::kIsBypass) != 0)
            return info.id;
    }
    throw SetupError ("no parameter flagged as the bypass");
}

ParamID Instance::rackControl (int number)
{
    // Titles carry at least two digits: 1 gives "Rack Control 01" and 12 gives "Rack Control 12".
    // The search is by title, so it does not depend on the order of the parameters.
    const auto title = std::string ("Rack Control ") + (number < 10 ? "0" : "") + std::to_string (number);
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        ParameterInfo info{};
        if (controller->getParameterInfo (i, info) == kResultOk && toAscii (info.title) == title)
            return info.id;
    }
    throw SetupError ("no parameter titled " + title);
}

ParamID Instance::midiController (int16 channel, CtrlNumber controller)
{
    auto* mapping = controllerAs<IMidiMapping>();
    if (mapping == nullptr)
        throw SetupError ("the controller has no IMidiMapping");
    ParamID id = 0;
    // Always asks for event bus 0; unlike the rows that test the mapping, it treats an unmapped
    // controller as a failed setup.
    if (mapping->getMidiControllerAssignment (0, channel, controller, id) != kResultTrue)
        throw SetupError ("controller " + std::to_string (controller) + " of channel " + std::to_string (channel) +
                          " maps to no parameter");
    return id;
}

namespace
{
std::filesystem::path writtenFile (const std::string& name, const std::string& extension)
{
    // The dash and the extension anchor the match, so the file's leading number need not be known.
    // A shorter tail of a name matches as well, and directory order is unspecified, so pass the
    // whole name.
    for (const auto& entry : std::filesystem::directory_iterator (ORVEK_HOST_CALL_RACKS))
        if (entry.path().filename().string().ends_with ("-" + name + extension))
            return entry.path();
    throw SetupError ("no " + name + extension + " in " ORVEK_HOST_CALL_RACKS);
}
} // namespace

std::vector<char> writtenRack (const std::string& name)
{
    std::ifstream in (writtenFile (name, ".state"), std::ios::binary);
    // Stream buffer iterators copy every byte, where formatted reading would skip whitespace and
    // damage the state.
    return { std::istreambuf_iterator<char> (in), {} };
}

std::vector<std::string> writtenSampleHashes (const std::string& name)
{
    std::ifstream in (writtenFile (name, ".sha256"));
    std::vector<std::string> hashes;
    for (std::string line; std::getline (in, line);)
        if (! line.empty())
            hashes.push_back (line);
    return hashes;
}

Session::Session() : module (loadModule (ORVEK_VST3_BUNDLE))
{
    if (! module.error.empty())
        throw SetupError (module.error);
}

// The instances' code lives in the module, so they must be closed before it is left. Left to
// member destruction, they would go only after this body, too late.
Session::~Session()
{
    instances.clear();
    exitModule (module);
}

Instance& Session::instance()
{
    // Gives the first instance made, whoever made it: after newInstance (unconnected) on an empty
    // session, this is the unconnected one.
    return instances.empty() ? newInstance() : *instances.front();
}

Instance& Session::newInstance (Instance::Connection connection)
{
    // Held by unique_ptr, so references handed out earlier stay good when the vector grows.
    instances.push_back (std::make_unique<Instance> (factory(), hostApplication, connection));
    return *instances.back();
}
} // namespace vemla::orvek::hostcalls
