/*
 * Finds a saved parameter value by trying each string-typed state property as base64 binary XML
 * and returning the value attribute of the first PARAM child whose id matches; properties that
 * fail to decode are skipped.
 */
#include "SavedParameters.h"

#include <juce_core/juce_core.h>

#include <lv2/atom/atom.h>

#include <algorithm>

namespace vantor::lv2::test
{
namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356;
constexpr size_t binaryXmlHeader = 8; // magic, XML length

std::unique_ptr<juce::XmlElement> decodeBinaryXml (const std::string& base64)
{
    juce::MemoryBlock block;
    // Rejects text that is not base64, blocks shorter than the 8-byte header, and blocks whose
    // first little-endian word is not the magic.
    if (! block.fromBase64Encoding (juce::String::fromUTF8 (base64.c_str())) || block.getSize() < binaryXmlHeader
        || juce::ByteOrder::littleEndianInt (block.getData()) != binaryXmlMagic)
        return nullptr;

    const auto xmlSize = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (block.getData(), 4));
    const auto* xml = static_cast<const char*> (block.getData()) + binaryXmlHeader;
    // The stored length is clamped to the bytes present, so a header claiming more cannot read
    // past the block.
    return juce::parseXML (juce::String::fromUTF8 (xml, (int) std::min (xmlSize, block.getSize() - binaryXmlHeader)));
}
} // namespace

std::optional<float> savedParameterValue (const std::map<std::string, StateProperty>& state, const std::string& id)
{
    for (const auto& [key, property] : state)
    {
        if (property.type != LV2_ATOM__String)
            continue;
        if (const auto xml = decodeBinaryXml (property.value))
            for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == juce::String (id))
                    return (float) param->getDoubleAttribute ("value");
    }
    return std::nullopt;
}
} // namespace vantor::lv2::test
