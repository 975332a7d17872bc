/*
 * Implements the test helpers: processors made through the plug-in entry with their group
 * directories under one temporary root per process, message-loop pumping for timer-driven
 * behaviour, parameter access by ID in plain units, deterministic signals processed in place in
 * blocks, and state saved or loaded as blobs or XML. Every by-ID parameter helper goes through
 * findParameter, so lookups match only ranged parameters. The state helpers wrap
 * getStateInformation and setStateInformation; stateXml and loadXml convert through JUCE's
 * XML-in-binary format so XML can be inspected or loaded as if it were a saved blob.
 */
#include "ProcessorHarness.h"
#include "ui/ProcessorBase.h"

#include <cmath>

namespace juce
{
// JUCE's Linux message loop step; there is no public way to run the loop for a while.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testing_support
{
const juce::File& peerRoot()
{
    // Function-local static: the directory is made on the first call and deleted recursively when
    // static objects are destroyed at process exit, so every test in the process shares it;
    // createTempFile picks an unused name that createDirectory then creates.
    struct Root
    {
        Root() : dir (juce::File::createTempFile ("vantor-peers")) { dir.createDirectory(); }
        ~Root() { dir.deleteRecursively(); }
        juce::File dir;
    };
    static const Root root;
    return root.dir;
}

std::unique_ptr<juce::AudioProcessor> createProcessor()
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    // Group directories go under "<root>/group"; SendPeersTest appends "-N" to this prefix to
    // reach group N's directory.
    dynamic_cast<vantor::ProcessorBase&> (*processor).setPeerRoot (peerRoot().getChildFile ("group").getFullPathName().toStdString());
    return processor;
}

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    // Keeps dispatching until the deadline even while messages keep arriving, and sleeps 1 ms only
    // when the queue is empty, so an idle wait does not spin.
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The condition is tested before the deadline, so one that already holds returns true even
    // with a zero timeout; otherwise it is re-checked after each 10 ms pump.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pumpMessages (10);
    }
    return true;
}

juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    // Parameters that are not ranged are skipped, and the first one whose ID matches is returned.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}

juce::RangedAudioParameter& parameter (juce::AudioProcessor& processor, const juce::String& id)
{
    if (auto* p = findParameter (processor, id))
        return *p;
    throw std::runtime_error ("no parameter " + id.toStdString());
}

float plain (juce::AudioProcessor& processor, const juce::String& id)
{
    auto& p = parameter (processor, id);
    // getValue is normalised to 0..1; convertFrom0to1 maps it through the parameter's own range to
    // the plain unit the tests compare against.
    return p.convertFrom0to1 (p.getValue());
}

vantor::ProcessorBase& base (juce::AudioProcessor& processor)
{
    // A dynamic_cast to a reference throws std::bad_cast when the processor is not a
    // ProcessorBase.
    return dynamic_cast<vantor::ProcessorBase&> (processor);
}

void setPlain (juce::AudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto& p = parameter (processor, id);
    // Goes through setValueNotifyingHost, so parameter listeners see the change as they would see
    // host automation.
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
}

juce::AudioBuffer<float> makeSignal (int channels, int samples, double rate)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (1234);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
        {
            const double t = i / rate;
            // Channel c is a sine at 220 + 330c (220 for channel 0, 550 for channel 1) with
            // amplitude 0.5, plus noise within ±0.05; the fixed seed makes every call return
            // identical samples, so tests can rebuild the unprocessed input.
            const double tone = std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 330.0 * c) * t);
            buffer.setSample (c, i, (float) (0.5 * tone + 0.1 * (random.nextFloat() - 0.5f)));
        }
    return buffer;
}

void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, buffer.getNumSamples() - start);
        // The block refers into the buffer's own channel memory at offset start, so processing
        // writes in place; 9600 samples in blocks of 512 give 18 full blocks and a final one of
        // 384.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        processor.processBlock (block, midi);
    }
}

juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

std::unique_ptr<juce::XmlElement> stateXml (juce::AudioProcessor& processor)
{
    const auto blob = saveState (processor);
    // getXmlFromBinary returns null when the blob is not in JUCE's XML-in-binary format, which the
    // tests check with ASSERT_NE.
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

void loadState (juce::AudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

void loadXml (juce::AudioProcessor& processor, const juce::String& xmlText)
{
    const auto xml = juce::parseXML (xmlText);
    juce::MemoryBlock blob;
    // Wraps the parsed XML in the same binary envelope stateXml unpacks, so setStateInformation
    // receives it as it would receive a saved blob.
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    loadState (processor, blob);
}

bool supportsLayout (juce::AudioProcessor& processor, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    // Builds a layout with exactly one input and one output bus.
    return processor.checkBusesLayoutSupported (layout);
}

float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    // Walks the channels and samples of a; b must have at least as many of each.
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float d = std::abs (a.getSample (c, i) - b.getSample (c, i));
            // A NaN difference sets the result to infinity, and std::max then keeps infinity, so
            // any NaN fails a tolerance check instead of being lost.
            worst = std::isnan (d) ? INFINITY : std::max (worst, d);
        }
    return worst;
}
} // namespace testing_support
