// What identifies one plug-in instance in its group: id, group, colour, channel and name.
// Shared by both plug-ins' processors; the host may save or load state on any thread, so the
// numbers are atomics and the name is guarded by its lock.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace vantor
{
struct InstanceIdentity
{
    InstanceIdentity();
    virtual ~InstanceIdentity() = default;

    static constexpr int maxGroup = 16;
    static constexpr int maxChannel = 16;
    static constexpr int maxColour = 7;
    static constexpr int maxNameLength = 16;

    // The user's name, or "Map " and the id's last four characters when none is set.
    juce::String instanceName() const;
    void setMapName (const juce::String& name);

    std::atomic<int> channel { 1 };
    const juce::String instanceId;     // 16 lower-case hex characters, new for every instance
    std::atomic<int> mapGroup { 1 };   // 0 is private: no peer activity
    std::atomic<int> mapColour;        // index into the colour tables
    juce::CriticalSection nameLock;
    juce::String mapName;              // guarded by nameLock
};

juce::String makeInstanceId();
} // namespace vantor
