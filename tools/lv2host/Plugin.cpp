/*
 * A small LV2 host built on lilv. World loads either every installed bundle or just one, and looks
 * plug-ins up by URI. Plugin builds its features and options, instantiates, connects every port to
 * buffers it owns, then activates. Control input values live in memory the plug-in reads directly.
 * Parameters set with setParameter are queued and sent as patch:Set messages on the next run.
 * State is saved as a property map through the plug-in's state interface, or saved and loaded as a
 * directory through lilv.
 */
#include "Plugin.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace vantor::lv2
{
namespace
{
// Room for a patch:Set of every parameter of a large plug-in plus some MIDI, when the plug-in
// asks for nothing larger.
constexpr uint32_t defaultAtomBufferBytes = 64 * 1024;

// Owns one URI node and frees it once, which is why copying is deleted. It converts to const
// LilvNode* for lilv calls.
struct Node
{
    Node (LilvWorld* world, const char* uri) : node (lilv_new_uri (world, uri)) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    operator const LilvNode*() const { return node; }
    LilvNode* node;
};

// Both log entry points ignore the handle and message type. Everything goes to stderr with a
// "plug-in: " prefix, and the variadic form only packs its arguments and forwards them.
int printLog (LV2_Log_Handle, LV2_URID, const char* format, va_list args)
{
    std::fputs ("plug-in: ", stderr);
    return std::vfprintf (stderr, format, args);
}

int printLogVariadic (LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    const auto result = printLog (handle, type, format, args);
    va_end (args);
    return result;
}

LV2_Log_Log logFeatureData { nullptr, printLogVariadic, printLog };
} // namespace

World::World (const std::string& bundleDir) : world (lilv_world_new())
{
    // An empty directory means every installed bundle. Otherwise only the specifications, plug-in
    // classes and this one bundle are loaded.
    if (bundleDir.empty())
    {
        lilv_world_load_all (world);
        return;
    }

    lilv_world_load_specifications (world);
    lilv_world_load_plugin_classes (world);
    // lilv_new_file_uri escapes spaces; bundle URIs need the trailing slash.
    auto* uri = lilv_new_file_uri (world, nullptr, bundleDir.c_str());
    std::string text = lilv_node_as_uri (uri);
    lilv_node_free (uri);
    if (text.back() != '/')
        text += '/';
    Node bundle (world, text.c_str());
    lilv_world_load_bundle (world, bundle);
}

World::~World() { lilv_world_free (world); }

// Throws rather than returning null, so Plugin never holds a null plug-in.
const LilvPlugin* World::findPlugin (const std::string& uri) const
{
    Node node (world, uri.c_str());
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    if (plugin == nullptr)
        throw std::runtime_error ("no plug-in <" + uri + "> found");
    return plugin;
}

Plugin::Plugin (const World& w, const std::string& uri, double sampleRate, BlockLengths blockLengths)
    : world (w), plugin (w.findPlugin (uri)), pluginUri (uri), blocks (blockLengths)
{
    // The minimum must be at least 1 and no more than the maximum, and the nominal no more than
    // the maximum. For example, {0, 512, 1024} is rejected.
    if (blocks.minimum == 0 || blocks.minimum > blocks.maximum || blocks.nominal > blocks.maximum)
        throw std::runtime_error ("invalid block lengths");

    // Features must exist before instantiation because the plug-in may read the options then. The
    // options point at member variables, so those must outlive the instance.
    buildFeatures (sampleRate);
    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
    if (instance == nullptr)
        throw std::runtime_error ("plug-in <" + uri + "> failed to instantiate");

    lv2_atom_forge_init (&forge, urids.mapFeatureData());
    // Ports are connected before activation, and the forge maps URIs with the same map the plug-in
    // received.
    connectPorts();
    lilv_instance_activate (instance);
}

Plugin::~Plugin()
{
    if (instance == nullptr)
        return;
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

void Plugin::buildFeatures (double sampleRate)
{
    // The option values are stored in members because LV2 options carry pointers to their values
    // rather than copies.
    sampleRateValue = (float) sampleRate;
    minBlock = (int32_t) blocks.minimum;
    nominalBlock = (int32_t) blocks.nominal;
    maxBlock = (int32_t) blocks.maximum;
    sequenceSize = (int32_t) defaultAtomBufferBytes;

    const auto intType = urids.map (LV2_ATOM__Int);
    const auto option = [&] (const char* key, uint32_t type, const void* value) {
        // Every option declares sizeof (int32_t) as its size, which also matches the 4-byte float
        // sample rate.
        return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids.map (key), sizeof (int32_t), type, value };
    };
    options = { option (LV2_BUF_SIZE__minBlockLength, intType, &minBlock),
                option (LV2_BUF_SIZE__maxBlockLength, intType, &maxBlock),
                option (LV2_BUF_SIZE__nominalBlockLength, intType, &nominalBlock),
                option (LV2_BUF_SIZE__sequenceSize, intType, &sequenceSize),
                option (LV2_PARAMETERS__sampleRate, urids.map (LV2_ATOM__Float), &sampleRateValue),
                LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

    featureStorage = { { LV2_URID__map, urids.mapFeatureData() },
                       { LV2_URID__unmap, urids.unmapFeatureData() },
                       { LV2_OPTIONS__options, options.data() },
                       { LV2_BUF_SIZE__boundedBlockLength, nullptr },
                       { LV2_LOG__log, &logFeatureData } };
    for (const auto& feature : featureStorage)
        features.push_back (&feature);
    features.push_back (nullptr);
}

bool Plugin::portIs (const LilvPort* port, const LilvNode* cls) const
{
    return lilv_port_is_a (plugin, port, cls);
}

void Plugin::connectPorts()
{
    auto* lw = world.get();
    Node input (lw, LV2_CORE__InputPort), audio (lw, LV2_CORE__AudioPort), control (lw, LV2_CORE__ControlPort),
        atom (lw, LV2_ATOM__AtomPort), cv (lw, LV2_CORE__CVPort), optional (lw, LV2_CORE__connectionOptional);

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (numPorts), minimums (numPorts);
    // lilv leaves NaN where a port declares no value.
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), nullptr, defaults.data());
    controlInputs.reserve (numPorts); // connected by address: must not reallocate
    controlOutputs.reserve (numPorts);

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const bool isInput = portIs (port, input);

        if (portIs (port, audio))
            connectAudioPort (index, isInput);
        else if (portIs (port, atom))
            connectAtomPort (index, isInput);
        else if (portIs (port, control))
            connectControlPort (index, isInput, std::isnan (defaults[index]) ? (std::isnan (minimums[index]) ? 0.0f : minimums[index]) : defaults[index]);
        else if (portIs (port, cv))
        {
            // CV ports get a zeroed buffer that nothing else reads or writes. Optional ports of
            // any other type stay unconnected.
            unusedBuffers.push_back (std::make_unique<AudioBuffer> (blocks.maximum, 0.0f));
            lilv_instance_connect_port (instance, index, unusedBuffers.back()->data());
        }
        else if (! lilv_port_has_property (plugin, port, optional))
            throw std::runtime_error ("port " + std::to_string (index) + " has a type this host does not support");
    }
}

void Plugin::connectAudioPort (uint32_t index, bool isInput)
{
    auto& buffers = isInput ? audioInputs : audioOutputs;
    // Each buffer holds blocks.maximum samples, which is why run rejects longer blocks. The
    // unique_ptr keeps data() at one address as the vector grows.
    buffers.push_back (std::make_unique<AudioBuffer> (blocks.maximum, 0.0f));
    lilv_instance_connect_port (instance, index, buffers.back()->data());
}

void Plugin::connectAtomPort (uint32_t index, bool isInput)
{
    Node minimumSize (world.get(), LV2_RESIZE_PORT__minimumSize);
    auto bytes = defaultAtomBufferBytes;
    if (auto* size = lilv_port_get (plugin, lilv_plugin_get_port_by_index (plugin, index), minimumSize))
    {
        // The size is the larger of 64 KiB and the port's resize-port:minimumSize.
        bytes = std::max (bytes, (uint32_t) lilv_node_as_int (size));
        lilv_node_free (size);
    }

    auto& buffers = isInput ? atomInputs : atomOutputs;
    // Bytes are rounded up to whole 8-byte words, giving the alignment LV2 atoms need. A request
    // of 100 bytes gets 13 words, or 104 bytes.
    buffers.push_back (std::make_unique<AtomBuffer> ((bytes + 7) / 8, 0));
    lilv_instance_connect_port (instance, index, buffers.back()->data());
}

void Plugin::connectControlPort (uint32_t index, bool isInput, float defaultValue)
{
    const auto* port = lilv_plugin_get_port_by_index (plugin, index);
    auto& ports = isInput ? controlInputs : controlOutputs;
    ports.push_back ({ lilv_node_as_string (lilv_port_get_symbol (plugin, port)), index, defaultValue });
    // The port's value field is connected by address. The reserve in connectPorts keeps that
    // address fixed.
    lilv_instance_connect_port (instance, index, &ports.back().value);
}

std::vector<std::string> Plugin::parameterIds() const
{
    auto* lw = world.get();
    Node subject (lw, pluginUri.c_str()), writable (lw, LV2_PATCH__writable);
    const auto prefix = pluginUri + ":";

    std::vector<std::string> ids;
    // Only patch:writable properties named "<plug-in URI>:<id>" count, with the prefix stripped.
    // For URI "urn:x", "urn:x:gain" gives "gain".
    auto* nodes = lilv_world_find_nodes (lw, subject, writable, nullptr);
    LILV_FOREACH (nodes, it, nodes)
    {
        const std::string property = lilv_node_as_uri (lilv_nodes_get (nodes, it));
        if (property.compare (0, prefix.size(), prefix) == 0)
            ids.push_back (property.substr (prefix.size()));
    }
    lilv_nodes_free (nodes);
    return ids;
}

std::vector<ParameterRange> Plugin::parameterRanges() const
{
    auto* lw = world.get();
    Node minimum (lw, LV2_CORE__minimum), maximum (lw, LV2_CORE__maximum), defaultValue (lw, LV2_CORE__default);
    // Integers are converted to float, and anything else, or nothing, gives no value.
    const auto number = [&] (const LilvNode* subject, const LilvNode* predicate) -> std::optional<float> {
        auto* node = lilv_world_get (lw, subject, predicate, nullptr);
        std::optional<float> result;
        if (node != nullptr && lilv_node_is_float (node))
            result = lilv_node_as_float (node);
        else if (node != nullptr && lilv_node_is_int (node))
            result = (float) lilv_node_as_int (node);
        lilv_node_free (node);
        return result;
    };

    std::vector<ParameterRange> ranges;
    for (const auto& id : parameterIds())
    {
        Node property (lw, (pluginUri + ":" + id).c_str());
        const auto low = number (property, minimum), high = number (property, maximum), initial = number (property, defaultValue);
        // A parameter missing any of minimum, maximum or default is left out of the ranges.
        if (low && high && initial)
            ranges.push_back ({ id, *low, *high, *initial });
    }
    return ranges;
}

void Plugin::setControl (const std::string& symbol, float value)
{
    const auto port = std::find_if (controlInputs.begin(), controlInputs.end(), [&] (const auto& p) { return p.symbol == symbol; });
    if (port == controlInputs.end())
        throw std::runtime_error ("plug-in has no input control port \"" + symbol + "\"");
    // The plug-in reads the new value on the next run, since the port is connected to this field.
    port->value = value;
}

void Plugin::setParameter (const std::string& id, float value)
{
    // The plug-in's writable IDs are queried from the world on each call. Setting one ID twice
    // queues two messages, which are sent in order.
    const auto ids = parameterIds();
    if (std::find (ids.begin(), ids.end(), id) == ids.end())
        throw std::runtime_error ("plug-in declares no writable parameter \"" + id + "\"");
    if (atomInputs.empty())
        throw std::runtime_error ("plug-in has no atom input to send parameters to");
    pendingParameters.emplace_back (urids.map ((pluginUri + ":" + id).c_str()), value);
}

void Plugin::writeInputSequence()
{
    for (auto& buffer : atomInputs)
    {
        // Each run rewrites every input buffer from the start. With nothing queued, the plug-in
        // gets an empty sequence, so earlier messages are not sent again.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer->data()), buffer->size() * sizeof (uint64_t));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        // Every atom input gets the messages: plug-ins here have one control input.
        for (const auto& [property, value] : pendingParameters)
        {
            LV2_Atom_Forge_Frame object;
            // Every message is stamped at frame 0 of the block.
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, property);
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
    }
    // The queue is cleared only after every atom input has received all the messages.
    pendingParameters.clear();
}

void Plugin::resetOutputSequences()
{
    // The host hands an output sequence over as an empty chunk the size of its capacity.
    const auto chunk = urids.map (LV2_ATOM__Chunk);
    for (auto& buffer : atomOutputs)
    {
        auto* atom = reinterpret_cast<LV2_Atom*> (buffer->data());
        // The size is the capacity less the 8-byte header. A 65536-byte buffer is announced as
        // 65528. This is redone each run because the plug-in overwrites the atom with its output.
        atom->size = (uint32_t) (buffer->size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        atom->type = chunk;
    }
}

void Plugin::run (uint32_t frames)
{
    if (frames > blocks.maximum)
        throw std::runtime_error ("block longer than the maximum block length");
    // Inputs are written and outputs reset before the plug-in runs.
    writeInputSequence();
    resetOutputSequences();
    lilv_instance_run (instance, frames);
}

std::map<std::string, StateProperty> Plugin::saveState()
{
    const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (iface == nullptr || iface->save == nullptr)
        throw std::runtime_error ("plug-in has no state interface");

    struct Saver
    {
        UridMap& urids;
        std::map<std::string, StateProperty> properties;
    } saver { urids, {} };

    // A capture-free lambda so it converts to the C callback. Keys and types are stored as
    // unmapped URIs, values as raw bytes, and a repeated key overwrites the earlier one.
    const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
        auto& s = *static_cast<Saver*> (handle);
        s.properties[s.urids.unmap (key)] = { s.urids.unmap (type), std::string (static_cast<const char*> (value), size) };
        return LV2_STATE_SUCCESS;
    };

    const auto status = iface->save (lilv_instance_get_handle (instance), store, &saver,
                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    if (status != LV2_STATE_SUCCESS)
        throw std::runtime_error ("plug-in failed to save its state");
    return saver.properties;
}
} // namespace vantor::lv2

namespace vantor::lv2
{
void Plugin::saveStateDirectory (const std::string& dir)
{
    // Gives lilv each input control's current value as a float. An unknown symbol gets null.
    const auto portValue = [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void* {
        auto& host = *static_cast<Plugin*> (self);
        for (const auto& port : host.controlInputs)
        {
            if (port.symbol == symbol)
            {
                *size = sizeof (float);
                *type = host.urids.map (LV2_ATOM__Float);
                return &port.value;
            }
        }
        return nullptr;
    };

    auto* state = lilv_state_new_from_instance (plugin, instance, urids.mapFeatureData(), nullptr, nullptr, nullptr,
                                                dir.c_str(), portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                features.data());
    if (state == nullptr)
        throw std::runtime_error ("plug-in state could not be read");
    // The state is written as state.ttl inside dir, which loadStateDirectory reads back.
    const auto status = lilv_state_save (world.get(), urids.mapFeatureData(), urids.unmapFeatureData(), state,
                                         nullptr, dir.c_str(), "state.ttl");
    lilv_state_free (state);
    if (status != 0)
        throw std::runtime_error ("cannot save the state to \"" + dir + "\"");
}

void Plugin::loadStateDirectory (const std::string& dir)
{
    const auto path = dir + "/state.ttl";
    auto* state = lilv_state_new_from_file (world.get(), urids.mapFeatureData(), nullptr, path.c_str());
    if (state == nullptr)
        throw std::runtime_error ("cannot load a state from \"" + path + "\"");

    // Called from C: ports this plug-in does not have are skipped rather than thrown over.
    const auto setPortValue = [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
        auto& host = *static_cast<Plugin*> (self);
        // Only 4-byte float values are applied, to input ports with a matching symbol. They take
        // effect on the next run.
        if (size != sizeof (float) || type != host.urids.map (LV2_ATOM__Float))
            return;
        for (auto& port : host.controlInputs)
            if (port.symbol == symbol)
                port.value = *static_cast<const float*> (value);
    };
    lilv_state_restore (state, instance, setPortValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    lilv_state_free (state);
}
} // namespace vantor::lv2
