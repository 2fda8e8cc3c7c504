// A host restores from a thread of its own while the editor is open: each
// state it refuses is kept there and handed over to the message thread, which
// tells it. None is lost or told twice, however the two threads interleave.
#include "processor/PluginProcessor.h"
#include "gui/shell/QelUserInteraction.h"
#include "../support/MessagePump.h"
#include "../support/PersistenceSupport.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace
{
constexpr int hostRefusals = 20;

// How many refusals the notices told: one each, or the number a notice gives
// for several.
struct RefusalCount : QelUserInteraction
{
    void showNotice (juce::Component*, const juce::String& message, const juce::String&, juce::MessageBoxIconType) override
    {
        ++notices;
        told += message.startsWith ("Saved state could not be read") ? 1 : message.getIntValue();
    }

    void showNoticeWithAction (juce::Component* c, const juce::String& message, const juce::String& action,
                               const juce::String&, juce::MessageBoxIconType icon, std::function<void()>) override
    {
        showNotice (c, message, action, icon);
    }

    int notices = 0, told = 0;
};
} // namespace

TEST (ThreadsRefusedState, EveryStateAHostThreadRefusesIsToldOnTheMessageThreadOnce)
{
    RefusalCount count;
    const QelUserInteraction::ScopedReplacement replacement (count);
    Qeltrivexv2AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    const auto refused = frameHostBlock ("<PROPERTIES/>");

    std::atomic<bool> hostDone { false };
    std::atomic<int> answeredTaken { 0 };
    std::thread host ([&]
    {
        for (int k = 0; k < hostRefusals; ++k)
            if (processor.setStateInformationAnswered (refused.getData(), (int) refused.getSize()))
                ++answeredTaken;
        hostDone.store (true);
    });

    // This thread is the message thread: it tells while the host refuses.
    qeltest::pumpUntil ([&] { return hostDone.load(); }, 60000);
    host.join();
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return count.told >= hostRefusals; }));
    ASSERT_TRUE (qeltest::pumpPosted());

    EXPECT_EQ (answeredTaken.load(), 0);
    EXPECT_EQ (count.told, hostRefusals);
    EXPECT_GE (count.notices, 1);
    editor.reset();
}
