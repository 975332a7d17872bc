// Reads a parameter back from the plug-in's saved LV2 state, as an outside observer of which
// value the plug-in took.
#pragma once

#include "lv2host/Plugin.h"

#include <map>
#include <optional>
#include <string>

namespace vantor::lv2::test
{
// The plug-in keeps its state as one string property: JUCE's base64 form of its binary XML
// (a magic number, the XML's length, the XML). Returns the PARAM value stored for `id`.
std::optional<float> savedParameterValue (const std::map<std::string, StateProperty>& state, const std::string& id);
} // namespace vantor::lv2::test
