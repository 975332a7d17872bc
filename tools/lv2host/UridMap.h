// The URID map and unmap features every host here offers: a thread-safe two-way table, since
// plug-ins may map URIs from their own threads as well as from instantiate().
#pragma once

#include <lv2/urid/urid.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantor::lv2
{
class UridMap
{
public:
    UridMap();
    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map* mapFeatureData() { return &mapData; }
    LV2_URID_Unmap* unmapFeatureData() { return &unmapData; }

private:
    mutable std::mutex lock;
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<const std::string*> uris; // index urid - 1; points into ids' stable keys
    LV2_URID_Map mapData;
    LV2_URID_Unmap unmapData;
};
} // namespace vantor::lv2
