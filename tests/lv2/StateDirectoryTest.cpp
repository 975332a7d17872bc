// The host's LV2 state directories (the kind jalv loads with -l) carry the plug-in's parameter
// values from one instance to another.
#include "Lv2TestEnvironment.h"
#include "SavedParameters.h"

#include <gtest/gtest.h>

namespace vantor::lv2::test
{
namespace
{
TEST (StateDirectory, ParametersSetByPatchSetSurviveSaveAndLoad)
{
    const TempDir dir;
    const World world (config().bundle);
    constexpr BlockLengths blocks { 1, 64, 64 };

    // Every parameter moved to the end of its range away from its default, so none can pass
    // by keeping the default.
    Plugin source (world, config().uri, 48000, blocks);
    std::vector<std::pair<std::string, float>> moved;
    for (const auto& range : source.parameterRanges())
        moved.emplace_back (range.id, range.maximum != range.defaultValue ? range.maximum : range.minimum);
    ASSERT_EQ (moved.size(), source.parameterIds().size());
    for (const auto& [id, value] : moved)
        source.setParameter (id, value);
    source.run (blocks.maximum);
    source.saveStateDirectory (dir.file ("state"));

    Plugin restored (world, config().uri, 48000, blocks);
    restored.loadStateDirectory (dir.file ("state"));
    restored.run (blocks.maximum);
    const auto state = restored.saveState();
    for (const auto& [id, value] : moved)
        EXPECT_EQ (savedParameterValue (state, id), std::optional<float> (value)) << id;
}

TEST (StateDirectory, LoadingAMissingDirectoryFails)
{
    const TempDir dir;
    const World world (config().bundle);
    Plugin plugin (world, config().uri, 48000, { 1, 64, 64 });
    EXPECT_THROW (plugin.loadStateDirectory (dir.file ("absent")), std::runtime_error);
}
} // namespace
} // namespace vantor::lv2::test
