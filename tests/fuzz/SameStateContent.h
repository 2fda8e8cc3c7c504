#pragma once

#include "processor/StateXmlFormat.h"
#include "processor/StateXmlReader.h"

#include <cstring>

// Whether two readings of a state hold the same for a restore, value for value
// (bit for bit, so a NaN - no value - matches only a NaN).
inline bool sameStateContent (const StateXmlReader::StateContent& a, const StateXmlReader::StateContent& b)
{
    auto sameValues = [] (const StateXmlReader::ParameterValues& x, const StateXmlReader::ParameterValues& y) {
        return std::memcmp (x.data(), y.data(), sizeof (x)) == 0;
    };

    if (a.tagName != b.tagName || a.named != b.named || ! sameValues (a.parameters, b.parameters)
        || a.slots.size() != b.slots.size())
        return false;

    for (size_t k = 0; k < a.slots.size(); ++k)
        if (! sameValues (a.slots[k], b.slots[k]))
            return false;

    return true;
}

// Text the direct reader takes must be text the framework's parser takes, read
// to the same values. True when that holds (or the direct reader declines).
inline bool directReadingAgrees (std::string_view text)
{
    StateXmlReader::StateContent direct;
    if (text.empty() || ! StateXmlReader::readText (text, direct))
        return true;

    const auto element = StateXmlFormat::parseHostBlockText (text);
    if (element == nullptr)
        return false;

    StateXmlReader::StateContent framework;
    StateXmlReader::readElement (*element, framework);
    return sameStateContent (direct, framework);
}
