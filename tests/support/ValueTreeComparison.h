#pragma once
// Two value trees compared node by node: types, property names in order, property kinds and
// values, children in order. Doubles may differ within a relative tolerance (a host value turned
// into a parameter and back is not always the same float); those are listed apart, so a test
// can say where bytes differ. Needs only JUCE, so the integration tests can use it too.

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>

namespace vemla::orvek::testing
{

struct TreeComparison
{
    juce::StringArray differences; // "path: what", empty when the trees match
    juce::StringArray nearlyEqual; // doubles that differ within the tolerance

    bool matches() const { return differences.isEmpty(); }
};

// The kind of a property's value as the patch tree names it: int, int64, double, bool, text or
// block.
inline juce::String propertyKindOf (const juce::var& v)
{
    if (v.isBool())
        return "bool";
    if (v.isInt())
        return "int";
    if (v.isInt64())
        return "int64";
    if (v.isDouble())
        return "double";
    if (v.isString())
        return "text";
    if (v.isBinaryData())
        return "block";
    return "other";
}

namespace detail
{
inline void compareNodes (const juce::ValueTree& a, const juce::ValueTree& b, double tolerance,
                          const juce::String& path, TreeComparison& result)
{
    if (a.getType() != b.getType())
    {
        result.differences.add (path + ": type " + a.getType().toString() + " vs " + b.getType().toString());
        return;
    }

    if (a.getNumProperties() != b.getNumProperties())
        result.differences.add (path + ": " + juce::String (a.getNumProperties()) + " vs " +
                                juce::String (b.getNumProperties()) + " properties");
    for (int i = 0; i < std::min (a.getNumProperties(), b.getNumProperties()); ++i)
    {
        const auto name = a.getPropertyName (i);
        const auto where = path + "." + name.toString();
        if (name != b.getPropertyName (i))
        {
            result.differences.add (where + ": named " + b.getPropertyName (i).toString() + " in the other");
            continue;
        }
        const auto& x = a.getProperty (name);
        const auto& y = b.getProperty (name);
        if (propertyKindOf (x) != propertyKindOf (y))
        {
            result.differences.add (where + ": " + propertyKindOf (x) + " vs " + propertyKindOf (y));
        }
        else if (x.isDouble())
        {
            const double p = x, q = y;
            if (p == q)
                continue;
            if (std::abs (p - q) <= tolerance * std::max (std::abs (p), std::abs (q)))
                result.nearlyEqual.add (where);
            else
                result.differences.add (where + ": " + juce::String (p, 17) + " vs " + juce::String (q, 17));
        }
        else if (x.isBinaryData())
        {
            if (*x.getBinaryData() != *y.getBinaryData())
                result.differences.add (where + ": blocks differ");
        }
        else if (x != y)
        {
            result.differences.add (where + ": " + x.toString() + " vs " + y.toString());
        }
    }

    if (a.getNumChildren() != b.getNumChildren())
        result.differences.add (path + ": " + juce::String (a.getNumChildren()) + " vs " +
                                juce::String (b.getNumChildren()) + " children");
    for (int i = 0; i < std::min (a.getNumChildren(), b.getNumChildren()); ++i)
        compareNodes (a.getChild (i), b.getChild (i), tolerance,
                      path + "/" + a.getChild (i).getType().toString() + "[" + juce::String (i) + "]", result);
}
} // namespace detail

inline TreeComparison compareTrees (const juce::ValueTree& a, const juce::ValueTree& b, double relativeTolerance)
{
    TreeComparison result;
    if (! a.isValid() || ! b.isValid())
    {
        if (a.isValid() != b.isValid())
            result.differences.add ("one tree is not valid");
        return result;
    }
    detail::compareNodes (a, b, relativeTolerance, a.getType().toString(), result);
    return result;
}

} // namespace vemla::orvek::testing
