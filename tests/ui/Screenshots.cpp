// Writes the screenshots the README shows: this plug-in's panels and its whole editor rendered
// as a user sees them, with a few settings and a sound playing, at scale 1 and 2.
// Usage: <program> <output directory>
#include "HandMadeMaps.h"
#include "ProcessorHarness.h"
#include "UiTestSupport.h"
#include "ui/kit/Controls.h"
#include "ui/panels/EqPanel.h"
#include "ui/panels/GlobalPanel.h"

#include <cmath>
#include <iostream>

namespace
{
void save (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    std::cout << file.getFullPathName() << "\n";
}

// A track as the Send hears it: a bass line's tone left of centre and a bright tone to the
// right, long enough for the analysis and the plot's smoothing to settle.
void playTrack (juce::AudioProcessor& processor)
{
    constexpr double rate = 48000.0;
    constexpr int block = 1024;
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (std::int64_t n = 0; n < (std::int64_t) rate; n += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const double t = (double) (n + i) / rate;
            const double low = 0.35 * std::sin (2.0 * M_PI * 150.0 * t), high = 0.2 * std::sin (2.0 * M_PI * 2400.0 * t);
            buffer.setSample (0, i, (float) (0.88 * low + 0.4 * high));
            buffer.setSample (1, i, (float) (0.47 * low + 0.92 * high));
        }
        processor.processBlock (buffer, midi);
        testing_support::pumpMessages (20);
    }
}

// A mix engineer's settings: a high-pass, a low shelf, a mid cut on the side, an air shelf.
void dialIn (juce::AudioProcessor& processor, bool bandPans)
{
    auto set = [&] (int band, int field, float value) { testing_support::setPlain (processor, vantor::bandId (band, field), value); };
    set (3, vantor::fieldShape, 1.0f);
    set (3, vantor::fieldFrequency, 70.0f);
    set (3, vantor::fieldSlope, 1.0f);
    set (4, vantor::fieldShape, 2.0f);
    set (4, vantor::fieldFrequency, 160.0f);
    set (4, vantor::fieldGain, -4.0f);
    set (0, vantor::fieldFrequency, 420.0f);
    set (0, vantor::fieldGain, -5.0f);
    set (0, vantor::fieldQ, 1.6f);
    set (1, vantor::fieldFrequency, 2500.0f);
    set (1, vantor::fieldGain, 4.5f);
    set (1, vantor::fieldRoute, 2.0f);
    if (bandPans)
        set (1, vantor::fieldPan, 0.4f);
    set (5, vantor::fieldShape, 3.0f);
    set (5, vantor::fieldFrequency, 9000.0f);
    set (5, vantor::fieldGain, 3.0f);
}
// Three Maps of a group as the group map shows them: this plug-in's instance (a Map) and
// Maps of other tracks' returns, at their positions, with their colours and activity.
void saveGroupMap (vantor::ProcessorBase& processor, bool isSend, const juce::File& out, const juce::String& plugin)
{
    const auto root = testing_support::peerRoot().getChildFile ("group").getFullPathName().toStdString();
    ui_testing::HandMadeMaps maps (root, processor.mapGroup.load());
    struct Other
    {
        const char* name;
        std::uint32_t colour;
        float pan, depth;
        std::uint8_t level;
    };
    const std::vector<Other> others = isSend
        ? std::vector<Other> { { "Reverb larga", 0xFFFFAE71u, 0.30f, 0.78f, 190 },
                               { "Eco de cinta", 0xFF53D9EBu, 0.80f, 0.42f, 120 },
                               { "Sala", 0xFFA5E27Cu, 0.55f, 0.20f, 40 } }
        : std::vector<Other> { { "Eco de cinta", 0xFF53D9EBu, 0.80f, 0.42f, 120 },
                               { "Sala", 0xFFA5E27Cu, 0.25f, 0.30f, 40 } };
    std::vector<std::string> ids;
    for (const auto& other : others)
    {
        ids.push_back (ui_testing::nextHandMadeId());
        auto& map = maps.add (ids.back(), other.name);
        map.view.colour = other.colour;
        map.view.level = other.level;
        ui_testing::HandMadeMaps::place (map.view, other.pan, other.depth);
    }
    if (! isSend)
    {
        processor.setMapName ("Reverb larga");
        processor.mapColour = 1;
        testing_support::setPlain (processor, "pan", -0.4f);
        testing_support::setPlain (processor, "depth", 0.56f);
    }

    qor::Controls look (qor::vantor);
    vantor::GlobalPanel panel (processor, isSend ? vantor::GlobalPanel::sendVariant : vantor::GlobalPanel::mapVariant);
    panel.setLookAndFeel (&look);
    panel.setSize (isSend ? 772 : 766, 176);
    for (int waited = 0; processor.peers->remotes.size() < others.size() && waited < 5000; waited += 20)
        testing_support::pumpMessages (20);
    testing_support::pumpMessages (200);

    // The second Map picked on the map, its "Profundidad" chosen.
    const auto& picked = maps[ids[isSend ? 1 : 0]].view;
    ui_testing::Pointer (panel).click (panel.dotPosition (picked));
    if (auto* parameters = dynamic_cast<juce::ComboBox*> (ui_testing::findByTitle (panel, juce::String::fromUTF8 ("Parámetro"))))
        parameters->setSelectedId (53, juce::sendNotificationSync);
    testing_support::pumpMessages (200);

    save (ui_testing::render (panel, 1.0f), out.getChildFile ("group-map-" + plugin + ".png"));
    save (ui_testing::render (panel, 2.0f), out.getChildFile ("group-map-" + plugin + "@2x.png"));
    panel.setLookAndFeel (nullptr);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <output directory>\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    out.createDirectory();

    auto processor = testing_support::createProcessor();
    const bool isSend = processor->getName() == "Vantor Send";
    const juce::String plugin = isSend ? "send" : "map";
    auto& base = testing_support::base (*processor);

    qor::Controls look (qor::vantor); // as the editors install it on themselves
    vantor::EqPanel panel (base, isSend ? vantor::EqPanel::sendVariant : vantor::EqPanel::mapVariant);
    panel.setLookAndFeel (&look);
    panel.setSize (isSend ? 772 : 766, isSend ? 146 : 172);
    save (ui_testing::render (panel, 1.0f), out.getChildFile ("eq-panel-" + plugin + "-defaults.png"));

    dialIn (*processor, ! isSend);
    ui_testing::Pointer (panel).click (panel.handlePosition (1)); // edit the side band
    save (ui_testing::render (panel, 1.0f), out.getChildFile ("eq-panel-" + plugin + ".png"));
    save (ui_testing::render (panel, 2.0f), out.getChildFile ("eq-panel-" + plugin + "@2x.png"));
    panel.setLookAndFeel (nullptr);

    saveGroupMap (base, isSend, out, plugin);
    if (! isSend)
        for (auto [id, value] : { std::pair { "pan", -0.3f }, { "depth", 0.35f }, { "width", 1.4f } })
            testing_support::setPlain (*processor, id, value);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    playTrack (*processor);
    save (ui_testing::render (*editor, 1.0f), out.getChildFile (plugin + "-editor.png"));
    save (ui_testing::render (*editor, 2.0f), out.getChildFile (plugin + "-editor@2x.png"));
    return 0;
}
