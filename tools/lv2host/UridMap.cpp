/*
 * Keeps URIs and URIDs in step both ways: map numbers each new URI 1, 2, 3 in first-seen order,
 * and unmap reads uris at URID minus one.
 */
#include "UridMap.h"

namespace vantor::lv2
{
UridMap::UridMap()
{
    mapData.handle = this;
    mapData.map = [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->map (uri); };
    unmapData.handle = this;
    unmapData.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid) { return static_cast<UridMap*> (handle)->unmap (urid); };
}

LV2_URID UridMap::map (const char* uri)
{
    const std::lock_guard<std::mutex> guard (lock);
    // A repeated URI fails to insert and keeps its first URID, so uris only grows for new URIs.
    const auto [it, inserted] = ids.try_emplace (uri, (LV2_URID) (uris.size() + 1));
    if (inserted)
        uris.push_back (&it->first);
    return it->second;
}

const char* UridMap::unmap (LV2_URID urid) const
{
    const std::lock_guard<std::mutex> guard (lock);
    // URID 0 is never issued, so it and any URID past the table give null.
    if (urid == 0 || urid > uris.size())
        return nullptr;
    return uris[urid - 1]->c_str();
}
} // namespace vantor::lv2
