/*
 * Builds each instance's random id, a colour taken from the id's hash, and a name read and written
 * under nameLock.
 */
#include "ui/InstanceIdentity.h"

namespace vantor
{
juce::String makeInstanceId()
{
    return juce::Uuid().toString().substring (0, 16).toLowerCase();
}

InstanceIdentity::InstanceIdentity()
    : instanceId (makeInstanceId()),
      mapColour (instanceId.hashCode() & maxColour)
{
}

juce::String InstanceIdentity::instanceName() const
{
    const juce::ScopedLock lock (nameLock);
    return mapName.isNotEmpty() ? mapName : "Map " + instanceId.getLastCharacters (4);
}

void InstanceIdentity::setMapName (const juce::String& name)
{
    const juce::ScopedLock lock (nameLock);
    mapName = name.trim().substring (0, maxNameLength);
}
} // namespace vantor
