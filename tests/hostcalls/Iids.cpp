// The interface ids the host-call tests use (the base interfaces' ids come with the SDK's coreiids.cpp).
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace Steinberg
{
// Each line defines the static iid that the SDK header only declares for the interface. Code that
// names Interface::iid, as create() and the interface queries do, links only if there is exactly
// one such definition in the program.
DEF_CLASS_IID (IPlugFrame)
DEF_CLASS_IID (IPlugView)
} // namespace Steinberg

namespace Steinberg::Linux
{
// The macro defines a member of the interface class, so each block has to stand in the namespace
// that declares its interfaces.
DEF_CLASS_IID (IEventHandler)
DEF_CLASS_IID (IRunLoop)
DEF_CLASS_IID (ITimerHandler)
} // namespace Steinberg::Linux

namespace Steinberg::Vst
{
// A test that starts to use another VST interface needs its line here.
DEF_CLASS_IID (IAttributeList)
DEF_CLASS_IID (IAudioProcessor)
DEF_CLASS_IID (IComponent)
DEF_CLASS_IID (IComponentHandler)
DEF_CLASS_IID (IComponentHandler2)
DEF_CLASS_IID (IConnectionPoint)
DEF_CLASS_IID (IEditController)
DEF_CLASS_IID (IEditController2)
DEF_CLASS_IID (IEventList)
DEF_CLASS_IID (IHostApplication)
DEF_CLASS_IID (IMessage)
DEF_CLASS_IID (IMidiMapping)
DEF_CLASS_IID (IParamValueQueue)
DEF_CLASS_IID (IParameterChanges)
DEF_CLASS_IID (IUnitInfo)
} // namespace Steinberg::Vst
