// The bundle's scale points are what a host offers as a parameter's choices: each one's value,
// sent by patch:Set, must select the choice of its label. The selected choice is read back from
// the plug-in's own saved state (LV2 state interface), which holds every parameter's index.
#include "Lv2TestEnvironment.h"
#include "SavedParameters.h"
#include "lv2host/Plugin.h"

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>

#include <algorithm>
#include <map>

namespace vantor::lv2::test
{
namespace
{
// The choice lists of the design, by parameter ID or ID suffix; a choice parameter not covered
// here fails the test rather than being skipped.
const std::vector<std::pair<std::string, std::vector<std::string>>> designChoices {
    { "mono", { "Off", "On" } },
    { "_route", { "Stereo", "Mid", "Side" } },
    { "_shape", { "Campana", "Pasaaltos", "Estante grave", "Estante agudo", "Pasabajos", "Desactivado" } },
    { "_slope", { "Suave", "Media", "Firme", "Máxima" } },
};

const std::vector<std::string>* designChoicesFor (const std::string& id)
{
    for (const auto& [key, choices] : designChoices)
        if (id == key || (key[0] == '_' && id.size() > key.size() && id.compare (id.size() - key.size(), key.size(), key) == 0))
            return &choices;
    return nullptr;
}

struct ScalePoint
{
    std::string label;
    float value;
};

// Reads a parameter's scale points from the bundle through lilv, sorted by value.
std::vector<ScalePoint> scalePoints (const World& world, const std::string& propertyUri)
{
    auto* lw = world.get();
    auto* subject = lilv_new_uri (lw, propertyUri.c_str());
    auto* scalePoint = lilv_new_uri (lw, LV2_CORE__scalePoint);
    auto* label = lilv_new_uri (lw, "http://www.w3.org/2000/01/rdf-schema#label");
    auto* value = lilv_new_uri (lw, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value");

    std::vector<ScalePoint> points;
    auto* nodes = lilv_world_find_nodes (lw, subject, scalePoint, nullptr);
    LILV_FOREACH (nodes, it, nodes)
    {
        const auto* point = lilv_nodes_get (nodes, it);
        auto* pointLabel = lilv_world_get (lw, point, label, nullptr);
        auto* pointValue = lilv_world_get (lw, point, value, nullptr);
        if (pointLabel != nullptr && pointValue != nullptr)
            points.push_back ({ lilv_node_as_string (pointLabel), lilv_node_as_float (pointValue) });
        lilv_node_free (pointLabel);
        lilv_node_free (pointValue);
    }
    lilv_nodes_free (nodes);
    for (auto* node : { subject, scalePoint, label, value })
        lilv_node_free (node);

    std::sort (points.begin(), points.end(), [] (const auto& a, const auto& b) { return a.value < b.value; });
    return points;
}

struct ChoiceParameter
{
    std::string id;
    std::vector<ScalePoint> points;
};

std::vector<ChoiceParameter> choiceParameters (const World& world, const Plugin& plugin)
{
    std::vector<ChoiceParameter> result;
    for (const auto& id : plugin.parameterIds())
        if (auto points = scalePoints (world, plugin.uri() + ":" + id); ! points.empty())
            result.push_back ({ id, std::move (points) });
    return result;
}

class ChoiceParameterTest : public testing::Test
{
protected:
    const World world { config().bundle };
    static constexpr BlockLengths blocks { 1, 64, 64 };
    Plugin plugin { world, config().uri, 48000, blocks };
};

TEST_F (ChoiceParameterTest, EveryChoiceListsTheDesignChoicesInIndexOrder)
{
    const auto choices = choiceParameters (world, plugin);
    ASSERT_FALSE (choices.empty());

    for (const auto& [id, points] : choices)
    {
        const auto* expected = designChoicesFor (id);
        ASSERT_NE (expected, nullptr) << "no design choices for " << id;
        std::vector<std::string> labels;
        for (const auto& point : points)
            labels.push_back (point.label);
        EXPECT_EQ (labels, *expected) << id;
    }

    // And no parameter the design gives choices lacks them in the bundle.
    for (const auto& id : plugin.parameterIds())
    {
        const auto listed = std::any_of (choices.begin(), choices.end(), [&] (const auto& c) { return c.id == id; });
        EXPECT_TRUE (listed || designChoicesFor (id) == nullptr) << id;
    }
}

TEST_F (ChoiceParameterTest, EachScalePointValueSelectsTheChoiceOfItsLabel)
{
    for (const auto& [id, points] : choiceParameters (world, plugin))
    {
        const auto* expected = designChoicesFor (id);
        ASSERT_NE (expected, nullptr) << id;

        for (size_t i = 0; i < points.size(); ++i)
        {
            // Move away first, so a point equal to the current value still has to be applied.
            plugin.setParameter (id, points[(i + 1) % points.size()].value);
            plugin.run (blocks.maximum);
            plugin.setParameter (id, points[i].value);
            plugin.run (blocks.maximum);

            const auto index = std::find (expected->begin(), expected->end(), points[i].label) - expected->begin();
            const auto saved = savedParameterValue (plugin.saveState(), id);
            ASSERT_TRUE (saved.has_value()) << "no saved value for " << id;
            EXPECT_EQ (*saved, (float) index) << id << ": \"" << points[i].label << "\" sent as " << points[i].value;
        }
    }
}
} // namespace
} // namespace vantor::lv2::test
