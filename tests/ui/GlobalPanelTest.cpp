// The group map panel on the plug-in's real processor, with Maps of its group on real files:
// hand-made Maps (real publishing peers whose views the test writes) and a real Map in another
// process. Layout, titles, the list and its names, values and steps of the 53 parameters,
// picking by click and by chooser, commands a drag, a click and the buttons send, the sent
// value held until published, the fall-back when a Map goes away, rendered dots by pixels at
// scale 1 and 2, and a hostile group directory.
//
// Built into each plug-in's UI test program: the Map's panel (766 x 176, lists itself first)
// and the Send's (772 x 176, lists only the Maps it can link to).
#include "GlobalPanelFixture.h"
#include "MapAgentClient.h"

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace ui_testing;
using Command = vantor::Peers::Command;

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

bool near (double a, double b, double tolerance = 1.0e-4) { return std::abs (a - b) < tolerance; }

class GlobalPanelRender : public GlobalPanelTest, public testing::WithParamInterface<float>
{
protected:
    float scale() const { return GetParam(); }
    juce::Colour at (const juce::Image& image, juce::Point<float> p) const
    {
        return pixelAt (image, (int) std::floor (p.x), (int) std::floor (p.y), scale());
    }
};
INSTANTIATE_TEST_SUITE_P (Scales, GlobalPanelRender, testing::Values (1.0f, 2.0f));
} // namespace

// --- Layout -------------------------------------------------------------------------------

TEST_F (GlobalPanelTest, RowsAndMapSquareAtTheEditorsAndOtherSizes)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        int w, h;
        R group, colour, name, target, parameter, slider, undo, redo;
        juce::Rectangle<float> square;
        R nameArea, depthArea;
    };
    // Worked out from the rows (10 and 5 pixels in; 25 on top, 26 below) and the square
    // (side max(0, h - 35 - 36) - 8, top 39, centred); halves round to the even neighbour.
    const Case cases[] = {
        { 766, 176, R (640, 5, 116, 25), R (532, 5, 104, 25), R (382, 5, 142, 25), R (10, 145, 125, 26),
          R (139, 145, 117, 26), R (265, 145, 362, 26), R (634, 145, 63, 26), R (701, 145, 53, 26),
          { 334.5f, 39.0f, 97.0f, 97.0f }, R (14, 47, 304, 20), R (448, 47, 120, 20) },
        { 772, 176, R (646, 5, 116, 25), R (538, 5, 104, 25), R (388, 5, 142, 25), R (10, 145, 125, 26),
          R (139, 145, 117, 26), R (265, 145, 368, 26), R (640, 145, 63, 26), R (707, 145, 53, 26),
          { 337.5f, 39.0f, 97.0f, 97.0f }, R (14, 47, 308, 20), R (450, 47, 120, 20) },
        { 500, 120, R (374, 5, 116, 25), R (266, 5, 104, 25), R (116, 5, 142, 25), R (10, 89, 125, 26),
          R (139, 89, 117, 26), R (265, 89, 96, 26), R (368, 89, 63, 26), R (435, 89, 53, 26),
          { 229.5f, 39.0f, 41.0f, 41.0f }, R (14, 47, 200, 20), R (286, 47, 120, 20) },
        // Too narrow for every control: removals and reductions stop at zero size.
        { 300, 80, R (174, 5, 116, 25), R (66, 5, 104, 25), R (14, 5, 44, 25), R (10, 49, 125, 26),
          R (139, 49, 117, 26), R (265, 49, 0, 26), R (262, 49, 0, 26), R (262, 49, 26, 26),
          { 149.5f, 39.0f, 1.0f, 1.0f }, R (14, 47, 120, 20), R (166, 47, 120, 20) },
    };
    for (const auto& c : cases)
    {
        makePanel (c.w, c.h);
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        EXPECT_EQ (groupBox().getBounds(), c.group);
        if (! isSend)
        {
            EXPECT_EQ (child ("Color").getBounds(), c.colour);
            EXPECT_EQ (child ("Nombre de esta instancia").getBounds(), c.name);
        }
        EXPECT_EQ (targetBox().getBounds(), c.target);
        EXPECT_EQ (parameterBox().getBounds(), c.parameter);
        EXPECT_EQ (valueSlider().getBounds(), c.slider);
        EXPECT_EQ (undoButton().getBounds(), c.undo);
        EXPECT_EQ (redoButton().getBounds(), c.redo);
        EXPECT_EQ (panel->mapSquare(), c.square);
        EXPECT_EQ (panel->nameArea(), c.nameArea);
        EXPECT_EQ (panel->depthArea(), c.depthArea);
    }
}

// Below 79 pixels of height the formula's side would be negative: the square stays empty.
TEST_F (GlobalPanelTest, AVeryLowPanelHasAnEmptySquareAndStillDraws)
{
    makePanel (60, 30);
    EXPECT_EQ (panel->mapSquare(), juce::Rectangle<float> (30.0f, 39.0f, 0.0f, 0.0f));
    addMap (nextHandMadeId(), 0.9f, 0.1f);
    ASSERT_TRUE (listsMaps (1));
    click ({ 30.0f, 39.0f });
    EXPECT_TRUE (render (*panel, 2.0f).isValid());
}

TEST_F (GlobalPanelTest, ControlsTheSendHasNoUseForAreHidden)
{
    EXPECT_EQ (child ("Color").isVisible(), ! isSend);
    EXPECT_EQ (child ("Nombre de esta instancia").isVisible(), ! isSend);
    EXPECT_EQ (groupBox().getItemText (0), isSend ? "Sin enlace" : "Mapa privado");
    EXPECT_EQ (groupBox().getNumItems(), 17);
    EXPECT_EQ (groupBox().getItemText (16), "Grupo 16");
    EXPECT_EQ (groupBox().getSelectedId(), group + 1);
}

// --- Titles and the list ------------------------------------------------------------------

TEST_F (GlobalPanelTest, TitleInEveryState)
{
    auto titleBecomes = [&] (const char* text) {
        return pumpUntil ([&] { return panel->titleText() == utf8 (text); });
    };
    EXPECT_TRUE (titleBecomes (isSend ? "SIN VANTOR MAP EN ESTE GRUPO" : "MAPA GLOBAL  /  1 EFECTO"));

    addMap (nextHandMadeId(), 0.5f, 0.5f);
    EXPECT_TRUE (titleBecomes (isSend ? "MAPA GLOBAL  /  1 EFECTO" : "MAPA GLOBAL  /  2 EFECTOS"));
    addMap (nextHandMadeId(), 0.5f, 0.5f);
    EXPECT_TRUE (titleBecomes (isSend ? "MAPA GLOBAL  /  2 EFECTOS" : "MAPA GLOBAL  /  3 EFECTOS"));

    base.mapGroup = 0;
    EXPECT_TRUE (titleBecomes (isSend ? "CONTROL DEL RETORNO  /  SIN ENLACE" : "MAPA GLOBAL  /  1 EFECTO"));

    // A group directory others may read is never used.
    const auto unusable = vantor::Peers::directoryFor (root, 5);
    ASSERT_EQ (::mkdir (unusable.c_str(), 0755), 0);
    ASSERT_EQ (::chmod (unusable.c_str(), 0755), 0);
    base.mapGroup = 5;
    EXPECT_TRUE (titleBecomes ("MAPA GLOBAL  /  ENLACE NO DISPONIBLE"));
}

TEST_F (GlobalPanelTest, ListsTheMapsInIdOrderUnderTheirNamesOrTheirIdsLastFourCharacters)
{
    const std::string clef = "\xF0\x9D\x84\x9E"; // four bytes
    std::string sixteenClefs;
    for (int i = 0; i < 16; ++i)
        sixteenClefs += clef;
    ASSERT_EQ (sixteenClefs.size(), 64u);

    struct Case
    {
        std::string name;
        const char* shown; // null: "Map " and the id's last four characters
    };
    const Case cases[] = {
        { "", nullptr },
        { "  \t ", nullptr },
        { "Eco \xC3\x28", nullptr },            // a lead byte without its continuation
        { "\xE2\x82", nullptr },                // a character cut short
        { "\xFF\xFE", nullptr },                // bytes UTF-8 never uses
        { sixteenClefs, nullptr },              // placeholder: shown whole, checked below
        { "Sala de c\xC3\xA1mara", "Sala de c\xC3\xA1mara" },
        { "Reverb A", "Reverb A" },
    };
    juce::StringArray expected;
    if (! isSend)
        expected.add ("Esta instancia");
    for (const auto& c : cases)
    {
        const auto id = nextHandMadeId();
        maps.add (id, c.name);
        if (c.name == sixteenClefs)
            expected.add (juce::String::fromUTF8 (sixteenClefs.c_str(), 64));
        else
            expected.add (c.shown != nullptr ? utf8 (c.shown) : "Map " + juce::String (id.substr (12)));
    }
    ASSERT_TRUE (listsMaps ((int) std::size (cases)));
    EXPECT_EQ (itemTexts (targetBox()), expected);
    EXPECT_EQ (expected[isSend ? 5 : 6].length(), 16);
    EXPECT_TRUE (render (*panel).isValid());
}

TEST_F (GlobalPanelTest, ParameterChooserListsTheMapsParametersByPeerIndex)
{
    const auto texts = itemTexts (parameterBox());
    ASSERT_EQ (texts.size(), 53);
    const std::pair<int, const char*> cases[] = {
        { 0, "Panorama" },           { 1, "Anchura" },           { 2, "Mono" },
        { 3, "B1 · Frecuencia" },    { 4, "B1 · Ganancia" },     { 5, "B1 · Q" },
        { 6, "B1 · Estéreo/M/S" },   { 7, "B1 · Pan de banda" }, { 8, "B1 · Tipo de filtro" },
        { 9, "B1 · Pendiente" },     { 10, "B2 · Frecuencia" },  { 51, "B7 · Pendiente" },
        { 52, "Profundidad" },
    };
    for (const auto& [index, text] : cases)
        EXPECT_EQ (texts[index], utf8 (text)) << index;
    EXPECT_EQ (parameterBox().getSelectedId(), 1);
}

// --- Values and steps ---------------------------------------------------------------------

TEST_F (GlobalPanelTest, ValueTextAndStepsFollowTheMapsParameterDefinitions)
{
    auto& map = addMap (nextHandMadeId(), 0.75f, 0.25f);
    map.view.values[1] = 0.5f;  // width 1
    map.view.values[2] = 1.0f;  // mono on
    map.view.values[3] = 0.5f;  // eq1_frequency: 1000 Hz sits at the middle
    map.view.values[6] = 0.5f;  // eq1_route: Mid
    map.view.values[8] = 0.2f;  // eq1_shape: the second of six
    map.view.values[9] = 1.0f;  // eq1_slope: the last of four
    map.view.values[17] = 1.0f; // eq3_frequency: the top
    ASSERT_TRUE (listsMaps (1));
    click (expectedDot (0.75f, 0.25f));
    ASSERT_EQ (panel->selectedInstance(), map.peers.id);

    struct Case
    {
        int index;
        const char* text;
        double interval;
    };
    const Case cases[] = {
        { 0, "0.50", 0.0 },         { 1, "1.00", 0.0 },         { 2, "On", 1.0 },
        { 3, "1000", 0.0 },         { 6, "Mid", 0.5 },          { 8, "Pasaaltos", 0.2 },
        { 9, "Máxima", 1.0 / 3.0 }, { 17, "18000", 0.0 },       { 52, "-0.50", 0.0 },
    };
    for (const auto& c : cases)
    {
        parameterBox().setSelectedId (c.index + 1, juce::sendNotificationSync);
        SCOPED_TRACE (c.index);
        EXPECT_EQ (valueText(), utf8 (c.text));
        EXPECT_NEAR (valueSlider().getInterval(), c.interval, 1e-9);
        EXPECT_NEAR (valueSlider().getValue(), map.view.values[c.index], 1e-6);
    }
    EXPECT_TRUE (map.received.empty()) << "showing a value sends nothing";
}

// --- Picking by click ---------------------------------------------------------------------

TEST_F (GlobalPanelTest, AClickPicksTheNearestDotWithinEighteenPixels)
{
    // Two Maps on the same spot up and right of the centre, one on the left edge.
    const auto first = nextHandMadeId(), second = nextHandMadeId(), left = nextHandMadeId();
    addMap (first, 0.75f, 0.25f);
    addMap (second, 0.75f, 0.25f);
    addMap (left, 0.0f, 0.5f);
    ASSERT_TRUE (listsMaps (3));
    const auto upRight = expectedDot (0.75f, 0.25f), edge = expectedDot (0.0f, 0.5f);
    using P = juce::Point<float>;

    struct Case
    {
        juce::Point<float> at;
        std::string selects;
    };
    const Case cases[] = {
        { upRight, first },                // equal distance: the one listed first
        { edge + P (0.0f, 17.0f), left },  // 17 pixels away
        { upRight + P (0.0f, -18.0f), left }, // 18 pixels from both: nothing hit, selection kept
        { upRight + P (12.0f, 0.0f), first },
        { edge + P (-5.0f, 0.0f), left },  // on the left edge of the square grown by 5
        { upRight, first },
        { edge + P (-6.0f, 0.0f), first }, // outside, although 6 pixels from the edge Map's dot
    };
    for (const auto& c : cases)
    {
        click (c.at);
        EXPECT_EQ (panel->selectedInstance(), c.selects) << c.at.toString();
    }
    EXPECT_EQ (targetBox().getText(), "Hecho a mano");
    EXPECT_TRUE (valueSlider().isEnabled());
}

// --- Commands -----------------------------------------------------------------------------

TEST_F (GlobalPanelTest, ADragSendsOneSetValueWhenReleasedAndTheButtonsUndoAndRedo)
{
    auto& map = addMap (nextHandMadeId(), 0.2f, 0.5f);
    ASSERT_TRUE (listsMaps (1));
    click (expectedDot (0.2f, 0.5f));
    ASSERT_EQ (panel->selectedInstance(), map.peers.id);
    ASSERT_TRUE (near (valueSlider().getValue(), 0.2));

    dragSlider (0.2, 0.8);
    ASSERT_TRUE (pumpUntil ([&] { return ! map.received.empty(); }));
    ASSERT_TRUE (pumpUntil ([&] { return near (panel->selectedView()->values[0], 0.8, 1e-3); }));
    ASSERT_EQ (map.received.size(), 1u) << "one command for the whole drag";
    EXPECT_EQ (map.received[0].kind, Command::SetValue);
    EXPECT_EQ (map.received[0].index, 0);
    EXPECT_NEAR (map.received[0].value, 0.8f, 1e-3f);

    clickButton (undoButton());
    clickButton (redoButton());
    ASSERT_TRUE (pumpUntil ([&] { return map.received.size() == 3; }));
    EXPECT_EQ (map.received[1].kind, Command::Undo);
    EXPECT_EQ (map.received[2].kind, Command::Redo);

    // A step of a discrete parameter sends at once, on its step.
    parameterBox().setSelectedId (9 + 1, juce::sendNotificationSync); // eq1_slope: 4 steps
    valueSlider().setValue (0.7, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return map.received.size() == 4; }));
    EXPECT_EQ (map.received[3].index, 9);
    EXPECT_NEAR (map.received[3].value, 2.0f / 3.0f, 1e-6f);
}

TEST_F (GlobalPanelTest, ADragSendsToWhatWasSelectedWhenItBegan)
{
    auto& a = addMap (nextHandMadeId(), 0.2f, 0.5f);
    auto& b = addMap (nextHandMadeId(), 0.8f, 0.5f);
    ASSERT_TRUE (listsMaps (2));
    click (expectedDot (0.2f, 0.5f));

    auto& s = valueSlider();
    const float y = (float) s.getHeight() / 2.0f;
    Pointer drag (s);
    drag.press ({ s.getPositionOfValue (0.2), y });
    drag.drag ({ s.getPositionOfValue (0.5), y });
    click (expectedDot (0.8f, 0.5f)); // another Map picked mid-drag
    parameterBox().setSelectedId (2, juce::sendNotificationSync);
    drag.drag ({ s.getPositionOfValue (0.6), y });
    drag.release ({ s.getPositionOfValue (0.6), y });

    ASSERT_TRUE (pumpUntil ([&] { return ! a.received.empty(); }));
    EXPECT_EQ (a.received[0].index, 0);
    EXPECT_NEAR (a.received[0].value, 0.6f, 1e-3f);
    testing_support::pumpMessages (300);
    EXPECT_TRUE (b.received.empty());
}

TEST_F (GlobalPanelTest, TheSentValueIsHeldUntilTheMapPublishesItOrFor500Ms)
{
    auto& map = addMap (nextHandMadeId(), 0.2f, 0.5f);
    ASSERT_TRUE (listsMaps (1));
    click (expectedDot (0.2f, 0.5f));
    ASSERT_TRUE (near (valueSlider().getValue(), 0.2));

    // A Map that takes the command but does not change (as a Map whose own user is dragging
    // that parameter): its views keep 0.2.
    map.appliesValues = false;
    const auto sent = vantor::nowMs();
    stoppedAt = sent;
    dragSlider (0.2, 0.8);
    ASSERT_TRUE (pumpUntil ([&] { return ! map.received.empty(); }));
    const auto taken = vantor::nowMs();
    const auto& remotes = base.peers->remotes;
    ASSERT_TRUE (pumpUntil ([&] { return remotes.at (map.peers.id).stamp > taken; })) << "a view after the command";
    testing_support::pumpMessages (300); // several refreshes with the view still at 0.2
    EXPECT_TRUE (near (valueSlider().getValue(), 0.8, 1e-3)) << "held while the Map has not published";
    stoppedAt = sent + 499;
    testing_support::pumpMessages (200);
    EXPECT_TRUE (near (valueSlider().getValue(), 0.8, 1e-3)) << "held for up to 500 ms";
    stoppedAt = sent + 500;
    EXPECT_TRUE (pumpUntil ([&] { return near (valueSlider().getValue(), 0.2); })) << "then the published value";

    // A Map that publishes the value ends the hold at once, long before 500 ms.
    map.appliesValues = true;
    stoppedAt = vantor::nowMs();
    dragSlider (0.2, 0.7);
    ASSERT_TRUE (pumpUntil ([&] { return near (remotes.at (map.peers.id).view.values[0], 0.7, 1e-3); }));
    map.view.values[0] = 0.3f; // then its own host moves it on
    EXPECT_TRUE (pumpUntil ([&] { return near (valueSlider().getValue(), 0.3); }));
}

// --- The chooser --------------------------------------------------------------------------

// A pick from the target chooser arrives as the item id of the menu that was open; the list
// is rebuilt 12 times a second. Picks are resolved by instance, whatever joined or left.
TEST_F (GlobalPanelTest, APickFromAMenuOpenWhileMapsJoinOrLeaveSelectsTheMapPicked)
{
    const auto m1 = nextHandMadeId(), m2 = nextHandMadeId(), m3 = nextHandMadeId(), m4 = nextHandMadeId();
    addMap (m1, 0.2f, 0.5f, "Uno");
    addMap (m3, 0.5f, 0.2f, "Tres");
    ASSERT_TRUE (listsMaps (2));

    // What the chooser's menu holds when it opens: a copy of its items.
    auto openMenu = [&] { return *targetBox().getRootMenu(); };
    auto pick = [&] (const juce::PopupMenu& menu, const juce::String& text) {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text)
            {
                targetBox().setSelectedId (it.getItem().itemID); // as the menu's callback does
                testing_support::pumpMessages (20);
                return;
            }
        FAIL() << "no item " << text;
    };

    auto menu = openMenu();
    addMap (m2, 0.8f, 0.5f, "Dos"); // joins before "Tres" in the list
    ASSERT_TRUE (listsMaps (3));
    pick (menu, "Tres");
    EXPECT_EQ (panel->selectedInstance(), m3);
    EXPECT_EQ (targetBox().getText(), "Tres");

    menu = openMenu();
    maps.remove (m1);
    ASSERT_TRUE (listsMaps (2));
    pick (menu, "Dos");
    EXPECT_EQ (panel->selectedInstance(), m2);

    // A pick of a Map that left while the menu was open changes nothing.
    menu = openMenu();
    addMap (m4, 0.5f, 0.8f, "Cuatro");
    maps.remove (m3);
    ASSERT_TRUE (pumpUntil ([&] { return itemTexts (targetBox()).contains ("Cuatro") && ! itemTexts (targetBox()).contains ("Tres"); }));
    pick (menu, "Tres");
    EXPECT_EQ (panel->selectedInstance(), m2);
    EXPECT_EQ (targetBox().getText(), "Dos");

    // Slider moves and undo go to the Map picked.
    valueSlider().setValue (0.9, juce::sendNotificationSync);
    clickButton (undoButton());
    auto& picked = maps[m2];
    ASSERT_TRUE (pumpUntil ([&] { return picked.received.size() == 2; }));
    EXPECT_EQ (picked.received[0].kind, Command::SetValue);
    EXPECT_NEAR (picked.received[0].value, 0.9f, 1e-6f);
    EXPECT_EQ (picked.received[1].kind, Command::Undo);
    testing_support::pumpMessages (200);
    EXPECT_TRUE (maps[m4].received.empty());
}

// --- A Map going away ---------------------------------------------------------------------

TEST_F (GlobalPanelTest, WhenTheSelectedMapLeavesTheMapFallsBackToItselfAndTheSendToNoLink)
{
    const auto id = nextHandMadeId();
    addMap (id, 0.2f, 0.5f, "Sala");
    ASSERT_TRUE (listsMaps (1));
    click (expectedDot (0.2f, 0.5f));
    ASSERT_EQ (panel->selectedInstance(), id);

    maps.remove (id); // its view file goes at once; it is dropped on the next scan
    ASSERT_TRUE (listsMaps (0));
    EXPECT_EQ (panel->selectedInstance(), "");
    EXPECT_EQ (targetBox().getText(), isSend ? "" : "Esta instancia");
    for (juce::Component* control : { (juce::Component*) &targetBox(), (juce::Component*) &parameterBox(),
                                      (juce::Component*) &valueSlider(), (juce::Component*) &undoButton(),
                                      (juce::Component*) &redoButton() })
        EXPECT_EQ (control->isEnabled(), ! isSend) << control->getTitle();
}

// A real Map in another process: listed under its name, controlled by a drag and the buttons,
// and dropped about a second after its process is killed.
TEST_F (GlobalPanelTest, AMapInAnotherProcessIsControlledAndDroppedWhenItsProcessIsKilled)
{
    testing_support::MapAgent agent (root, group);
    ASSERT_EQ (agent.id.size(), 16u);
    ASSERT_EQ (agent.ask ("name Eco largo"), "ok");
    ASSERT_EQ (agent.ask ("set pan 1"), "ok");
    ASSERT_TRUE (listsMaps (1));
    ASSERT_TRUE (pumpUntil ([&] { return itemTexts (targetBox()).contains ("Eco largo"); }));
    ASSERT_TRUE (pumpUntil ([&] { return base.peers->remotes.at (agent.id).view.values[0] == 1.0f; }));

    click (expectedDot (1.0f, 0.5f));
    ASSERT_EQ (panel->selectedInstance(), agent.id);
    EXPECT_EQ (targetBox().getText(), "Eco largo");

    dragSlider (1.0, 0.25); // pan -0.5
    EXPECT_TRUE (eventually (agent, "value pan", "0.25"));
    EXPECT_EQ (agent.ask ("undo"), "Pan");
    clickButton (undoButton());
    EXPECT_TRUE (eventually (agent, "value pan", "1"));
    clickButton (redoButton());
    EXPECT_TRUE (eventually (agent, "value pan", "0.25"));
    EXPECT_TRUE (pumpUntil ([&] { return near (valueSlider().getValue(), 0.25); }));

    agent.kill();
    EXPECT_TRUE (pumpUntil ([&] { return panel->selectedInstance().empty() && targetBox().getNumItems() == listed (0); }));
    EXPECT_EQ (valueSlider().isEnabled(), ! isSend);
}

// --- Rendering ----------------------------------------------------------------------------

TEST_P (GlobalPanelRender, DotsHalosAndColoursWhereTheViewsPutThem)
{
    const juce::Colour disc { 0xFF090D18u };
    struct Spot
    {
        float p, q;
        std::uint32_t colour;
        std::uint8_t level;
    };
    // Up right, down left, and a corner of the pan/depth square, which lands on the circle.
    const Spot spots[] = { { 0.75f, 0.25f, 0xFFFFAE71u, 255 }, { 0.25f, 0.75f, 0xFF53D9EBu, 0 },
                           { 1.0f, 0.0f, 0xFFA5E27Cu, 128 } };
    std::vector<std::string> ids;
    for (const auto& s : spots)
    {
        auto& map = addMap (nextHandMadeId(), s.p, s.q);
        map.view.colour = s.colour & 0x7FFFFFFFu; // alpha is forced opaque
        map.view.level = s.level;
        ids.push_back (map.peers.id);
    }
    const juce::Colour coral (0xFFFA8686u); // the Map's own colour 7
    if (! isSend)
    {
        base.mapColour = 7;
        ASSERT_TRUE (pumpUntil ([&] { return base.ownView.colour == coral.getARGB(); }));
    }
    ASSERT_TRUE (listsMaps (3));
    click (expectedDot (0.25f, 0.75f));
    ASSERT_EQ (panel->selectedInstance(), ids[1]);
    testing_support::pumpMessages (100);

    const auto image = render (*panel, scale());
    for (size_t k = 0; k < std::size (spots); ++k)
    {
        const auto& s = spots[k];
        const auto centre = expectedDot (s.p, s.q);
        const juce::Colour colour (s.colour);
        const bool selected = k == 1;
        SCOPED_TRACE (centre.toString());
        EXPECT_LT (colourDistance (at (image, centre), selected ? juce::Colours::white : colour), 12) << "the dot";

        const float halo = (float) s.level * 5.0f / 255.0f + 3.0f;
        const auto inHalo = centre + juce::Point<float> (0.0f, halo - 1.2f);
        if (k == 0)
        {
            EXPECT_LT (colourDistance (at (image, inHalo), disc.interpolatedWith (colour, 0.35f)), 10) << "inside the halo";
            EXPECT_LT (colourDistance (at (image, centre + juce::Point<float> (0.0f, halo + 1.5f)), disc), 6) << "beyond it";
        }
        if (k == 1)
        {
            EXPECT_LT (colourDistance (at (image, centre + juce::Point<float> (0.0f, 5.0f)), disc), 6) << "level 0: radius 3";
        }
    }

    // The Map itself at pan 0 and depth 0, in the centre; the Send draws no own dot.
    const auto centre = expectedDot (0.5f, 0.5f);
    if (! isSend)
    {
        EXPECT_LT (colourDistance (at (image, centre), coral), 12) << "the Map's own dot";
    }
    else
    {
        EXPECT_GT (colourDistance (at (image, centre + juce::Point<float> (1.5f, 1.5f)), coral), 60);
    }

    // The cross through the centre in the variant's grid colour.
    EXPECT_LT (colourDistance (at (image, centre + juce::Point<float> (-40.0f, 0.0f)), variant().gridLines), 6);

    // The selected Map's name right-aligned left of the square and its depth ("Detrás 50")
    // right of it, in its colour.
    auto inkOf = [&] (juce::Rectangle<int> box, juce::Colour ink) {
        int count = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                count += colourDistance (pixelAt (image, x, y, scale()), ink) < 40 ? 1 : 0;
        return count;
    };
    const auto nameArea = panel->nameArea();
    EXPECT_GT (inkOf (nameArea.withTrimmedLeft (nameArea.getWidth() - 80), juce::Colour (0xFF53D9EBu)), 10);
    EXPECT_EQ (inkOf (nameArea.withWidth (nameArea.getWidth() - 90), juce::Colour (0xFF53D9EBu)), 0) << "right-aligned";
    EXPECT_GT (inkOf (panel->depthArea().withWidth (60), juce::Colour (0xFF53D9EBu)), 10);
    // The title in the variant's text colour.
    EXPECT_GT (inkOf ({ 10, 5, 120, 25 }, variant().text), 10);
}

// --- A hostile directory ------------------------------------------------------------------

TEST_F (GlobalPanelTest, AHostileGroupDirectoryNeitherHangsNorBreaksThePanel)
{
    const auto valid = nextHandMadeId();
    addMap (valid, 0.3f, 0.3f, "Sigue aqui");
    std::string longName;
    for (int i = 0; i < 32; ++i)
        longName += "\xC3\xB1"; // 64 bytes of two-byte characters
    addMap (nextHandMadeId(), 0.7f, 0.3f, longName);
    const auto broken = nextHandMadeId();
    addMap (broken, 0.3f, 0.7f, "\xC3");
    const juce::File directory (vantor::Peers::directoryFor (root, group));
    ASSERT_TRUE (listsMaps (3));
    click (expectedDot (0.3f, 0.7f));
    ASSERT_EQ (panel->selectedInstance(), broken);

    // Files appear and vanish while the panel refreshes and paints: view names with bad ids,
    // views of the wrong size or a directory in their place, a link, command files for this
    // instance with garbage, files of other programs.
    std::atomic<bool> stop { false };
    std::thread churn ([&] {
        const std::string dir = directory.getFullPathName().toStdString();
        const std::string ownCommand = dir + "/c-" + base.instanceId.toStdString() + "-0123456789abcdef-";
        const std::string folder = dir + "/v-00000000eeee0000", link = dir + "/v-00000000dddd0000";
        for (int round = 0; ! stop; ++round)
        {
            char wrongSize[40];
            std::snprintf (wrongSize, sizeof (wrongSize), "/v-00000000ffff%04d", round % 10000);
            const std::string names[] = { dir + "/v-ZZZZ", dir + wrongSize, ownCommand + std::to_string (round),
                                          dir + "/notes.txt" };
            for (const auto& name : names)
            {
                juce::File (name).replaceWithText (juce::String::repeatedString ("x", round % 400));
                ::chmod (name.c_str(), 0600);
            }
            ::mkdir (folder.c_str(), 0700);
            [[maybe_unused]] const int linked = ::symlink ("/etc/passwd", link.c_str());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            for (const auto& name : names)
                ::unlink (name.c_str());
            ::rmdir (folder.c_str());
            ::unlink (link.c_str());
        }
    });
    const auto end = juce::Time::getMillisecondCounter() + 1500;
    int renders = 0;
    while (juce::Time::getMillisecondCounter() < end)
    {
        testing_support::pumpMessages (20);
        renders += render (*panel).isValid() ? 1 : 0;
    }
    stop = true;
    churn.join();

    EXPECT_GT (renders, 10);
    const auto texts = itemTexts (targetBox());
    EXPECT_EQ (texts.size(), listed (3));
    EXPECT_TRUE (texts.contains ("Sigue aqui"));
    EXPECT_TRUE (texts.contains (juce::String::fromUTF8 (longName.c_str())));
    EXPECT_TRUE (texts.contains ("Map " + juce::String (broken.substr (12))));
    EXPECT_EQ (panel->selectedInstance(), broken);
}

TEST_F (GlobalPanelTest, SixtyFourMapsAtOnce)
{
    HandMadeMaps many (root, group, 5); // a slower tick keeps 64 scanning peers cheap
    const int others = isSend ? 64 : 63;
    for (int k = 0; k < others; ++k)
    {
        auto& map = many.add (nextHandMadeId(), "Mapa " + std::to_string (k));
        HandMadeMaps::place (map.view, (float) (k % 8) / 7.0f, (float) (k / 8) / 7.0f);
        map.view.level = (std::uint8_t) (k * 4);
    }
    ASSERT_TRUE (pumpUntil ([&] { return targetBox().getNumItems() == 64; }, 10000));
    EXPECT_EQ (panel->titleText(), "MAPA GLOBAL  /  64 EFECTOS");
    EXPECT_EQ (targetBox().getItemText (63), "Mapa " + juce::String (others - 1));
    click (expectedDot (1.0f, 1.0f));
    EXPECT_FALSE (panel->selectedInstance().empty());
    const auto image = render (*panel, 2.0f);
    EXPECT_TRUE (image.isValid());
}
