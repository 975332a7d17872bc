// A plug-in instance hosted through lilv with what JUCE's LV2 client requires (urid:map,
// options, boundedBlockLength): audio ports on internal buffers, control ports at their
// defaults, parameters sent as patch:Set messages on the atom control input, state saved
// through the state interface.
#pragma once

#include "UridMap.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantor::lv2
{
// A lilv world holding either one bundle (with no other plug-ins, so an installed copy cannot
// shadow the one under test) or everything on LV2_PATH.
class World
{
public:
    explicit World (const std::string& bundleDir = {});
    ~World();
    World (const World&) = delete;
    World& operator= (const World&) = delete;

    LilvWorld* get() const { return world; }
    const LilvPlugin* findPlugin (const std::string& uri) const;

private:
    LilvWorld* world;
};

struct BlockLengths
{
    uint32_t minimum, nominal, maximum;
};

struct ParameterRange
{
    std::string id;
    float minimum, maximum, defaultValue;
};

struct StateProperty
{
    std::string type;
    std::string value; // raw bytes as the plug-in stored them
};

class Plugin
{
public:
    Plugin (const World& world, const std::string& uri, double sampleRate, BlockLengths blocks);
    ~Plugin();
    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    const std::string& uri() const { return pluginUri; }
    size_t numAudioInputs() const { return audioInputs.size(); }
    size_t numAudioOutputs() const { return audioOutputs.size(); }
    uint32_t maxBlockLength() const { return blocks.maximum; }

    // Internal audio buffers of maxBlockLength() frames, connected once.
    float* audioInput (size_t index) { return audioInputs[index]->data(); }
    const float* audioOutput (size_t index) const { return audioOutputs[index]->data(); }

    // Parameter IDs the plug-in declares writable (property URI = plug-in URI + ":" + ID).
    std::vector<std::string> parameterIds() const;
    // Their declared ranges, for those that declare all of minimum, maximum and default.
    std::vector<ParameterRange> parameterRanges() const;

    // Sets an input control port by symbol; throws when there is none.
    void setControl (const std::string& symbol, float value);

    // Queues a patch:Set with an atom:Float value, sent at frame 0 of the next run(); throws
    // when the plug-in does not declare the parameter writable.
    void setParameter (const std::string& id, float value);

    void run (uint32_t frames);

    // Saves the plug-in's state through its state interface; throws when it has none.
    std::map<std::string, StateProperty> saveState();

    // An LV2 state directory (DIR/state.ttl with control port values and the plug-in's state),
    // the kind `jalv -l DIR` loads. Both throw on failure.
    void saveStateDirectory (const std::string& dir);
    void loadStateDirectory (const std::string& dir);

private:
    struct ControlPort
    {
        std::string symbol;
        uint32_t index;
        float value;
    };
    using AudioBuffer = std::vector<float>;
    using AtomBuffer = std::vector<uint64_t>; // 8-byte aligned, as atoms require

    void buildFeatures (double sampleRate);
    void connectPorts();
    void connectAudioPort (uint32_t index, bool isInput);
    void connectAtomPort (uint32_t index, bool isInput);
    void connectControlPort (uint32_t index, bool isInput, float defaultValue);
    void writeInputSequence();
    void resetOutputSequences();
    bool portIs (const LilvPort* port, const LilvNode* cls) const;

    const World& world;
    const LilvPlugin* plugin;
    std::string pluginUri;
    BlockLengths blocks;
    UridMap urids;

    // Feature storage: referenced by pointer from features for the instance's lifetime.
    float sampleRateValue = 0;
    int32_t minBlock = 0, nominalBlock = 0, maxBlock = 0, sequenceSize = 0;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStorage;
    std::vector<const LV2_Feature*> features;

    LilvInstance* instance = nullptr;
    std::vector<std::unique_ptr<AudioBuffer>> audioInputs, audioOutputs;
    std::vector<ControlPort> controlInputs, controlOutputs;
    std::vector<std::unique_ptr<AtomBuffer>> atomInputs, atomOutputs;
    std::vector<std::unique_ptr<AudioBuffer>> unusedBuffers; // CV ports we feed silence
    std::vector<std::pair<LV2_URID, float>> pendingParameters;
    LV2_Atom_Forge forge;
};
} // namespace vantor::lv2
