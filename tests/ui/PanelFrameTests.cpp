// The frame every settings panel shares: where its layout helpers put controls, what its event
// funnel reports, its colours and its deferred repaint.
#include "PanelTesting.h"
#include "Render.h"

#include <ui/panels/BasePanel.h>

#include <gtest/gtest.h>

namespace
{
    // A panel that lays out what a test asks and records what the funnel reports.
    struct TestPanel : ConfigPanel::BasePanel
    {
        // The panel needs a real size before any test paints it, because the snapshot image is
        // made exactly as large as the component. The name doubles as the title, so an empty one
        // gives a panel without a title strip.
        explicit TestPanel (const juce::String& name = "Test Panel") : BasePanel (name)    { setSize (width, 300); }

        using BasePanel::addLabel;
        using BasePanel::addTextButton;
        using BasePanel::addToggle;
        using BasePanel::addComboBox;
        using BasePanel::addSlider;
        using BasePanel::applyColours;

        // Both button kinds arrive here, and index counts within the list that isTextButton
        // selects. "text 0" and "toggle 0" are therefore different controls, and the prefix keeps
        // them apart in the record.
        void controlButtonClicked (bool isTextButton, int index, bool state) override
        {
            events.add (juce::String (isTextButton ? "text " : "toggle ") + juce::String (index) + (state ? " on" : " off"));
        }

        void controlComboChanged (int index, int item) override
        {
            events.add ("combo " + juce::String (index) + " item " + juce::String (item));
        }

        void controlSliderChanged (int index, int value, DataSlider& slider) override
        {
            // The reference must be the very slider stored under that index. A mismatch adds a
            // suffix, so the plain string comparison in the tests fails without a separate check.
            events.add ("slider " + juce::String (index) + " value " + juce::String (value)
                        + (&slider == getSlider (index) ? "" : " (another slider)"));
        }

        // Grows in arrival order and is emptied only by the tests themselves, so one with several
        // phases clears it before the next.
        juce::StringArray events;
    };

    class PanelFrame : public ::testing::Test
    {
    protected:
        // Declared before the panel so that JUCE is initialised before the first component is
        // built and shut down only after the last is destroyed. Swapping the two members would
        // break both ends.
        juce::ScopedJuceInitialiser_GUI juceInit;
        TestPanel panel;
    };
}

TEST_F (PanelFrame, HelpersPlaceEachControlBelowTheCursorAndAdvanceIt)
{
    // The values also index counts below, so a new kind needs a larger array there as well as a
    // case in the switch.
    enum Kind { label, textButton, toggle, combo, slider };
    struct Case
    {
        Kind kind;
        // Combo and slider rows carry a 0 here that nothing reads.
        int argument;                   // style, width or radio group
        juce::Point<int> cursor;
        juce::Rectangle<int> bounds;
        int advance;
    };

    // The rows vary the cursor to tell fixed offsets from fixed edges. Labels stay 244 wide
    // wherever they start, and text buttons sit 28 right and 2 down whatever their width. Combos
    // and sliders keep their right edge instead: a combo starts 14 right of the cursor and ends at
    // 222 (18 + 204, 34 + 188), a slider starts 18 right and ends at 208 (22 + 186, 28 + 180).
    const Case cases[] = {
        { label,      0,   { 4, 22 },  { 4, 22, 244, 28 },   31 },
        { label,      1,   { 4, 60 },  { 4, 60, 244, 24 },   27 },
        { label,      2,   { 0, 0 },   { 0, 0, 244, 24 },    27 },
        { label,      3,   { 4, 2 },   { 4, 2, 244, 24 },    27 },
        { textButton, 180, { 0, 184 }, { 28, 186, 180, 24 }, 32 },
        { textButton, 90,  { 4, 22 },  { 32, 24, 90, 24 },   32 },
        { toggle,     -1,  { 4, 22 },  { 22, 22, 228, 22 },  26 },
        { toggle,     0,   { 4, 48 },  { 22, 48, 228, 22 },  26 },
        { toggle,     1,   { 4, 74 },  { 22, 74, 228, 22 },  26 },
        { combo,      0,   { 4, 22 },  { 18, 22, 204, 24 },  28 },
        { combo,      0,   { 20, 50 }, { 34, 50, 188, 24 },  28 },
        { slider,     0,   { 4, 22 },  { 22, 22, 186, 22 },  26 },
        { slider,     0,   { 10, 80 }, { 28, 80, 180, 22 },  26 },
    };

    // One running count per kind, since all rows add to the same panel: the fourth label must get
    // index 3, while the first text button after it starts again at 0.
    int counts[5] {};

    for (const auto& c : cases)
    {
        // A copy, because the helper moves the cursor it is given and the row's own value is
        // needed afterwards to work out the expected position.
        auto at = c.cursor;
        int index = -1;
        juce::Component* control = nullptr;

        switch (c.kind)
        {
            case label:      index = panel.addLabel (at, "Label", c.argument);        control = panel.getLabel (index); break;
            case textButton: index = panel.addTextButton (at, "Button", c.argument);  control = panel.getTextButton (index); break;
            case toggle:     index = panel.addToggle (at, "Toggle", c.argument);      control = panel.getToggle (index); break;
            case combo:      index = panel.addComboBox (at, { "a", "b" });            control = panel.getComboBox (index); break;
            case slider:     index = panel.addSlider (at, 0.05f, "%1.2f");            control = panel.getSlider (index); break;
        }

        SCOPED_TRACE ("case " + std::to_string (&c - cases));
        EXPECT_EQ (index, counts[c.kind]++) << "numbered within its own list, in creation order";
        // Stops the test here, as the checks below dereference the pointer.
        ASSERT_NE (control, nullptr);
        EXPECT_EQ (control->getBounds(), c.bounds);
        // Only y may move. A style 0 label at { 4, 22 } leaves the cursor at { 4, 53 }, which is
        // its height of 28 plus a gap of 3.
        EXPECT_EQ (at, c.cursor.translated (0, c.advance));
        EXPECT_EQ (control->getParentComponent(), &panel);
        EXPECT_TRUE (control->isVisible());
    }
}

TEST_F (PanelFrame, LabelStylesGiveFontAndColourAndAreRemembered)
{
    // The colour is a pointer to member, so one row can be checked against whichever scheme is
    // active.
    struct Style { int style; float height; bool bold; juce::Colour ColourScheme::* colour; int kept; };
    const Style styles[] = {
        { 0, 15.5f, true,  &ColourScheme::headingText,   0 },
        { 1, 14.5f, false, &ColourScheme::fieldNameText, 1 },
        { 2, 16.0f, false, &ColourScheme::bodyText,      2 },
        { 3, 16.0f, false, &ColourScheme::sliderColour,  3 },
        { 7, 16.0f, false, &ColourScheme::sliderColour,  3 },   // styles above 3 read as 3
    };

    juce::Point<int> at { 4, 22 };
    // The labels exist before either scheme is set, so the loop below also proves that a scheme
    // change recolours controls already there.
    for (auto& s : styles)
        panel.addLabel (at, "Label", s.style);

    for (auto* scheme : { &darkScheme, &lightScheme })
    {
        panel.setColourScheme (*scheme);

        for (int i = 0; i < (int) std::size (styles); ++i)
        {
            const auto& label = *panel.getLabel (i);
            SCOPED_TRACE ("style " + std::to_string (styles[i].style));
            EXPECT_EQ (ConfigPanel::BasePanel::styleOf (label), styles[i].kept);
            // The kept style also serves as the component's name, as text: asking for 7 gives "3".
            // Renaming a label would break this.
            EXPECT_EQ (label.getName(), juce::String (styles[i].kept));
            EXPECT_FLOAT_EQ (label.getFont().getHeight(), styles[i].height);
            EXPECT_EQ (label.getFont().isBold(), styles[i].bold);
            EXPECT_EQ (label.findColour (juce::Label::textColourId), scheme->*(styles[i].colour));
        }
    }
}

TEST_F (PanelFrame, ControlsAreColouredFromTheScheme)
{
    juce::Point<int> at { 4, 22 };
    // Group 0 gets the radio look and -1 the default one, so the group number decides the drawing
    // as well as the behaviour.
    panel.addToggle (at, "Radio", 0);
    panel.addToggle (at, "Plain", -1);
    panel.addComboBox (at, { "a" });
    panel.addSlider (at, 0.05f, "%1.2f");

    for (auto* scheme : { &lightScheme, &darkScheme })
    {
        panel.setColourScheme (*scheme);
        // Compares addresses: the panel hands back the caller's scheme object itself, not a copy,
        // so that object has to outlive its use by the panel.
        EXPECT_EQ (&panel.getColourScheme(), scheme);

        auto& radio = *panel.getToggle (0);
        EXPECT_NE (dynamic_cast<ConfigPanel::LookAndFeelRadio*> (&radio.getLookAndFeel()), nullptr);
        EXPECT_EQ (radio.findColour (juce::ToggleButton::textColourId), scheme->controlText);
        EXPECT_EQ (radio.findColour (juce::ToggleButton::tickColourId), scheme->controlText);
        EXPECT_EQ (radio.findColour (juce::ToggleButton::tickDisabledColourId), scheme->controlTextDim);
        EXPECT_EQ (dynamic_cast<ConfigPanel::LookAndFeelRadio*> (&panel.getToggle (1)->getLookAndFeel()), nullptr)
            << "a plain toggle keeps the default look";

        EXPECT_EQ (panel.getComboBox (0)->findColour (juce::ComboBox::textColourId), scheme->controlText);
        EXPECT_EQ (panel.getSlider (0)->getOutlineColour(), scheme->sliderColour);
        // The slider's text takes the control background colour, unlike the other controls here,
        // whose text uses controlText.
        EXPECT_EQ (panel.getSlider (0)->getTextColour(), scheme->controlBackground);
    }
}

TEST_F (PanelFrame, EveryControlEventArrivesAsItsNumberInItsList)
{
    juce::Point<int> at { 4, 22 };
    panel.addTextButton (at, "First", 100);
    panel.addTextButton (at, "Second", 100);
    panel.addToggle (at, "Plain", -1);
    panel.addToggle (at, "Group 1 a", 1);
    panel.addToggle (at, "Group 1 b", 1);
    panel.addComboBox (at, { "a", "b", "c" });
    panel.addComboBox (at, { "x", "y" });
    panel.addSlider (at, 0.05f, "%1.2f");
    panel.addSlider (at, 1.0f, "%1.0f");

    // Clicked in reverse order of creation, so an index that merely counted events would be
    // caught. Text buttons hold no toggle state and so report "off".
    PanelTesting::click (*panel.getTextButton (1));
    PanelTesting::click (*panel.getTextButton (0));
    PanelTesting::click (*panel.getToggle (0));
    PanelTesting::click (*panel.getToggle (0));
    // The synchronous notification runs the callback before the call returns. No message loop runs
    // in the test, so an asynchronous one would not be recorded in time. Items count from 0, so 1
    // is "y".
    panel.getComboBox (1)->setSelectedItemIndex (1, juce::sendNotificationSync);
    panel.getComboBox (0)->setSelectedItemIndex (2, juce::sendNotificationSync);
    panel.getSlider (1)->wheel (1.0f);
    panel.getSlider (0)->wheel (-1.0f);     // already at 0; still reported

    EXPECT_EQ (panel.events, juce::StringArray ({ "text 1 off", "text 0 off", "toggle 0 on", "toggle 0 off",
                                                   "combo 1 item 1", "combo 0 item 2",
                                                   "slider 1 value 1", "slider 0 value 0" }));

    // A state change without a click is not an event.
    panel.events.clear();
    panel.getToggle (0)->setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (panel.events.isEmpty());
}

TEST_F (PanelFrame, RadioGroupZeroLetsAClickUntickJuceGroupsKeepTheClickedToggleOn)
{
    juce::Point<int> at { 4, 22 };
    panel.addToggle (at, "Zero a", 0);
    panel.addToggle (at, "Zero b", 0);
    panel.addToggle (at, "One a", 1);
    panel.addToggle (at, "One b", 1);

    auto& zeroA = *panel.getToggle (0);
    // Set silently, so that the click's own event is the only one recorded.
    zeroA.setToggleState (true, juce::dontSendNotification);
    // JUCE takes radio group 0 as no group at all, so the click simply flips the ticked toggle
    // off.
    PanelTesting::click (zeroA);
    EXPECT_FALSE (zeroA.getToggleState()) << "group 0 is the panel's to keep exclusive";
    EXPECT_EQ (panel.events, juce::StringArray ({ "toggle 0 off" }));

    auto& oneA = *panel.getToggle (2);
    auto& oneB = *panel.getToggle (3);
    oneA.setToggleState (true, juce::dontSendNotification);
    panel.events.clear();
    // In a non-zero group JUCE sets the clicked button on rather than flipping it. The state stays
    // as it was, yet the click is still reported.
    PanelTesting::click (oneA);
    EXPECT_TRUE (oneA.getToggleState());
    EXPECT_EQ (panel.events, juce::StringArray ({ "toggle 2 on" }));

    // Choosing the other one turns the first off, which is reported as well.
    panel.events.clear();
    PanelTesting::click (oneB);
    EXPECT_TRUE (oneB.getToggleState());
    EXPECT_FALSE (oneA.getToggleState());
    // The "off" comes first, because JUCE clears the rest of the group before the clicked button
    // reports. A handler sees a moment with neither choice reported as on.
    EXPECT_EQ (panel.events, juce::StringArray ({ "toggle 2 off", "toggle 3 on" }));
}

TEST_F (PanelFrame, DisablingControlsGreysEverythingButLabels)
{
    juce::Point<int> at { 4, 22 };
    panel.addLabel (at, "Label", 2);
    panel.addTextButton (at, "Button", 100);
    panel.addToggle (at, "Toggle", -1);
    panel.addComboBox (at, { "a" });
    panel.addSlider (at, 0.05f, "%1.2f");

    panel.setControlsEnabled (false);
    EXPECT_FALSE (panel.areControlsEnabled());
    EXPECT_TRUE (panel.getLabel (0)->isEnabled());
    EXPECT_FALSE (panel.getTextButton (0)->isEnabled());
    EXPECT_FALSE (panel.getToggle (0)->isEnabled());
    EXPECT_FALSE (panel.getComboBox (0)->isEnabled());
    EXPECT_FALSE (panel.getSlider (0)->isEnabled());

    // The mouse events go straight to the component, so it is the button's own enabled check that
    // has to turn them away.
    PanelTesting::click (*panel.getToggle (0));
    EXPECT_TRUE (panel.events.isEmpty()) << "a greyed control takes no clicks";

    panel.setControlsEnabled (true);
    EXPECT_TRUE (panel.getToggle (0)->isEnabled());
    EXPECT_TRUE (panel.getSlider (0)->isEnabled());
}

TEST_F (PanelFrame, EverySchemeChangeSchedulesOneRepaint)
{
    EXPECT_FALSE (panel.isRepaintPending());

    panel.setColourScheme (lightScheme);
    EXPECT_TRUE (panel.isRepaintPending());
    EXPECT_TRUE (panel.isTimerRunning (ConfigPanel::BasePanel::repaintTimer));
    EXPECT_EQ (panel.getTimerInterval (ConfigPanel::BasePanel::repaintTimer), 16);

    // Called by hand in place of waiting 16 ms for a message loop. The callback must clear the
    // pending flag and stop its timer, or the panel would go on repainting at every interval.
    panel.timerCallback (ConfigPanel::BasePanel::repaintTimer);
    EXPECT_FALSE (panel.isRepaintPending());
    EXPECT_FALSE (panel.isTimerRunning (ConfigPanel::BasePanel::repaintTimer));

    // The second change repaints again.
    panel.setColourScheme (darkScheme);
    EXPECT_TRUE (panel.isRepaintPending());
    EXPECT_TRUE (panel.isTimerRunning (ConfigPanel::BasePanel::repaintTimer));
}

TEST_F (PanelFrame, TheTitleStripIsPaintedOnlyWithATitle)
{
    // Differs from the strip colours, so a pixel the panel left alone can be told from a painted
    // one.
    const auto background = juce::Colour (0xff102030);

    for (auto* scheme : { &darkScheme, &lightScheme })
    {
        panel.setColourScheme (*scheme);
        const auto titled = PanelTesting::snapshot (panel, background);
        // x = 230 lies well right of the title, which has to end before 120, so these samples meet
        // the bare strip. It covers rows 2 to 22, 21 in all, and row 23 is background again.
        EXPECT_EQ (titled.getPixelAt (230, 10), scheme->controlHighlight);
        EXPECT_EQ (titled.getPixelAt (230, 2), scheme->controlHighlight);
        EXPECT_EQ (titled.getPixelAt (230, 1), background) << "the strip starts two pixels down";
        EXPECT_EQ (titled.getPixelAt (230, 23), background);

        // The title's ink, in its colour, at the strip's left.
        const auto ink = Render::inkBounds (titled, { 0, 2, 244, 21 }, scheme->controlHighlight);
        // Ink is measured against the strip colour here. With no title drawn the bounds would be
        // an empty rectangle at 0, and this check would fail too.
        EXPECT_GE (ink.getX(), 8);
        EXPECT_LT (ink.getX(), 12);
        EXPECT_LT (ink.getRight(), 120);
        // Glyph edges are blended with the strip, so one pixel within 8 of the title colour on
        // each channel is enough.
        bool titleColourFound = false;
        for (int y = ink.getY(); y < ink.getBottom(); ++y)
            for (int x = ink.getX(); x < ink.getRight(); ++x)
                titleColourFound = titleColourFound || Render::near (titled.getPixelAt (x, y), scheme->titleText, 8);
        EXPECT_TRUE (titleColourFound);

        TestPanel untitled ("");
        untitled.setColourScheme (*scheme);
        // Covers the whole panel, so it also shows that the frame paints no background of its own.
        EXPECT_FALSE (Render::anyInk (PanelTesting::snapshot (untitled, background), untitled.getLocalBounds(), background));
    }
}
