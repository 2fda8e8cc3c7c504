// Every reader of text from outside, given every shape of text small, and the
// plain text of the same size: each is read as written (its marker arrives,
// and a settings file's save writes back what was read) or refused with the
// state as it was. What they cost at the readers' bounds is the reader-shape
// benchmark's (bench/ReaderShapesBench.cpp).
#include "support/PersistenceSupport.h"
#include "support/ReaderShapes.h"
#include "support/ReaderShapesSuite.h"

namespace
{
using readershapes::Markers;
using readershapes::Reader;
using readershapes::Shape;

enum class ShapeOutcome { read, refused };

// A processing instruction inside the root, and nesting past the bound, are
// refused wherever they come. The standalone's file is read by the framework's
// own parser too, which keeps a blank CDATA section as text, and its one-line
// writer dies on an element after text: its check refuses every CDATA
// section. Every other shape is read.
ShapeOutcome expectedShapeOutcome (Reader reader, Shape shape)
{
    if (shape == Shape::instructionsBetween || shape == Shape::nestingPastBound)
        return ShapeOutcome::refused;
    if (reader == Reader::standaloneSettings
        && (shape == Shape::blankCdata || shape == Shape::carriageReturnCdata || shape == Shape::cdataTexts))
        return ShapeOutcome::refused;
    return ShapeOutcome::read;
}

struct ReaderShapeCase
{
    Reader reader;
    Shape shape;
    ShapeOutcome expected;
};

std::vector<ReaderShapeCase> readerShapeCases()
{
    std::vector<ReaderShapeCase> cases;
    for (const auto reader : readershapes::allReaders())
        for (const auto shape : readershapes::allShapes())
            if (readershapes::applies (reader, shape))
                cases.push_back ({ reader, shape, expectedShapeOutcome (reader, shape) });
    return cases;
}

// Tens of KB of shape beside what the frame holds.
size_t smallShapeBytes (const readershapes::Generator& generator, Reader reader)
{
    return generator.frameBytes (reader) + 40 * 1024;
}

class ReaderShapeOutcome : public readershapes::SharedProcessorSuite<ReaderShapeOutcome, ReaderShapeCase>
{
protected:
    juce::MemoryBlock processorState() const
    {
        juce::MemoryBlock block;
        shared->processor.getStateInformation (block);
        return block;
    }

    // Reads the text (the shape's, or its plain one) and checks the outcome.
    void expectOutcome (const std::string& text, ShapeOutcome expected, bool shaped)
    {
        auto& p = shared->processor;
        auto& rig = shared->rig;
        const auto reader = GetParam().reader;
        SCOPED_TRACE (shaped ? "the shape" : "its plain text");

        rig.resetProcessor();
        const auto before = processorState();
        const bool took = rig.read (rig.prepare (reader, text));
        const auto marker = ParameterTables::shared().indexOf (Markers::parameterId);

        if (expected == ShapeOutcome::refused)
        {
            EXPECT_FALSE (took) << (rig.frameworkDies ? "the check took a file the framework dies reading" : "");
            EXPECT_TRUE (processorState() == before) << "the state changed";
            return;
        }

        ASSERT_TRUE (took);
        switch (reader)
        {
            case Reader::stepLfoPreset:
                ASSERT_TRUE (rig.preset.has_value());
                EXPECT_EQ (rig.preset->name, Markers::presetName);
                EXPECT_EQ ((float) (double) rig.preset->panelTrees[0][Markers::stepLfoProperty], Markers::parameterValue);
                break;

            case Reader::settingsFile:
            {
                // What the save writes reads back the same, and writes again the same.
                ASSERT_TRUE (rig.saved.has_value());
                SettingsFile again (juce::File ("/nonexistent/QEL-Trivexv2.ini"));
                ASSERT_EQ (again.readFrom (*rig.saved), SettingsFile::ReadOutcome::read);
                EXPECT_EQ (again.getValue (Markers::settingsKey), Markers::settingsValue);
                EXPECT_TRUE (! shaped || again.containsKey (readershapes::shapeKey (GetParam().shape)));
                EXPECT_TRUE (again.toBytes() == rig.saved);
                break;
            }

            case Reader::snapshotPaste:
                EXPECT_EQ (normalisedValue (p, marker), Markers::parameterValue);
                EXPECT_EQ ((float) (double) p.snapshotTree.getChild (p.currentSnapshotSlot)[Markers::parameterId],
                           Markers::parameterValue);
                break;

            case Reader::standaloneSettings:
                ASSERT_FALSE (rig.frameworkDies) << "the check took a file the framework dies reading";
                EXPECT_EQ (rig.frameworkValues[Markers::standaloneKey], Markers::standaloneValue);
                [[fallthrough]];

            case Reader::hostBlock:
            case Reader::renderState:
            case Reader::presetFile:
            case Reader::statePaste:
                EXPECT_EQ (normalisedValue (p, marker), Markers::parameterValue);
                EXPECT_EQ (p.settings.presetName(), Markers::presetName);
                break;
        }
    }
};

TEST_P (ReaderShapeOutcome, IsReadAsWrittenOrRefusedWithTheStateUnchanged)
{
    const auto [reader, shape, expected] = GetParam();
    const auto& generator = shared->generator;
    const auto bytes = smallShapeBytes (generator, reader);

    const auto text = generator.text (reader, shape, bytes);
    ASSERT_EQ (text.size(), bytes);
    expectOutcome (text, expected, true);

    // The benchmark's measure for the shape, read as the reader reads any state.
    const auto plain = generator.plainText (reader, shape, bytes);
    ASSERT_EQ (plain.size(), bytes);
    expectOutcome (plain, ShapeOutcome::read, false);
}

INSTANTIATE_TEST_SUITE_P (EveryReaderAndShape, ReaderShapeOutcome, ::testing::ValuesIn (readerShapeCases()),
                          [] (const ::testing::TestParamInfo<ReaderShapeCase>& shapeCase) {
                              return std::string (readershapes::nameOf (shapeCase.param.reader)) + "_"
                                     + readershapes::nameOf (shapeCase.param.shape);
                          });
} // namespace
