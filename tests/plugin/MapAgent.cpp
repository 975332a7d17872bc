// A Vantor Map processor in a process of its own, for tests across processes: its timers run
// the peer network while it answers one-line requests on standard input.
//   usage: map_agent PEER_ROOT GROUP
//   prints "id <instance id>" once, then per request line:
//   "value <parameter id>"  -> "<normalised value>" (as %g)
//   "undo"                  -> "<undo description>" (empty when there is nothing to undo)
//   "set <id> <value>"      -> "ok": sets a parameter's normalised value, as its host would
//   "name <text>"           -> "ok": the instance name, as its name editor would set it
//   "mono-out"              -> "1" when a stereo test signal comes out with equal channels
//   "quit"
#include "ProcessorHarness.h"
#include "ui/ProcessorBase.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace
{
juce::String answer (juce::AudioProcessor& processor, const juce::String& request)
{
    auto& map = dynamic_cast<vantor::ProcessorBase&> (processor);
    if (request.startsWith ("value "))
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%g",
                       testing_support::parameter (processor, request.fromFirstOccurrenceOf (" ", false, false)).getValue());
        return text;
    }
    if (request == "undo")
        return map.undoManager.getUndoDescription();
    if (request.startsWith ("set "))
    {
        const auto words = juce::StringArray::fromTokens (request, " ", "");
        testing_support::parameter (processor, words[1]).setValueNotifyingHost (words[2].getFloatValue());
        return "ok";
    }
    if (request.startsWith ("name "))
    {
        map.setMapName (request.fromFirstOccurrenceOf (" ", false, false));
        return "ok";
    }
    if (request == "mono-out")
    {
        processor.prepareToPlay (48000.0, 512);
        auto buffer = testing_support::makeSignal (2, 4800);
        testing_support::processInBlocks (processor, buffer, 512);
        for (int i = 0; i < 4800; ++i)
            if (buffer.getSample (0, i) != buffer.getSample (1, i))
                return "0";
        return "1";
    }
    return "?";
}

class Requests : public juce::Thread
{
public:
    explicit Requests (juce::AudioProcessor& p) : juce::Thread ("requests"), processor (p) {}

    void run() override
    {
        std::string line;
        while (std::getline (std::cin, line) && line != "quit")
        {
            juce::WaitableEvent done;
            juce::MessageManager::callAsync ([&] {
                std::cout << answer (processor, line) << std::endl;
                done.signal();
            });
            done.wait();
        }
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    }

private:
    juce::AudioProcessor& processor;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
    auto& map = dynamic_cast<vantor::ProcessorBase&> (*processor);
    map.setPeerRoot (argv[1]);
    map.mapGroup = std::atoi (argv[2]);
    std::cout << "id " << map.instanceId << std::endl;

    Requests requests (*processor);
    requests.startThread();
    juce::MessageManager::getInstance()->runDispatchLoop();
    requests.stopThread (1000);
    return 0;
}
