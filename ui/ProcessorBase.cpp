#include "ui/ProcessorBase.h"

#include <charconv>
#include <cmath>

namespace vantor
{
namespace
{
const char* const ownAttributes[] = { "channel", "mapGroup", "mapColour", "mapName" };

// A choice's raw value is a whole number from 0 up (lround costs a library call per field
// per block).
std::int32_t nearestIndex (const RawValue& value)
{
    const float v = value.load();
    return v >= 0.5f ? (std::int32_t) (v + 0.5f) : 0;
}

// A number of a loaded state; NaN unless the whole text is a number a double holds. JUCE's own
// text-to-number conversions overflow an int on long exponents or digit strings.
double stateNumber (const juce::var& value)
{
    if (! value.isString())
        return value;

    const auto text = value.toString().trim();
    const char* const begin = text.toRawUTF8();
    const char* const end = begin + text.getNumBytesAsUTF8();
    double number = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, number);
    return error == std::errc() && stop == end ? number : NAN;
}

// The XML of a state blob, only when the blob holds all of it: JUCE's reader parses whatever
// part of a truncated blob is there, and its tag comparison ignores case.
std::unique_ptr<juce::XmlElement> completeStateXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;
    constexpr int headerSize = 8;
    if (data == nullptr || sizeInBytes < headerSize)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto textLength = (juce::int64) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic || textLength <= 0 || headerSize + textLength > sizeInBytes)
        return {};

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || xml->getTagName() != "Vantor")
        return {};
    return xml;
}
} // namespace

RawValue::RawValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
    : value (parameters.getRawParameterValue (id))
{
    if (auto* p = parameters.getParameter (id))
        fallback = p->convertFrom0to1 (p->getDefaultValue());
}

float finiteNormalisedValue (const juce::RangedAudioParameter& parameter)
{
    const float v = parameter.getValue();
    return std::isfinite (v) ? v : parameter.getDefaultValue();
}

ProcessorBase::ProcessorBase (const BusesProperties& buses, juce::AudioProcessorValueTreeState::ParameterLayout layout,
                              bool publishesView)
    : juce::AudioProcessor (buses),
      parameters (*this, &undoManager, "Vantor", std::move (layout)),
      peers (std::make_unique<Peers> (instanceId.toStdString(), publishesView)),
      publishes (publishesView)
{
    for (auto& settings : bandSettings)
        settings = { 1000.0f, 0.0f, 0.8f, 0.0f, 0, 0, 0 };
    fetchBandValues();
}

ProcessorBase::~ProcessorBase()
{
    stopMessageThreadCallbacks();
}

void ProcessorBase::stopMessageThreadCallbacks()
{
    auto stop = [this] {
        stopTimer();
        cancelPendingUpdate();
    };
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        stop();
        return;
    }
    const juce::MessageManagerLock lock;
    stop();
}

void ProcessorBase::setPeerRoot (const std::string& root)
{
    peers = std::make_unique<Peers> (instanceId.toStdString(), publishes, root);
}

void ProcessorBase::nonParameterStateChanged()
{
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void ProcessorBase::fetchBandValues()
{
    for (int band = 0; band < numBands; ++band)
        for (int field = 0; field < numBandFields; ++field)
            bandValues[(size_t) band][(size_t) field] = RawValue (parameters, bandId (band, field));
}

BandSettings ProcessorBase::currentBandSettings (size_t band) const noexcept
{
    const auto& v = bandValues[band];
    return { v[fieldFrequency].load(),
             v[fieldGain].load(),
             v[fieldQ].load(),
             v[fieldPan] ? v[fieldPan].load() : 0.0f,
             nearestIndex (v[fieldRoute]),
             nearestIndex (v[fieldShape]),
             nearestIndex (v[fieldSlope]) };
}

void ProcessorBase::prepareAudio (double rate)
{
    analyzer.prepare (rate);
    sampleRate = (float) rate;

    for (size_t b = 0; b < bands.size(); ++b)
    {
        bandSettings[b] = currentBandSettings (b);
        bands[b].prepare (rate, bandSettings[b]);
    }
}

void ProcessorBase::retargetChangedBands()
{
    for (size_t b = 0; b < bands.size(); ++b)
    {
        const auto next = currentBandSettings (b);
        if (next != bandSettings[b])
        {
            bandSettings[b] = next;
            bands[b].setTarget (next);
        }
    }
}

void ProcessorBase::finishBands()
{
    for (auto& band : bands)
        band.finishBlock();
}

void ProcessorBase::copyAnalysis()
{
    analyzer.readGrid (analysisCopy, analysisStamp);
}

juce::ValueTree ProcessorBase::currentValues() const
{
    juce::ValueTree state ("Vantor");
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            state.appendChild ({ "PARAM", { { "id", ranged->getParameterID() },
                                            { "value", ranged->convertFrom0to1 (finiteNormalisedValue (*ranged)) } } },
                               nullptr);
    return state;
}

void ProcessorBase::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = currentValues();
    addStateAttributes (state);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ProcessorBase::addStateAttributes (juce::ValueTree& state) const
{
    state.setProperty ("channel", channel.load(), nullptr);
    state.setProperty ("mapGroup", mapGroup.load(), nullptr);
}

void ProcessorBase::readStateAttributes (const juce::ValueTree& state)
{
    channel = readStateInteger (state, "channel", maxChannel, 1);
    mapGroup = readStateInteger (state, "mapGroup", maxGroup, 1);
}

int ProcessorBase::readStateInteger (const juce::ValueTree& state, const juce::Identifier& name, int maximum, int fallback)
{
    const double number = state.hasProperty (name) ? stateNumber (state.getProperty (name)) : NAN;
    return std::isfinite (number) ? (int) juce::jlimit (0.0, (double) maximum, number) : fallback;
}

void ProcessorBase::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = completeStateXml (data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid())
        return;

    readStateAttributes (state);
    for (auto key : ownAttributes)
        state.removeProperty (key, nullptr);

    addMissingParameters (state);
    sanitiseValues (state);

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        parameters.replaceState (state);
        return;
    }

    for (const auto& child : state)
        if (auto* p = parameters.getParameter (child.getProperty ("id").toString()))
            p->setValueNotifyingHost (p->convertTo0to1 ((float) child.getProperty ("value")));

    triggerAsyncUpdate();
}

// The tree catches up with a state loaded on another thread. It takes the parameters' values
// as they are now, so a host edit made since the load is kept, and starts a new undo history.
void ProcessorBase::handleAsyncUpdate()
{
    parameters.replaceState (currentValues());
}

// States of earlier versions lack the shape and slope of the bell bands and all of the extra
// bands: they load at their defaults instead of keeping what the instance had.
void ProcessorBase::addMissingParameters (juce::ValueTree& state) const
{
    for (int band = 0; band < numBands; ++band)
        for (int field = isBellBand (band) ? (int) fieldShape : 0; field < numBandFields; ++field)
            addParameterIfMissing (state, bandId (band, field));
}

void ProcessorBase::addParameterIfMissing (juce::ValueTree& state, const juce::String& id) const
{
    if (state.getChildWithProperty ("id", id).isValid())
        return;

    if (auto* p = parameters.getParameter (id))
        state.appendChild ({ "PARAM", { { "id", id }, { "value", p->convertFrom0to1 (p->getDefaultValue()) } } }, nullptr);
}

// A saved project may hold "nan", "inf" or values outside a parameter's range: a non-finite
// value takes the parameter's default, a finite one is clamped to the range.
void ProcessorBase::sanitiseValues (juce::ValueTree& state) const
{
    for (auto child : state)
    {
        auto* p = parameters.getParameter (child.getProperty ("id").toString());
        if (p == nullptr)
            continue;

        const double value = stateNumber (child.getProperty ("value"));
        const auto& range = p->getNormalisableRange();
        child.setProperty ("value",
                           std::isfinite (value) ? (float) juce::jlimit ((double) range.start, (double) range.end, value)
                                                 : p->convertFrom0to1 (p->getDefaultValue()),
                           nullptr);
    }
}
} // namespace vantor
