/*
 * Feeds complete, truncated and otherwise odd XML strings to StateXmlFormat::parseDocument and
 * prints each result as single-line XML or "null"; it asserts nothing, so the output is read by
 * eye.
 */
#include <gtest/gtest.h>
#include "processor/StateXmlFormat.h"
TEST (ZzScratch, Parse)
{
    for (const char* t : { "<QELTRIVEXV2", "<QELTRIVEXV2 a=\"1\" b=\"0.5\"", "<QELTRIVEXV2 a=\"1\"><parent><snap1 x=\"1\"/></parent></QELTRIVEXV2", "<QELTRIVEXV2 a=\"1\"/>trailing", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A b=\"x&gt;y\" c='>'><!-- c > --><![CDATA[<x>]]></A>", "<A/>" })
    {
        auto e = StateXmlFormat::parseDocument (t);
        printf ("%-70s -> %s\n", t, e ? e->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()).toRawUTF8() : "null");
    }
}
