/*
 * Draws a square map with one dot per instance in the current group and lets the user pick one
 * instance and one of its values to edit. A 12 Hz timer refreshes the group, colour and name
 * controls from the processor, rebuilds the target list only when the instances or their names
 * change, and loads the value slider from the selected instance unless a recently sent value is
 * still being held. Values, undo and redo go to the own instance through applyCommand or to a
 * remote instance through the peer network. The Map variant includes itself, identified by an
 * empty id, and publishes a colour and name; the Send variant lists only remote instances and
 * borrows copies of the Map's parameters to format and step their values.
 */
#include "ui/panels/GlobalPanel.h"

#include "ui/kit/Palette.h"
#include "ui/kit/Surfaces.h"
#include "ui/panels/PositionGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantor
{
namespace
{
// refreshHz sets the timer rate; the layout constants give the map square, footerHeight and
// squareInset setting its side, and the dot and halo sizes used by paintInstance.
constexpr int refreshHz = 12;
constexpr float headerHeight = 35.0f, mapTopGap = 4.0f, footerHeight = 36.0f, squareInset = 8.0f;
constexpr float clickMargin = 5.0f, pickRadius = 18.0f;
constexpr float dotDiameter = 6.0f, haloBase = 3.0f, haloRange = 5.0f, haloAlpha = 0.35f;

// A sent value is shown until the target publishes it, at most this long: a remote edit's
// round trip (command scan, apply, view write, our scan) takes up to about 350 ms.
constexpr std::uint64_t remoteHoldMs = 500;
// The own instance applies at once; the view catches up within a tick.
constexpr std::uint64_t ownHoldMs = 60;
// Closer than this, a published value is the value sent (the Map ignores smaller changes).
constexpr float sameValue = 1.0e-5f;

constexpr int maxValueText = 32;
// Group ids in the chooser run from 1 for "no group" to numGroups + 1, each one more than the
// processor's mapGroup.
constexpr int numGroups = InstanceIdentity::maxGroup;

const char* const ownLabel = "Esta instancia";

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Parameter chooser labels, by peer parameter index.
juce::String parameterLabel (int index)
{
    // Band fields repeat in this order for every band, so a band index's field is its offset
    // modulo numBandFields.
    static const char* const fieldLabels[numBandFields] { "Frecuencia", "Ganancia", "Q", "Estéreo/M/S",
                                                          "Pan de banda", "Tipo de filtro", "Pendiente" };
    if (index == 0) return "Panorama";
    if (index == 1) return "Anchura";
    if (index == 2) return "Mono";
    if (index == numPeerValues - 1) return "Profundidad";
    // Indices 0 to 2 are global values and the last is depth; index 3 is band 1's first field, and
    // index 10 is band 2's first field.
    const int k = index - 3;
    return "B" + juce::String (k / numBandFields + 1) + utf8 (" \xc2\xb7 ") + utf8 (fieldLabels[k % numBandFields]);
}

juce::Colour opaque (std::uint32_t argb) { return juce::Colour (argb).withAlpha ((juce::uint8) 0xFF); }

// The value a Map publishes after being sent `v`: its parameter snaps to its steps.
float publishedValue (const juce::RangedAudioParameter* parameter, float v)
{
    // Without a parameter the value is only clamped; with one it is snapped by converting to the
    // plain value and back.
    const float clamped = juce::jlimit (0.0f, 1.0f, v);
    return parameter != nullptr ? parameter->convertTo0to1 (parameter->convertFrom0to1 (clamped)) : clamped;
}
} // namespace

const GlobalPanel::Variant GlobalPanel::mapVariant { true, juce::Colour (0xFFCABEDCu), positionGridLines,
                                                     "Mapa privado" };
const GlobalPanel::Variant GlobalPanel::sendVariant { false, juce::Colour (0xFFB2C2D5u), juce::Colour (0xFF263448u),
                                                      "Sin enlace" };

GlobalPanel::GlobalPanel (ProcessorBase& p, const Variant& v, Peers::Clock c)
    : processor (p), variant (v), clock (c)
{
    if (! variant.ownInstance)
    {
        // The Send has no Map parameters of its own, so each Map parameter whose id matches a peer
        // index is kept to format and step that index's values.
        for (auto& parameter : mapParameters())
        {
            const auto id = parameter->getParameterID();
            for (int k = 0; k < numPeerValues; ++k)
                if (peerParameterId (k) == id)
                    parameterMirrors[(size_t) k] = std::move (parameter);
        }
    }

    buildGroupColourAndName();
    buildTargetAndParameter();
    buildValueSlider();
    buildButtons();

    // The backdrop is added first so it lies behind every other child.
    addAndMakeVisible (backdrop);
    for (auto* child : std::initializer_list<juce::Component*> { &groupBox, &colourBox, &nameEditor, &targetBox,
                                                                &parameterBox, &valueSlider, &undoButton, &redoButton })
        addAndMakeVisible (child);
    // The Send publishes neither colour nor name.
    colourBox.setVisible (variant.ownInstance);
    nameEditor.setVisible (variant.ownInstance);

    refresh();
    startTimerHz (refreshHz);
}

GlobalPanel::~GlobalPanel() = default;

// --- Construction -------------------------------------------------------------------------

void GlobalPanel::buildGroupColourAndName()
{
    groupBox.setTitle ("Grupo");
    // Item id 1 stands for group 0, so each group's id is one more than its number; "Grupo 3" has
    // id 4.
    groupBox.addItem (variant.noGroup, 1);
    for (int group = 1; group <= numGroups; ++group)
        groupBox.addItem ("Grupo " + juce::String (group), group + 1);
    groupBox.onChange = [this] {
        // Id 0 means nothing is selected, as after setSelectedId (0); it is ignored so the
        // processor's group is never set to -1.
        if (const int id = groupBox.getSelectedId(); id != 0)
        {
            processor.mapGroup = id - 1;
            processor.nonParameterStateChanged();
        }
    };

    colourBox.setTitle ("Color");
    for (size_t k = 0; k < colourNames.size(); ++k)
        colourBox.addItem (colourNames[k], (int) k + 1);
    colourBox.onChange = [this] {
        if (const int id = colourBox.getSelectedId(); id != 0)
        {
            processor.mapColour = id - 1;
            processor.nonParameterStateChanged();
        }
    };

    const juce::String nameTitle ("Nombre de esta instancia");
    nameEditor.setTitle (nameTitle);
    // Typing is limited to the maximum name length the instance identity allows.
    nameEditor.setInputRestrictions (InstanceIdentity::maxNameLength);
    nameEditor.setTextToShowWhenEmpty (nameTitle, juce::Colour (0xFFCABEDCu));
    nameEditor.onReturnKey = [this] { commitName(); };
    nameEditor.onFocusLost = [this] { commitName(); };
}

void GlobalPanel::buildTargetAndParameter()
{
    targetBox.setTitle ("Instancia controlada");
    targetBox.onChange = [this] { pickTarget(); };

    parameterBox.setTitle (utf8 ("Parámetro"));
    // Item ids are peer indices plus one, which selectedIndex undoes.
    for (int index = 0; index < numPeerValues; ++index)
        parameterBox.addItem (parameterLabel (index), index + 1);
    parameterBox.setSelectedId (1, juce::dontSendNotification);
    parameterBox.onChange = [this] { updateControl(); };
}

void GlobalPanel::buildValueSlider()
{
    valueSlider.setTitle ("Valor de la instancia seleccionada");
    valueSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    valueSlider.setTextBoxStyle (juce::Slider::TextBoxRight, true, 68, 23);
    // The slider works in normalised values from 0 to 1, the form commands carry; text is
    // formatted by the parameter behind the selected index.
    valueSlider.setRange (0.0, 1.0, 0.0);
    valueSlider.textFromValueFunction = [this] (double value) {
        const auto* parameter = parameterAt (selectedIndex());
        return parameter != nullptr ? parameter->getText ((float) value, maxValueText) : juce::String();
    };

    // A drag sends once, at its end, to what was selected when it began; clicks and keyboard
    // steps send at once.
    valueSlider.onDragStart = [this] {
        // The target and index are captured at drag start so a selection change during the drag
        // cannot redirect the value sent at its end.
        dragging = true;
        dragTarget = selectedTarget;
        dragIndex = selectedIndex();
    };
    valueSlider.onDragEnd = [this] {
        // The dragging check keeps an end without a matching start from sending.
        if (dragging)
            sendValue (dragTarget, dragIndex);
        dragging = false;
    };
    // Changes made with dontSendNotification, as updateControl does, do not reach this callback,
    // so loading a shown value never sends it back.
    valueSlider.onValueChange = [this] {
        if (! dragging)
            sendValue (selectedTarget, selectedIndex());
    };
}

void GlobalPanel::buildButtons()
{
    undoButton.setButtonText ("Deshacer");
    undoButton.setTitle ("Deshacer");
    undoButton.onClick = [this] { undoOrRedo (Peers::Command::undo()); };
    redoButton.setButtonText ("Rehacer");
    redoButton.setTitle ("Rehacer");
    redoButton.onClick = [this] { undoOrRedo (Peers::Command::redo()); };
}

// --- The group ----------------------------------------------------------------------------

bool GlobalPanel::networkCurrent() const
{
    // Remote instances count only while the network is open for this instance's current group.
    return processor.peers->isOpenFor (processor.mapGroup.load());
}

template <typename Visit>
void GlobalPanel::forEachInstance (Visit&& visit) const
{
    // The own instance is visited with an empty id, the same value selectedTarget uses to mean the
    // own instance.
    static const std::string own;
    if (variant.ownInstance)
        visit (own, processor.ownView);
    // Remote instances are listed only while networkCurrent holds; otherwise only the Map's own
    // instance is visited.
    if (networkCurrent())
        for (const auto& [id, remote] : processor.peers->remotes)
            visit (id, remote.view);
}

juce::String GlobalPanel::displayName (const std::string& id, const PeerView& view)
{
    // The name buffer need not be null-terminated, so its length is bounded by the buffer size.
    const auto length = (int) strnlen (view.name, sizeof (view.name));
    if (juce::CharPointer_UTF8::isValidString (view.name, length))
    {
        const auto name = juce::String::fromUTF8 (view.name, length);
        if (name.trim().isNotEmpty())
            return name;
    }
    // Invalid UTF-8 or a blank name falls back to "Map " and the id's last four characters, or the
    // whole id when it is shorter.
    return "Map " + juce::String (id.substr (id.size() >= 4 ? id.size() - 4 : 0));
}

const PeerView* GlobalPanel::selectedView() const
{
    // An empty target is the own instance in the Map; the Send has no own view and shows nothing.
    if (selectedTarget.empty())
        return variant.ownInstance ? &processor.ownView : nullptr;
    // A remote target that has left the list, or any remote when the network is not current,
    // yields null, which disables the controls in updateControl.
    if (! networkCurrent())
        return nullptr;
    const auto& remotes = processor.peers->remotes;
    const auto found = remotes.find (selectedTarget);
    return found != remotes.end() ? &found->second.view : nullptr;
}

juce::String GlobalPanel::titleText() const
{
    const int group = processor.mapGroup.load();
    const bool current = networkCurrent();
    const int remotes = current ? (int) processor.peers->remotes.size() : 0;

    // The Send reports no link when ungrouped and an empty group when the network is current but
    // holds no Map.
    if (! variant.ownInstance)
    {
        if (group == 0)
            return "CONTROL DEL RETORNO  /  SIN ENLACE";
        if (current && remotes == 0)
            return "SIN VANTOR MAP EN ESTE GRUPO";
    }
    // A group is set but the network is not open at all, so no count is meaningful.
    if (group != 0 && ! processor.peers->isOpen())
        return "MAPA GLOBAL  /  ENLACE NO DISPONIBLE";

    // The Map counts itself; a Map with two remote instances reads "3 EFECTOS".
    const int n = (variant.ownInstance ? 1 : 0) + remotes;
    return "MAPA GLOBAL  /  " + juce::String (n) + (n == 1 ? " EFECTO" : " EFECTOS");
}

// --- Refreshing ---------------------------------------------------------------------------

void GlobalPanel::timerCallback()
{
    refresh();
}

void GlobalPanel::refresh()
{
    // The chooser ids are one more than the stored values, matching their onChange handlers.
    showChoice (groupBox, shownGroupId, processor.mapGroup.load() + 1);
    showChoice (colourBox, shownColourId, processor.mapColour.load() + 1);
    // Typed text waits for Return or focus loss, whatever the focus is meanwhile.
    if (! nameEditor.hasKeyboardFocus (true) && nameEditor.getText() == shownName)
        showName();

    // The target list is brought up to date first, since holding and updateControl both depend on
    // which target is selected.
    updateTargetList();
    if (! holding (clock()))
        updateControl();
    repaint();
}

// A chooser reports a pick asynchronously: it is set from the state only when the state
// changed (restored by the host, say), so a refresh between a pick and its report cannot undo it.
void GlobalPanel::showChoice (juce::ComboBox& box, int& shownId, int id)
{
    // Only a change of the stored value reaches the chooser, which is what keeps an unreported
    // pick in place.
    if (id == shownId)
        return;
    box.setSelectedId (id, juce::dontSendNotification);
    shownId = id;
}

void GlobalPanel::updateTargetList()
{
    std::vector<std::string> ids;
    juce::StringArray names;
    forEachInstance ([&] (const std::string& id, const PeerView& view) {
        ids.push_back (id);
        names.add (id.empty() ? juce::String (ownLabel) : displayName (id, view));
    });
    // Rebuilding the chooser would reset an open menu, so it is rebuilt only when an id or a name
    // changes.
    if (ids == targets && names == targetNames)
        return;

    // Each instance keeps its item id while it stays listed; a new one takes the next id, never
    // reused, and ids of instances that left are dropped. With A as 1 and B as 2, if B leaves and
    // C joins, C gets 3, so a stale pick of 2 matches nothing.
    std::map<std::string, int, std::less<>> keptIds;
    targetItemIds.clear();
    for (const auto& id : ids)
    {
        const auto known = itemIds.find (id);
        const int itemId = known != itemIds.end() ? known->second : ++lastItemId;
        keptIds[id] = itemId;
        targetItemIds.push_back (itemId);
    }
    itemIds = std::move (keptIds);
    targets = std::move (ids);
    targetNames = std::move (names);

    // The list is cleared and refilled without notifications, so pickTarget is not run by the
    // rebuild itself.
    targetBox.clear (juce::dontSendNotification);
    for (size_t i = 0; i < targets.size(); ++i)
        targetBox.addItem (targetNames[(int) i], targetItemIds[i]);
    updateTarget();
}

void GlobalPanel::updateTarget()
{
    // A selected instance that is still listed keeps its item; otherwise the selection falls back
    // to the own instance in the Map, or to no item in the Send.
    const auto found = std::find (targets.begin(), targets.end(), selectedTarget);
    if (found != targets.end())
    {
        targetBox.setSelectedId (targetItemIds[(size_t) (found - targets.begin())], juce::dontSendNotification);
        return;
    }
    selectedTarget.clear();
    // The Map's first item is itself; the Send's list has no item that means no link.
    targetBox.setSelectedId (variant.ownInstance && ! targets.empty() ? targetItemIds.front() : 0,
                             juce::dontSendNotification);
}

// The chooser reports an item id; the instance it stands for is found by that id, so a pick
// from a menu that was open while the list changed selects the instance that was picked, and
// one whose instance has left changes nothing.
void GlobalPanel::pickTarget()
{
    const int itemId = targetBox.getSelectedId();
    const auto found = std::find (targetItemIds.begin(), targetItemIds.end(), itemId);
    // An id of 0 or one no longer listed leaves selectedTarget unchanged; updateTarget then shows
    // the current target again.
    if (itemId > 0 && found != targetItemIds.end())
        selectedTarget = targets[(size_t) (found - targetItemIds.begin())];
    updateTarget();
    updateControl();
}

int GlobalPanel::selectedIndex() const
{
    const int id = parameterBox.getSelectedId();
    // Ids 0 (no item) and 1 both give index 0; any other id is one above its index.
    return id < 2 ? 0 : id - 1;
}

const juce::RangedAudioParameter* GlobalPanel::parameterAt (int index) const
{
    // A mirrored Map parameter takes precedence; otherwise the processor supplies the parameter
    // for that index, which may be null.
    if (const auto& mirror = parameterMirrors[(size_t) index])
        return mirror.get();
    return processor.peerParameter (index);
}

void GlobalPanel::updateControl()
{
    // During a drag the slider shows the user's value, and refreshing it would move it under the
    // pointer.
    if (dragging)
        return;

    const auto* view = selectedView();
    // With no view every control is disabled and the slider keeps its last value.
    for (auto* control : std::initializer_list<juce::Component*> { &targetBox, &parameterBox, &valueSlider,
                                                                   &undoButton, &redoButton })
        control->setEnabled (view != nullptr);

    if (view != nullptr)
    {
        const int index = selectedIndex();
        const auto* parameter = parameterAt (index);
        const int steps = parameter != nullptr ? parameter->getNumSteps() : 0;
        const bool discrete = parameter != nullptr && parameter->isDiscrete() && steps >= 2;
        // A discrete parameter with n steps gets an interval of 1/(n - 1), so a four-step
        // parameter moves in thirds; other parameters move freely.
        valueSlider.setRange (0.0, 1.0, discrete ? 1.0 / (steps - 1) : 0.0);

        // The own instance is read from its parameter directly; a remote instance from the values
        // it last published.
        const bool live = selectedTarget.empty() && parameter != nullptr;
        const float value = live ? finiteNormalisedValue (*parameter) : view->values[index];
        valueSlider.setValue (value, juce::dontSendNotification);
        valueSlider.updateText();
    }
    repaint();
}

// Whether the slider still shows a value sent and not yet published. The hold ends for good
// when the target publishes that value (later changes of the target show at once), when 500 ms
// have passed, or when another instance or parameter is shown.
bool GlobalPanel::holding (std::uint64_t now)
{
    // Expiry is checked first, and until set to 0 keeps the hold ended on every later call.
    if (now >= hold.until)
        return false;
    // A hold on the own instance does not wait for a published value and lasts its full 60 ms.
    if (! hold.untilPublished)
        return true;
    const auto* view = selectedView();
    const bool stillAwaited = hold.target == selectedTarget && hold.index == selectedIndex() && view != nullptr
                              && std::abs (view->values[hold.index] - hold.value) >= sameValue;
    // Once the awaited value appears or the selection changes, the hold is cleared, so later
    // changes of the target show on the next refresh.
    if (! stillAwaited)
        hold.until = 0;
    return stillAwaited;
}

// --- Editing ------------------------------------------------------------------------------

void GlobalPanel::sendValue (const std::string& target, int index)
{
    // The slider holds a normalised value, which is what setValue commands carry.
    const float v = (float) valueSlider.getValue();
    const auto command = Peers::Command::setValue (index, v);
    const auto now = clock();

    if (target.empty())
    {
        // The Send has no own instance to apply a value to, so an empty target sends nothing and
        // starts no hold.
        if (! variant.ownInstance)
            return;
        // The own instance takes the remote path too: a named undo step, the host informed.
        processor.applyCommand (command);
        hold = { now + ownHoldMs, target, index, v, false };
        return;
    }
    sendToRemote (target, command);
    // The held value is the one the Map will publish after snapping, so a stepped parameter can
    // match it and end the hold before 500 ms.
    hold = { now + remoteHoldMs, target, index, publishedValue (parameterAt (index), v), true };
}

bool GlobalPanel::sendToRemote (const std::string& target, Peers::Command command)
{
    // Returns false when the network is not current for this group or the peers refuse the
    // command; the panel's callers do not check the result.
    return networkCurrent() && processor.peers->command (target, command);
}

void GlobalPanel::undoOrRedo (Peers::Command command)
{
    // Undo and redo follow the selected target: a remote target receives the command, the own
    // instance applies it, and the Send with no target does nothing.
    if (! selectedTarget.empty())
        sendToRemote (selectedTarget, command);
    else if (variant.ownInstance)
        processor.applyCommand (command);
}

void GlobalPanel::commitName()
{
    // showName then loads the stored name back, so the editor shows what the processor kept rather
    // than what was typed.
    processor.setMapName (nameEditor.getText()); // trimmed, at most 16 characters
    processor.nonParameterStateChanged();
    showName();
}

void GlobalPanel::showName()
{
    // shownName is what refresh compares the editor's text against to tell whether the user has
    // typed.
    shownName = processor.instanceName();
    nameEditor.setText (shownName, false);
}

// --- Geometry -----------------------------------------------------------------------------

juce::Rectangle<float> GlobalPanel::mapSquare() const
{
    const auto bounds = getLocalBounds().toFloat();
    // The square's side is the height left after header and footer, less the inset, never
    // negative; a 400-pixel panel gives a side of 321.
    const float room = std::max (0.0f, std::max (0.0f, bounds.getHeight() - headerHeight) - footerHeight);
    const float side = std::max (0.0f, room - squareInset);
    // The square is centred horizontally and starts just below the header.
    return { bounds.getX() + (bounds.getWidth() - side) / 2.0f, bounds.getY() + headerHeight + mapTopGap, side, side };
}

// Pan across and depth downwards fill the square; the square is mapped onto its inscribed
// disc along each ray from the centre, so the square's corners land on the circle.
juce::Point<float> GlobalPanel::dotPosition (const PeerView& view) const
{
    // Pan (index 0) and depth (the last index) are mapped from 0 to 1 onto -1 to 1.
    const float a = 2.0f * view.values[0] - 1.0f;
    const float b = 2.0f * view.values[numPeerValues - 1] - 1.0f;
    const float d = std::sqrt (a * a + b * b);
    const float m = std::max (std::abs (a), std::abs (b));
    // Each point is scaled along its ray by its larger coordinate over its length: a corner (1, 1)
    // lands at about (0.707, 0.707) on the circle, an edge midpoint (1, 0) stays put, and the
    // centre, where the length is zero, stays at the centre.
    const juce::Point<float> onDisc = d != 0.0f ? juce::Point<float> (a * m / d, b * m / d) : juce::Point<float>();
    const auto square = mapSquare();
    return square.getCentre() + onDisc * (square.getWidth() / 2.0f);
}

juce::Rectangle<int> GlobalPanel::nameArea() const
{
    // The name area spans from the left margin to 30 pixels short of the square, and is empty when
    // the square leaves no room.
    return { 14, 47, std::max (0, juce::roundToInt (mapSquare().getX()) - 30), 20 };
}

juce::Rectangle<int> GlobalPanel::depthArea() const
{
    // The depth text sits just right of the square, level with the name.
    return { juce::roundToInt (mapSquare().getRight()) + 16, 47, 120, 20 };
}

// --- Mouse --------------------------------------------------------------------------------

void GlobalPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto square = mapSquare();
    const auto reach = square.expanded (clickMargin);
    // Presses outside the square plus a five-pixel margin leave the selection alone.
    if (! reach.contains (e.position)) // left and top edges inclusive, right and bottom exclusive
        return;

    // The dot nearest the press within pickRadius is selected; a press that reaches no dot keeps
    // the current selection.
    float best = pickRadius;
    forEachInstance ([&] (const std::string& id, const PeerView& view) {
        const float distance = e.position.getDistanceFrom (dotPosition (view));
        if (distance < best)
        {
            best = distance;
            selectedTarget = id;
        }
    });
    // The chooser and slider are brought in line with the target the click may have selected.
    updateTarget();
    updateControl();
}

// --- Layout and painting ------------------------------------------------------------------

GlobalPanel::Backdrop::Backdrop (const GlobalPanel& owner) : panel (owner)
{
    // The backdrop is drawn once into an image and reused, while the dots above it repaint on
    // every refresh.
    setBufferedToImage (true);
    // Clicks pass through the backdrop so the panel's own mouseDown receives them.
    setInterceptsMouseClicks (false, false);
}

void GlobalPanel::Backdrop::paint (juce::Graphics& g)
{
    qor::screen (g, getLocalBounds().toFloat(), qor::vantor);
    // The backdrop covers the panel exactly, so the panel's square coordinates apply to it
    // unchanged.
    drawPositionGrid (g, panel.mapSquare(), panel.variant.gridLines);
}

void GlobalPanel::resized()
{
    backdrop.setBounds (getLocalBounds());
    auto area = getLocalBounds().reduced (10, 5);

    // The top row is filled from the right: group, colour, then name.
    auto top = area.removeFromTop (25);
    groupBox.setBounds (top.removeFromRight (116));
    colourBox.setBounds (top.removeFromRight (112).reduced (4, 0));
    nameEditor.setBounds (top.removeFromRight (150).reduced (4, 0));

    // The bottom row holds target and parameter from the left, redo and undo from the right, and
    // the slider in the space between.
    auto bottom = area.removeFromBottom (26);
    targetBox.setBounds (bottom.removeFromLeft (125));
    parameterBox.setBounds (bottom.removeFromLeft (125).reduced (4, 0));
    redoButton.setBounds (bottom.removeFromRight (57).reduced (2, 0));
    undoButton.setBounds (bottom.removeFromRight (67).reduced (2, 0));
    valueSlider.setBounds (bottom.reduced (5, 0));
}

void GlobalPanel::paintOverChildren (juce::Graphics& g)
{
    g.setFont (juce::Font (11.0f));
    g.setColour (variant.text);
    // Drawn over the children, so the title, dots and selection stay above the backdrop.
    g.drawText (titleText(), juce::Rectangle<int> (10, 5, 280, 25), juce::Justification::centredLeft, true);

    // Dots are drawn in forEachInstance order, the own instance first, so remote dots cover it
    // where they overlap.
    forEachInstance ([&] (const std::string& id, const PeerView& view) { paintInstance (g, id, view); });
    paintSelection (g);
}

void GlobalPanel::paintInstance (juce::Graphics& g, const std::string& id, const PeerView& view) const
{
    const auto colour = opaque (view.colour);
    const auto centre = dotPosition (view);
    // The halo radius grows from 3 to 8 pixels with the published level: 0 gives 3 and 255 gives
    // 8.
    const float halo = (float) view.level * haloRange / 255.0f + haloBase;

    g.setColour (colour.withAlpha (haloAlpha));
    g.fillEllipse (juce::Rectangle<float> (2.0f * halo, 2.0f * halo).withCentre (centre));
    // The selected instance's dot is drawn white; the others keep their own colour.
    g.setColour (id == selectedTarget ? juce::Colours::white : colour);
    g.fillEllipse (juce::Rectangle<float> (dotDiameter, dotDiameter).withCentre (centre));
}

void GlobalPanel::paintSelection (juce::Graphics& g) const
{
    const auto* view = selectedView();
    if (view == nullptr)
        return;

    g.setColour (opaque (view->colour));
    // The own instance is named by the processor's id, so its fallback name uses the same last
    // characters as remote ones.
    const auto id = selectedTarget.empty() ? processor.instanceId.toStdString() : selectedTarget;
    g.drawText (displayName (id, *view), nameArea(), juce::Justification::centredRight, true);
    // Depth is the last value, mapped to -1 to 1 as in dotPosition before being formatted.
    g.drawText (positionDepthText (2.0f * view->values[numPeerValues - 1] - 1.0f), depthArea(),
                juce::Justification::centredLeft, true);
}
} // namespace vantor
