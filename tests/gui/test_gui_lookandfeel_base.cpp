/*
 * Exercises the shared look-and-feel through the calls JUCE and its own components make on it:
 * choosing typefaces, looking up shape builders by key, and drawing popups, bubbles and the lasso.
 * Shape tests fetch a function from the shared maps, run it on a path and compare the result with
 * a list of expected path elements, while drawing tests paint into an off-screen image and read
 * single pixels back. The maps are reference counted across all living style objects, so the
 * counts expected here hold just as long as no other style is alive in the process. A test that
 * installs a style as the global default has to take it out again before that style goes out of
 * scope.
 */
#include <gtest/gtest.h>

#include "gui/lookandfeel/QelCLAF_Base.h"
#include "tests/gui/gui_test_support.h"

#include <cmath>

namespace
{
// One row of the font table: the name and flags go into a juce::Font, and family and style are
// what the typeface returned for that font must report about itself.
struct TypefaceCase
{
    juce::String typefaceName;
    int styleFlags;
    const char* family;
    const char* style;
};

TEST (LookAndFeelBaseTypefaces, TheTypefaceNameAloneChoosesTheEmbeddedFont)
{
    // The style is asked directly, so it need not be installed as the default look-and-feel and
    // the typeface cache plays no part in this test.
    QelCLAF_Base style;
    const TypefaceCase cases[] = {
        { "Thin", juce::Font::plain, "Roboto", "Thin" },
        { "Light", juce::Font::plain, "Roboto", "Light" },
        { "Regular", juce::Font::plain, "Roboto", "Regular" },
        { "Medium", juce::Font::plain, "Roboto", "Medium" },
        { "Bold", juce::Font::plain, "Roboto", "Bold" },
        { "Bold Italic", juce::Font::plain, "Roboto", "Bold Italic" },
        { "Black", juce::Font::plain, "Roboto", "Black" },
        { "Gloria", juce::Font::plain, "Passero One", "Regular" },
        // Flags play no part.
        { "Regular", juce::Font::bold, "Roboto", "Regular" },
        { "Thin", juce::Font::bold | juce::Font::italic, "Roboto", "Thin" },
        // Anything else, compared exactly, gets the medium weight.
        { "Italic", juce::Font::plain, "Roboto", "Medium" },
        { "bold", juce::Font::plain, "Roboto", "Medium" },
        { "Roboto", juce::Font::plain, "Roboto", "Medium" },
        { "Bold ", juce::Font::plain, "Roboto", "Medium" },
        { "", juce::Font::plain, "Roboto", "Medium" },
        { juce::Font::getDefaultSansSerifFontName(), juce::Font::plain, "Roboto", "Medium" },
    };

    for (const auto& c : cases)
    {
        const auto typeface = style.getTypefaceForFont (juce::Font (c.typefaceName, 14.0f, c.styleFlags));
        // ASSERT rather than EXPECT, because the next two lines dereference the pointer and a null
        // one would crash the whole test program.
        ASSERT_NE (typeface, nullptr) << c.typefaceName;
        EXPECT_EQ (typeface->getName(), c.family) << "'" << c.typefaceName << "' flags " << c.styleFlags;
        EXPECT_EQ (typeface->getStyle(), c.style) << "'" << c.typefaceName << "' flags " << c.styleFlags;
    }

    // A font made without a name is the framework's default sans face.
    EXPECT_EQ (style.getTypefaceForFont (juce::Font (14.0f))->getStyle(), "Medium");
}

// Draws white text on a fully transparent image, so whatever ink is measured afterwards comes from
// the glyphs alone. The font carries just a name, which JUCE resolves through the current default
// look-and-feel, so the caller decides which face appears by what it has installed.
juce::Image drawText (const juce::String& typefaceName)
{
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (typefaceName, 30.0f, juce::Font::plain));
    // The last argument turns the ellipsis off: text too wide for the image is cut at its edge
    // instead of being rewritten, which keeps the ink figures comparable between faces.
    g.drawText ("Hamburg 1958", image.getBounds(), juce::Justification::centredLeft, false);
    return image;
}

TEST (LookAndFeelBaseTypefaces, AsTheDefaultStyleItDecidesHowEveryFontIsDrawn)
{
    QelCLAF_Base style;
    juce::LookAndFeel::setDefaultLookAndFeel (&style);
    // JUCE caches typefaces by name. Without this call a face resolved earlier under another
    // look-and-feel could be reused, and the style under test would not be asked at all.
    juce::Typeface::clearTypefaceCache();

    const double bold = qeltest::inkOf (drawText ("Bold"));
    const double thin = qeltest::inkOf (drawText ("Thin"));
    const double medium = qeltest::inkOf (drawText ("Medium"));
    const double unknown = qeltest::inkOf (drawText ("NoSuchFace"));

    // The style is a local object, so the global default must stop pointing at it before the test
    // ends. The cache is emptied once more so that later tests don't receive faces resolved
    // through it.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();

    EXPECT_GT (thin, 0.0);
    // Were the name ignored, both strings would be drawn in one face with equal ink. A factor of
    // two is a wide enough gap to prove that two different weights were used.
    EXPECT_GT (bold, 2.0 * thin);
    // An unknown name falls back to the medium face, so both images hold the same glyphs and an
    // exact comparison is justified.
    EXPECT_DOUBLE_EQ (unknown, medium);
}

//==============================================================================
TEST (LookAndFeelBaseShapeMaps, AllStylesShareOneSetOfMapsThatLivesAsLongAsTheyDo)
{
    {
        // Both styles die at the end of this block, which takes the reference count from 2 to 0
        // and deletes the maps. The style created after the block therefore has to build a new
        // set.
        QelCLAF_Base first;
        QelCLAF_Base second;
        EXPECT_EQ (&first.shapeMaps.get(), &second.shapeMaps.get());
        EXPECT_EQ (first.shapeMaps.getReferenceCount(), 2);
    }

    QelCLAF_Base later;
    EXPECT_EQ (later.shapeMaps.getReferenceCount(), 1) << "the maps went with the last style";

    const auto& maps = later.shapeMaps.get();
    // The exact sizes matter together with the key loops below: 13 entries with "0" to "12" all
    // found leaves no room for an extra key, and the same goes for the 14 icons.
    ASSERT_EQ (maps.indexedShapes.size(), 13u);
    ASSERT_EQ (maps.waveIcons.size(), 14u);
    for (int n = 0; n < 13; ++n)
        EXPECT_NE (maps.findIndexedShape (juce::String (n)), nullptr) << n;
    for (auto* key : { "Sin", "SinRev", "Tri", "TriRev", "Up", "UpC1", "UpC2", "Down", "DownC1", "DownC2",
                       "RectUp", "RectDown", "Bias", "Rnd" })
        EXPECT_NE (maps.findWaveIcon (key), nullptr) << key;

    // Unknown keys find nothing and add nothing.
    EXPECT_EQ (maps.findIndexedShape ("13"), nullptr);
    // Keys are case sensitive: "Sin" exists and "sin" does not.
    EXPECT_EQ (maps.findWaveIcon ("sin"), nullptr);
    EXPECT_EQ (maps.indexedShapes.find ("13"), maps.indexedShapes.end());
    // A lookup that inserted a default entry for a missing key would show up here as 14 shapes,
    // and as 15 icons on the next line.
    EXPECT_EQ (maps.indexedShapes.size(), 13u);
    EXPECT_EQ (maps.waveIcons.size(), 14u);
}

//==============================================================================
void expectElements (const juce::Path& path, const std::vector<qeltest::PathElement>& expected, const std::string& what)
{
    // Flattens the path into elements, each with a type letter and its coordinates, so that two
    // paths can be compared step by step in drawing order.
    const auto actual = qeltest::pathElements (path);
    // The size check must come first because the loop indexes both lists by the expected length.
    // An ASSERT in a helper leaves just the helper, so the calling test goes on to its next case.
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (actual[i].type, expected[i].type) << what << " element " << i;
        ASSERT_EQ (actual[i].coordinates.size(), expected[i].coordinates.size()) << what << " element " << i;
        // For 'M' and 'L' the coordinates are one point; for 'Q' they are the control point
        // followed by the end point. The tolerance of 0.001 absorbs single precision rounding.
        for (size_t k = 0; k < expected[i].coordinates.size(); ++k)
            EXPECT_NEAR (actual[i].coordinates[k], expected[i].coordinates[k], 1.0e-3f)
                << what << " element " << i << " coordinate " << k;
    }
}

// One call of an indexed shape: the key to look up, the amount and area to pass, and the elements
// that must result, in drawing order.
struct IndexedShapeCase
{
    const char* key;
    float amount;
    juce::Rectangle<int> area;
    std::vector<qeltest::PathElement> elements;
};

TEST (LookAndFeelBaseShapes, IndexedShapesFollowTheirAmountWithATruncatedTopLine)
{
    // On (0, 0, 15, 15): half = 7, cx = 7, B = 15, B1 = 14, L = -1, R = 16,
    // t15 = 2; amount 0.5 gives T = trunc (7.5) = 7, amount 0 T = 15, 1 T = 0.
    const juce::Rectangle<int> a15 (0, 0, 15, 15);
    // Truncation affects the top line but not the curve controls. For shape "0" the control y is
    // 15 - 30 x amount, giving 15, 0 and -15 for amounts 0, 0.5 and 1; for shape "1" it is 15 + 15
    // x amount, giving 15, 22.5 and 30. Shapes "6" and "7" shift the control x by t15 from the
    // centre, 7 + 2 = 9 and 7 - 2 = 5. In the moved area shape "2" has its base at 20 + 15 = 35,
    // while shape "3" keeps it at 15.
    const std::vector<IndexedShapeCase> cases = {
        { "0", 0.5f, a15, { { 'M', { 0, 15 } }, { 'Q', { 7, 0, 15, 15 } } } },
        { "0", 1.0f, a15, { { 'M', { 0, 15 } }, { 'Q', { 7, -15, 15, 15 } } } },
        { "0", 0.0f, a15, { { 'M', { 0, 15 } }, { 'Q', { 7, 15, 15, 15 } } } },
        { "1", 0.5f, a15, { { 'M', { -1, 22.5f } }, { 'L', { -1, 7 } }, { 'Q', { 7, 22.5f, 16, 7 } }, { 'L', { 16, 22.5f } } } },
        { "1", 0.0f, a15, { { 'M', { -1, 15 } }, { 'L', { -1, 15 } }, { 'Q', { 7, 15, 16, 15 } }, { 'L', { 16, 15 } } } },
        { "1", 1.0f, a15, { { 'M', { -1, 30 } }, { 'L', { -1, 0 } }, { 'Q', { 7, 30, 16, 0 } }, { 'L', { 16, 30 } } } },
        { "2", 0.5f, a15, { { 'M', { 0, 15 } }, { 'L', { 7, 7 } }, { 'L', { 15, 15 } } } },
        { "2", 0.0f, a15, { { 'M', { 0, 15 } }, { 'L', { 7, 15 } }, { 'L', { 15, 15 } } } },
        { "2", 1.0f, a15, { { 'M', { 0, 15 } }, { 'L', { 7, 0 } }, { 'L', { 15, 15 } } } },
        { "3", 0.5f, a15, { { 'M', { -1, 15 } }, { 'L', { -1, 7 } }, { 'L', { 7, 15 } }, { 'L', { 16, 7 } }, { 'L', { 16, 15 } } } },
        { "4", 0.5f, a15, { { 'M', { 0, 15 } }, { 'L', { 16, 7 } }, { 'L', { 16, 15 } } } },
        { "5", 0.5f, a15, { { 'M', { -1, 15 } }, { 'L', { -1, 7 } }, { 'L', { 15, 15 } } } },
        { "6", 0.5f, a15, { { 'M', { 0, 15 } }, { 'Q', { 9, 15, 16, 7 } }, { 'L', { 16, 15 } } } },
        { "7", 0.5f, a15, { { 'M', { 15, 15 } }, { 'Q', { 5, 15, -1, 7 } }, { 'L', { -1, 15 } } } },
        { "8", 0.5f, a15, { { 'M', { 0, 15 } }, { 'Q', { 7, 7, 16, 7 } }, { 'L', { 16, 15 } } } },
        { "9", 0.5f, a15, { { 'M', { 15, 15 } }, { 'Q', { 7, 7, -1, 7 } }, { 'L', { -1, 15 } } } },
        { "10", 0.5f, a15, { { 'M', { -1, 14 } }, { 'L', { 7, 14 } }, { 'L', { 7, 7 } }, { 'L', { 16, 7 } }, { 'L', { 16, 14 } } } },
        { "10", 0.0f, a15, { { 'M', { -1, 14 } }, { 'L', { 7, 14 } }, { 'L', { 7, 15 } }, { 'L', { 16, 15 } }, { 'L', { 16, 14 } } } },
        { "11", 0.5f, a15, { { 'M', { -1, 14 } }, { 'L', { -1, 7 } }, { 'L', { 7, 7 } }, { 'L', { 7, 14 } }, { 'L', { 16, 14 } } } },
        { "12", 0.5f, a15, { { 'M', { -1, 15 } }, { 'L', { -1, 7 } }, { 'L', { 16, 7 } }, { 'L', { 16, 15 } } } },
        { "12", 1.0f, a15, { { 'M', { -1, 15 } }, { 'L', { -1, 0 } }, { 'L', { 16, 0 } }, { 'L', { 16, 15 } } } },
        // Away from the origin the base follows y + h, the top line stays measured from 0.
        { "2", 0.5f, { 10, 20, 15, 15 }, { { 'M', { 10, 35 } }, { 'L', { 17, 7 } }, { 'L', { 25, 35 } } } },
        { "3", 0.5f, { 10, 20, 15, 15 }, { { 'M', { 9, 15 } }, { 'L', { 9, 7 } }, { 'L', { 17, 15 } }, { 'L', { 26, 7 } }, { 'L', { 26, 15 } } } },
        // Single precision: trunc (0.7f x 10) = 7 where double would give 6.
        { "12", 0.3f, { 0, 0, 4, 10 }, { { 'M', { -1, 10 } }, { 'L', { -1, 7 } }, { 'L', { 5, 7 } }, { 'L', { 5, 10 } } } },
    };

    QelCLAF_Base style;
    for (const auto& c : cases)
    {
        const auto function = style.shapeMaps->findIndexedShape (c.key);
        ASSERT_NE (function, nullptr) << c.key;
        // A new path for every case, since the indexed shapes add to what a path already holds and
        // elements from the previous case would break the count.
        juce::Path path;
        function (path, c.amount, c.area);
        expectElements (path, c.elements, std::string ("shape ") + c.key + " amount " + std::to_string (c.amount));
    }
}

TEST (LookAndFeelBaseShapes, WaveIconsAndMirroredIcons)
{
    QelCLAF_Base style;
    // The left edge at 10 shows that x is offset by the area: the middle is 10 + 50 = 60 and the
    // right edge 110. A height of 100 lets the y values read as percentages, so 93 stands for 0.93
    // of the height.
    const juce::Rectangle<float> area (10.0f, 0.0f, 100.0f, 100.0f);
    const std::vector<std::pair<const char*, std::vector<qeltest::PathElement>>> cases = {
        { "Sin", { { 'M', { 10, 93 } }, { 'Q', { 60, -50, 110, 93 } } } },
        { "SinRev", { { 'M', { 10, 21.4f } }, { 'Q', { 60, 164.4f, 110, 21.4f } } } },
        { "TriRev", { { 'M', { 10, 16.5f } }, { 'L', { 60, 89.5f } }, { 'L', { 110, 16.5f } } } },
        { "DownC1", { { 'M', { 10, 15.73f } }, { 'Q', { 50, 98.73f, 110, 88.73f } } } },
        { "DownC2", { { 'M', { 10, 15.73f } }, { 'Q', { 70, 5.73f, 110, 88.73f } } } },
        { "UpC1", { { 'M', { 10, 93 } }, { 'Q', { 70, 103, 110, 20 } } } },
        { "RectDown", { { 'M', { 10, 20 } }, { 'L', { 60, 20 } }, { 'L', { 60, 93 } }, { 'L', { 110, 93 } } } },
    };
    for (const auto& [key, elements] : cases)
    {
        juce::Path path;
        // The thickness is passed by reference. 7 is a value no icon would be likely to choose, so
        // finding it unchanged shows that the icons in this table don't write to it.
        float thickness = 7.0f;
        style.shapeMaps->findWaveIcon (key) (path, area, thickness);
        expectElements (path, elements, key);
        EXPECT_EQ (thickness, 7.0f) << key << " leaves the caller's line thickness";
    }

    // "Bias" alone uses y.
    juce::Path bias;
    float thickness = 1.0f;
    // The line lies at the middle of the area with its y offset included: 10 + 20 / 2 = 20.
    style.shapeMaps->findWaveIcon ("Bias") (bias, { 0.0f, 10.0f, 20.0f, 20.0f }, thickness);
    expectElements (bias, { { 'M', { 0, 20 } }, { 'L', { 20, 20 } } }, "Bias");
}

TEST (LookAndFeelBaseShapes, RandomIconSetsItsLineThickness)
{
    QelCLAF_Base style;
    const auto rnd = style.shapeMaps->findWaveIcon ("Rnd");
    // Both results fit a tenth of the height with a lower limit of 1: height 5 would give 0.5 and
    // is raised to 1, height 30 gives 3.
    for (const auto& [height, expected] : { std::pair { 5.0f, 1.0f }, std::pair { 30.0f, 3.0f } })
    {
        juce::Path path;
        // Starts at 0, which neither case expects, so a function that failed to set the thickness
        // would be noticed.
        float thickness = 0.0f;
        rnd (path, { 0.0f, 0.0f, 100.0f, height }, thickness);
        EXPECT_FLOAT_EQ (thickness, expected) << height;
    }

    juce::Path path;
    float thickness = 0.0f;
    rnd (path, { 0.0f, 0.0f, 100.0f, 10.0f }, thickness);
    const auto e = qeltest::pathElements (path);
    // Guards the fixed indices 4 and 11 used below. Element 11 is the last one and has to end on
    // the right edge, x = 100.
    ASSERT_EQ (e.size(), 12u);
    EXPECT_NEAR (e[4].coordinates[0], 33.0f, 1.0e-4f); // x + 2s, s = 16.5
    EXPECT_NEAR (e[4].coordinates[1], 9.3f, 1.0e-4f);
    EXPECT_NEAR (e[11].coordinates[0], 100.0f, 1.0e-4f);
}

TEST (LookAndFeelBaseShapes, CornerBracketsHaveArmsOfAFractionOfTheWidth)
{
    juce::Path path;
    path.addRectangle (0.0f, 0.0f, 5.0f, 5.0f); // emptied first
    // The arm length is 0.093 of the width, 9.3 for a width of 100, and is used in both
    // directions. The vertical arms of the lower corners therefore start at 50 - 9.3 = 40.7
    // although the height is just half the width.
    buildCornerBracketsPath (path, { 0.0f, 0.0f, 100.0f, 50.0f });

    expectElements (path,
                    { { 'M', { 0, 9.3f } }, { 'L', { 0, 0 } }, { 'L', { 9.3f, 0 } },
                      { 'M', { 0, 40.7f } }, { 'L', { 0, 50 } }, { 'L', { 9.3f, 50 } },
                      { 'M', { 100, 9.3f } }, { 'L', { 100, 0 } }, { 'L', { 90.7f, 0 } },
                      { 'M', { 100, 40.7f } }, { 'L', { 100, 50 } }, { 'L', { 90.7f, 50 } } },
                    "corner brackets");
}

TEST (LookAndFeelBaseShapes, IndexedShapesAppendWhileIconsStartAfresh)
{
    QelCLAF_Base style;
    juce::Path shapes;
    const auto arch = style.shapeMaps->findIndexedShape ("0");
    // Two calls on one path leave two sub-paths. Code that redraws an indexed shape has to clear
    // its path or use a new one, whereas an icon function replaces the old content itself.
    arch (shapes, 0.5f, { 0, 0, 15, 15 });
    arch (shapes, 0.5f, { 0, 0, 15, 15 });
    EXPECT_EQ (qeltest::countSubPaths (shapes), 2);

    juce::Path icon;
    float thickness = 1.0f;
    const auto tri = style.shapeMaps->findWaveIcon ("TriRev");
    tri (icon, { 0.0f, 0.0f, 20.0f, 20.0f }, thickness);
    tri (icon, { 0.0f, 0.0f, 20.0f, 20.0f }, thickness);
    EXPECT_EQ (qeltest::countSubPaths (icon), 1);
}

TEST (LookAndFeelBaseShapes, EmptyAreasGiveFiniteShapes)
{
    QelCLAF_Base style;
    // Returns false at the first coordinate that is NaN or infinite, as a division by a zero width
    // or height would produce. An empty path passes.
    const auto allFinite = [] (const juce::Path& path)
    {
        for (const auto& e : qeltest::pathElements (path))
            for (float v : e.coordinates)
                if (! std::isfinite (v))
                    return false;
        return true;
    };

    // Iterates over the map itself instead of a list of keys, so a shape added later is covered
    // without touching this test.
    for (const auto& [key, function] : style.shapeMaps->indexedShapes)
        for (float amount : { 0.0f, 0.5f, 1.0f })
        {
            juce::Path path;
            function (path, amount, {});
            EXPECT_TRUE (allFinite (path)) << key;
        }

    for (const auto& [key, function] : style.shapeMaps->waveIcons)
    {
        juce::Path path;
        float thickness = 1.0f;
        function (path, {}, thickness);
        // The thickness is checked too, because the random icon derives it from the height, which
        // is zero here.
        EXPECT_TRUE (allFinite (path) && std::isfinite (thickness)) << key;
    }

    juce::Path brackets;
    buildCornerBracketsPath (brackets, {});
    EXPECT_TRUE (allFinite (brackets));
}

//==============================================================================
TEST (LookAndFeelBaseDrawing, SliderPopupFontIsBoldAndScaledToTheSlider)
{
    QelCLAF_Base style;
    // The width stays at 40 while the height varies, so the height alone drives the result. The
    // expected font heights are whole numbers: 10 gives 3 and 50 gives 14.
    for (const auto& [height, expected] : { std::pair { 25, 7 }, std::pair { 10, 3 }, std::pair { 16, 4 }, std::pair { 50, 14 } })
    {
        juce::Slider slider;
        slider.setSize (40, height);
        const auto font = style.getSliderPopupFont (slider);
        EXPECT_FLOAT_EQ (font.getHeight(), (float) expected) << height;
        // The name matters more than the bold flag, since the typeface lookup goes by name and
        // ignores flags: "Bold" is what yields the bold face.
        EXPECT_EQ (font.getTypefaceName(), "Bold");
        EXPECT_TRUE (font.isBold());
    }
}

// The smallest concrete bubble: JUCE leaves these two methods pure virtual. drawBubble is called
// directly with a body rectangle, so the content can stay blank.
struct TestBubble : juce::BubbleComponent
{
    void getContentSize (int& w, int& h) override { w = h = 10; }
    void paintContent (juce::Graphics&, int, int) override {}
};

TEST (LookAndFeelBaseDrawing, BubbleIsASquareBoxWithAnOutlineOfItsHeight)
{
    QelCLAF_Base style;
    TestBubble bubble;
    bubble.setColour (juce::BubbleComponent::backgroundColourId, juce::Colours::white);
    bubble.setColour (juce::BubbleComponent::outlineColourId, juce::Colour (0xffff0000));

    // The outline straddles the edge inset by 0.5 (x = 10.5): 1.0 wide it covers
    // column 10 alone, 2.0 wide half of 9 and half of 11 as well.
    const auto paint = [&] (float bodyHeight)
    {
        juce::Image image (juce::Image::ARGB, 100, 80, true);
        juce::Graphics g (image);
        style.drawBubble (g, bubble, { 50.0f, 0.0f }, { 10.0f, 10.0f, 60.0f, bodyHeight });
        return image;
    };

    const auto thin = paint (10.0f); // max (1, 0.5) = 1
    EXPECT_EQ (thin.getPixelAt (9, 15).getAlpha(), 0);
    EXPECT_EQ (thin.getPixelAt (10, 15).getARGB(), 0xffff0000u);
    EXPECT_EQ (thin.getPixelAt (11, 15).getARGB(), 0xffffffffu);
    EXPECT_EQ (thin.getPixelAt (30, 9).getAlpha(), 0) << "square top, no arrow towards the tip";

    const auto thick = paint (40.0f); // 0.05 x 40 = 2
    EXPECT_NEAR (thick.getPixelAt (9, 30).getAlpha(), 128, 2);
    EXPECT_EQ (thick.getPixelAt (10, 30).getARGB(), 0xffff0000u);
    // Half-covering red over white leaves red at full strength and halves green, hence about 128.
    // The tolerance of 2 allows for rounding in the anti-aliasing.
    EXPECT_NEAR (thick.getPixelAt (11, 30).getGreen(), 128, 2);
    EXPECT_EQ (thick.getPixelAt (12, 30).getARGB(), 0xffffffffu);

    // A body narrower than 1 draws no fill.
    juce::Image narrow (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (narrow);
        style.drawBubble (g, bubble, {}, { 5.0f, 5.0f, 0.5f, 10.0f });
    }
    // The outline may still tint this pixel, so the test excludes just the pure white of the fill.
    EXPECT_NE (narrow.getPixelAt (5, 10).getARGB(), 0xffffffffu);
}

TEST (LookAndFeelBaseDrawing, LassoIsFilledAndOutlinedAlongItsBounds)
{
    QelCLAF_Base style;
    juce::Component lasso;
    lasso.setSize (20, 10);
    // The colours are set on the component by numeric ID and drawLasso has to find them there: the
    // first ID is expected as the fill, the second as the outline.
    lasso.setColour (0x1000440, juce::Colour (0xff00ff00));
    lasso.setColour (0x1000441, juce::Colour (0xffff0000));

    juce::Image image (juce::Image::ARGB, 20, 10, true);
    {
        juce::Graphics g (image);
        style.drawLasso (g, lasso);
    }
    for (const auto& corner : { juce::Point<int> (0, 0), { 19, 0 }, { 0, 9 }, { 19, 9 }, { 10, 0 }, { 0, 5 } })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getARGB(), 0xffff0000u) << corner.toString();
    // Green directly inside the red corner shows that the outline is exactly one pixel wide.
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xff00ff00u);
    EXPECT_EQ (image.getPixelAt (10, 5).getARGB(), 0xff00ff00u);
}
} // namespace
