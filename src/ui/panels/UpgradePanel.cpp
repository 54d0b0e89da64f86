/*
 * Shows the upgrade offer and then the three lines and bar that follow it, and turns button clicks
 * into calls on the flow. The flow reports back through its listener calls: a new offer or a
 * closed one goes to the owner, while messages and progress change this panel directly. The two
 * layouts replace each other, and showingMessage says which is up; the meaning of a button number,
 * the labels that may be rewritten and the bar all depend on it.
 */
#include "UpgradePanel.h"

namespace ConfigPanel
{
namespace
{
constexpr int offerTop = 24;
constexpr int progressTop = offerTop + 60;

// The text buttons by their number: the offer's, then the one under the progress lines.
constexpr int upgradeButton = 0, ignoreButton = 1;
// The same number as upgradeButton: the layouts are never up together, and each numbers its
// buttons from 0.
constexpr int closeButton = 0;
}

UpgradePanel::UpgradePanel (Listener& o, Midi::UpgradeOfferFlow& f)
    : BasePanel ("Upgrade"),
      owner (o),
      flow (f)
{
    setSize (width, height);
    flow.addListener (this);
}

UpgradePanel::~UpgradePanel()
{
    // The flow outlives the panel, so it must not be left holding a listener that is gone.
    flow.removeListener (this);
}

//==============================================================================
void UpgradePanel::deviceSelected (const Midi::DeviceView* device, const Tracker*)
{
    flow.deviceSelected (device);
}

void UpgradePanel::controlButtonClicked (bool isTextButton, int index, bool)
{
    if (! isTextButton)
        return;

    // Decides what button 0 means: "Close" under the message lines, "Upgrade" under the offer.
    if (showingMessage)
    {
        if (index == closeButton)
            flow.close();
    }
    else if (index == upgradeButton)
    {
        flow.upgrade();
    }
    else if (index == ignoreButton)
    {
        flow.ignore();
    }
}

//==============================================================================
void UpgradePanel::upgradeOffered()                                     { owner.upgradeOffered(); }
void UpgradePanel::upgradeMessageChanged (const Midi::UpgradeMessage& m) { show (m); }
void UpgradePanel::upgradeOfferClosed()                                 { owner.upgradePanelDismissed(); }

void UpgradePanel::upgradeProgressChanged (Midi::UpgradeProgress p)
{
    if (p == progress)
        return;

    progress = p;
    scheduleRepaint();
}

//==============================================================================
void UpgradePanel::beginLayout()
{
    // The progress is left alone here; clearing showingMessage is enough to hide the bar.
    removeControls();
    message = {};
    showingMessage = false;
}

void UpgradePanel::showOffer()
{
    beginLayout();

    juce::Point<int> at { firstControlWithTitle.x, offerTop };
    const auto text = flow.describeOffer();

    for (const auto& block : text.blocks)
    {
        addLabel (at, block.heading, Body);

        for (const auto& [name, value] : { std::pair<juce::String, juce::String> ("Installed:", block.installed),
                                           std::pair<juce::String, juce::String> ("Available:", block.available) })
        {
            // addLabel moves the point it is given down, so each column gets its own copy and the
            // next row starts below the taller of the two.
            juce::Point<int> left { at.x + 12, at.y }, right { at.x + 92, at.y };
            addLabel (left, name, FieldName);
            addLabel (right, value, Body);
            at.y = juce::jmax (left.y, right.y);
        }
    }

    if (text.mustInstall.isNotEmpty())
    {
        at.y += 8;
        addLabel (at, text.mustInstall, Body);
    }

    at += { 10, 8 };
    juce::Point<int> upgradeAt { at.x + 100, at.y };
    // Added before "Ignore" although it stands to its right, because the order of adding gives the
    // number: this must be button 0, also when there is no "Ignore".
    getTextButton (addTextButton (upgradeAt, "Upgrade", 84))->setName ("upgrade");

    if (text.ignorable)
        getTextButton (addTextButton (at, "Ignore", 72))->setName ("ignore");

    setSize (width, height);
    applyColours();
    scheduleRepaint();
}

void UpgradePanel::show (const Midi::UpgradeMessage& m)
{
    // Other words end the transfer the bar was for.
    if (! (m == message) && progress.total > 0)
    {
        progress = {};
        scheduleRepaint();
    }

    // Progress during a transfer only changes the words; the controls stay.
    if (showingMessage && m.withClose == message.withClose)
    {
        // Labels 0 to 2 are the message lines, as the layout below adds them first after removing
        // everything else. A change of withClose needs that full layout, since a button comes or
        // goes.
        for (int i = 0; i < 3; ++i)
            getLabel (i)->setText (m.lines[(size_t) i], juce::dontSendNotification);

        message = m;
        return;
    }

    beginLayout();
    showingMessage = true;

    juce::Point<int> at { firstControlWithTitle.x, progressTop };
    addLabel (at, m.lines[0], Body);
    addLabel (at, m.lines[1], Body);
    at.y += 8;
    addLabel (at, m.lines[2], Body);

    if (m.withClose)
    {
        at += { 12, 8 };
        getTextButton (addTextButton (at, "Close", 60))->setName ("close");
    }

    message = m;
    applyColours();
    scheduleRepaint();
}

// Where the second line would be: right under "Upgrading ...", which leaves it empty.
juce::Rectangle<int> UpgradePanel::getProgressBarBounds() const
{
    return { firstControlWithTitle.x + 6, progressTop + 27 + 6, 200, 12 };
}

void UpgradePanel::paint (juce::Graphics& g)
{
    BasePanel::paint (g);

    if (! showsProgressBar())
        return;

    const auto bar = getProgressBarBounds().toFloat();
    // The check above keeps total over 0, so the division is sound, and the limit keeps the fill
    // inside the frame: 30 of 120 acknowledged gives 0.25, or 50 of the bar's 200 pixels.
    const auto done = (float) juce::jlimit (0, progress.total, progress.acknowledged) / (float) progress.total;

    g.setColour (colourScheme->controlBackground);
    g.fillRoundedRectangle (bar, 3.0f);
    g.setColour (colourScheme->sliderColour);
    g.fillRoundedRectangle (bar.withWidth (bar.getWidth() * done), 3.0f);
    g.setColour (colourScheme->bodyText);
    g.drawRoundedRectangle (bar, 3.0f, 1.0f);
}

juce::TextButton* UpgradePanel::findButton (const juce::String& name) const
{
    // Ends at the first number that has no button.
    for (int i = 0; auto* button = getTextButton (i); ++i)
        if (button->getName() == name)
            return button;

    return nullptr;
}
}
