// A message as a host (or a damaged peer) sends it to a connection point: an id and integer
// attributes, or no attribute list at all.
#pragma once

#include "vst3host/HostObjects.h"

#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <map>
#include <string>

namespace vemla::orvek::hostcalls
{
using namespace vemla::orvek::vst3host;

// Only integers are really stored; the float, string and binary accessors all answer kResultFalse
// and leave their out-parameters as they were, so a peer that asks for them meets a plain refusal.
class HostAttributes : public IAttributeList
{
public:
    tresult PLUGIN_API setInt (AttrID id, int64 value) override
    {
        // The map keeps its own copy of the id, so the caller's string need not outlive the call,
        // and a second value under the same id replaces the first.
        ints[id] = value;
        return kResultOk;
    }
    tresult PLUGIN_API getInt (AttrID id, int64& value) override
    {
        const auto found = ints.find (id);
        // A missing id leaves value untouched; the caller must go by the answer.
        if (found == ints.end())
            return kResultFalse;
        value = found->second;
        return kResultOk;
    }
    tresult PLUGIN_API setFloat (AttrID, double) override { return kResultFalse; }
    tresult PLUGIN_API getFloat (AttrID, double&) override { return kResultFalse; }
    tresult PLUGIN_API setString (AttrID, const TChar*) override { return kResultFalse; }
    tresult PLUGIN_API getString (AttrID, TChar*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API setBinary (AttrID, const void*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API getBinary (AttrID, const void*&, uint32&) override { return kResultFalse; }
    ORVEK_FIXED_LIFETIME_UNKNOWN (IAttributeList)

private:
    std::map<std::string, int64> ints;
};

// The attribute list is a member of the message, so the pointer getAttributes() gives is good only
// while the message lives.
class HostMessage : public IMessage
{
public:
    enum class Attributes
    {
        present,
        null
    };

    HostMessage (std::string idIn, Attributes attributesIn)
        : id (std::move (idIn)), hasAttributes (attributesIn == Attributes::present)
    {
    }

    HostAttributes attributes;

    FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    // A null id is stored as an empty one, because a std::string cannot be assigned from a null
    // pointer.
    void PLUGIN_API setMessageID (FIDString idIn) override { id = idIn != nullptr ? idIn : ""; }
    IAttributeList* PLUGIN_API getAttributes() override { return hasAttributes ? &attributes : nullptr; }
    ORVEK_FIXED_LIFETIME_UNKNOWN (IMessage)

private:
    std::string id;
    bool hasAttributes;
};
} // namespace vemla::orvek::hostcalls
