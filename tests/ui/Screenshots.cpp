// Writes the screenshots the README shows: this plug-in's panels and its whole editor (when it
// has its own) rendered as a user sees them, with a few settings and a sound playing, at
// scale 1 and 2. Usage: <program> <output directory>
#include "ProcessorHarness.h"
#include "UiTestSupport.h"
#include "ui/kit/Controls.h"
#include "ui/panels/EqPanel.h"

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
// A few seconds of a chord a little left of centre through the processor, with the message
// loop running, so that the plot shows a source.
void play (juce::AudioProcessor& processor)
{
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 2048);
    double phase = 0.0;
    for (int round = 0; round < 60; ++round)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 1.0 / 48000.0)
        {
            const double t = juce::MathConstants<double>::twoPi * phase;
            const float s = (float) (0.3 * std::sin (220.0 * t) + 0.2 * std::sin (330.0 * t) + 0.1 * std::sin (1760.0 * t));
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, 0.55f * s);
        }
        testing_support::processInBlocks (processor, buffer, 512);
        testing_support::pumpMessages (40);
    }
}

// The plug-in's own editor, when it has one, with the settings and the sound on.
void saveEditor (juce::AudioProcessor& processor, const juce::File& out, const juce::String& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    if (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()) != nullptr)
        return;
    play (processor);
    save (ui_testing::render (*editor, 1.0f), out.getChildFile (plugin + "-editor.png"));
    save (ui_testing::render (*editor, 2.0f), out.getChildFile (plugin + "-editor@2x.png"));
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

    for (auto [id, value] : { std::pair { "pan", -0.3f }, { "depth", 0.35f }, { "width", 1.4f } })
        if (testing_support::findParameter (*processor, id) != nullptr)
            testing_support::setPlain (*processor, id, value);
    saveEditor (*processor, out, plugin);
    return 0;
}
