// Microseconds (CPU time of the message thread) of the group map panel's periodic work, one refresh (choosers, name, list of
// instances, value) plus one paint of the whole panel with its controls, at the editor's size,
// with 1, 16 and 64 Maps in the group (this instance and hand-made Maps on real view files),
// at scale 1 and 2. Built once per plug-in with its shared code; prints one table.
#include "HandMadeMaps.h"
#include "ProcessorHarness.h"
#include "common/RoundTable.h"
#include "ui/kit/Controls.h"
#include "ui/panels/GlobalPanel.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace vantor::bench;

constexpr int framesPerRound = 200;
constexpr int group = 7;

// This thread's CPU time: on a machine shared with other work, what the panel costs, not
// how long the scheduler kept it waiting.
std::chrono::nanoseconds threadTime()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds (t.tv_sec) + std::chrono::nanoseconds (t.tv_nsec);
}

// Median microseconds of one refresh plus one paint of the whole panel, its controls
// included, into an image at `scale`.
double measure (vantor::GlobalPanel& panel, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) panel.getWidth() * scale),
                       juce::roundToInt ((float) panel.getHeight() * scale), true);
    auto round = [&] {
        const auto start = threadTime();
        for (int frame = 0; frame < framesPerRound; ++frame)
        {
            panel.refresh();
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            panel.paintEntireComponent (g, true);
        }
        return std::chrono::duration<double, std::nano> (threadTime() - start);
    };
    return medianNsPerSample (round, framesPerRound) / 1000.0;
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("CPU microseconds per refresh + paint of the group map panel, median of %d rounds of %d\n",
                 timedRounds, framesPerRound);
    std::string name;
    for (const int maps : { 1, 16, 64 })
    {
        auto processor = testing_support::createProcessor();
        auto& base = testing_support::base (*processor);
        const bool isSend = processor->getName() == "Vantor Send";
        if (name.empty())
        {
            name = (processor->getName() + " panel").toStdString();
            printRow (name, { "scale 1", "scale 2" });
        }
        const auto root = testing_support::peerRoot().getChildFile ("bench" + juce::String (maps)).getFullPathName().toStdString();
        base.setPeerRoot (root);
        base.mapGroup = group;

        const int others = isSend ? maps : maps - 1;
        ui_testing::HandMadeMaps handMade (root, group, 5);
        for (int k = 0; k < others; ++k)
        {
            auto& map = handMade.add (ui_testing::nextHandMadeId(), "Retorno " + std::to_string (k + 1));
            ui_testing::HandMadeMaps::place (map.view, (float) (k % 8) / 7.0f, (float) (k / 8 % 8) / 7.0f);
            map.view.level = (std::uint8_t) (k * 37);
            map.view.colour = 0xFF53D9EBu;
        }
        for (int waited = 0; (int) base.peers->remotes.size() < others && waited < 10000; waited += 20)
            testing_support::pumpMessages (20);

        qor::Controls look (qor::vantor);
        vantor::GlobalPanel panel (base, isSend ? vantor::GlobalPanel::sendVariant : vantor::GlobalPanel::mapVariant);
        panel.setLookAndFeel (&look);
        panel.setSize (isSend ? 772 : 766, 176);
        panel.refresh();

        char scale1[32], scale2[32];
        std::snprintf (scale1, sizeof (scale1), "%.0f", measure (panel, 1.0f));
        std::snprintf (scale2, sizeof (scale2), "%.0f", measure (panel, 2.0f));
        printRow (std::to_string (maps) + (maps == 1 ? " Map" : " Maps") + " in the group", { scale1, scale2 });
        panel.setLookAndFeel (nullptr);
    }
    return 0;
}
