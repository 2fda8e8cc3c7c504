#include "EditorDrawing.h"

#include "host/HostDriver.h"
#include "host/TransportPlayHead.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

namespace juce
{
    // The message loop's own step (JUCE's Linux event loop): dispatches one
    // message, sleeping in poll() until there is one.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace editordrawing
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int frameMs = 16;          // a window's peer paints what is dirty about sixty times a second
constexpr double playingSeconds = 3.0;

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// A processor whose editor opens on one centre page, as a host shows it,
// painted only into images (no window).
struct EditorHost
{
    EditorHost (float scale, int centrePage)
    {
        processor.valueTreeState->state.setProperty ("ui_centerpanel", centrePage, nullptr);
        processor.settings.setWindowScaleFactor (scale);
        processor.settings.setWindowMode (false);
        processor.settings.setSkinTheme (0);
        processor.settings.setOpenGlOn (false);
    }

    ~EditorHost() { close(); }

    juce::AudioProcessorEditor& open()
    {
        editor = processor.createEditorIfNeeded();
        editor->setVisible (true);
        runMessageLoop (500);   // timers and asynchronous colour updates settle
        return *editor;
    }

    void close()
    {
        if (editor == nullptr)
            return;
        processor.editorBeingDeleted (editor);
        delete editor;
        editor = nullptr;
        runMessageLoop (10);
    }

    Qeltrivexv2AudioProcessor processor;
    juce::AudioProcessorEditor* editor = nullptr;
};

// Collects every area the editor asks to have repainted: a cached image on
// the top component is asked to invalidate each one on its way to the peer.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& c) : component (c) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { dirty.add (component.getLocalBounds()); return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { dirty.add (area.getIntersection (component.getLocalBounds())); return false; }
    void releaseResources() override {}

    juce::RectangleList<int> dirty;

private:
    juce::Component& component;
};

// The host's audio thread: blocks of 512 at 48 kHz, paced in real time.
class PlayingTransport
{
public:
    explicit PlayingTransport (juce::AudioProcessor& processor)
        : transport (sampleRate), driver (processor, transport)
    {
        transport.setTempo (120.0);
        transport.setPlaying (true);
        driver.prepare (sampleRate, blockSize);

        thread = std::thread ([this]
        {
            const auto blockTime = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                std::chrono::duration<double> (blockSize / sampleRate));
            auto next = std::chrono::steady_clock::now();

            while (! stopping.load())
            {
                driver.processBlock (blockSize);
                driver.clearMidiOutput();
                next += blockTime;
                std::this_thread::sleep_until (next);
            }
        });
    }

    ~PlayingTransport()
    {
        stopping.store (true);
        thread.join();
        driver.release();
    }

private:
    TransportPlayHead transport;
    HostDriver driver;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

// Each visible component's own paint (without its children), timed and
// summed by class and look; printed when QEL_BENCH_REPAINT_DETAIL is set.
void printPaintCostByClass (juce::Component& editor, juce::Image& image)
{
    std::map<std::string, std::pair<double, int>> costs;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (! c.isVisible())
            return;

        constexpr int rounds = 20;
        const auto origin = editor.getLocalPoint (&c, juce::Point<int>());
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
        {
            juce::Graphics g (image);
            g.setOrigin (origin);
            g.reduceClipRegion (c.getLocalBounds());
            c.paint (g);
        }
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / rounds;
        auto& entry = costs[std::string (typeid (c).name()) + " / " + typeid (c.getLookAndFeel()).name()];
        entry.first += seconds;
        ++entry.second;

        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (editor);

    std::vector<std::pair<double, std::string>> sorted;
    for (const auto& [name, cost] : costs)
        sorted.emplace_back (cost.first, name + " x" + std::to_string (cost.second));
    std::sort (sorted.rbegin(), sorted.rend());
    std::fprintf (stderr, "own paint per full repaint (ms), by class / look:\n");
    for (size_t i = 0; i < sorted.size() && i < 25; ++i)
        std::fprintf (stderr, "  %7.3f  %s\n", sorted[i].first * 1000.0, sorted[i].second.c_str());
}

// The window's scale (the editor's size) and the display's: a HiDPI screen
// paints the window through a context scaled by its factor, into that many
// more pixels.
void fullRepaintBenchmark (benchmark::State& state, float scale, float displayScale)
{
    EditorHost host (scale, 0);
    auto& editor = host.open();
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * displayScale),
                       juce::roundToInt ((float) editor.getHeight() * displayScale), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (displayScale));
        editor.paintEntireComponent (g, true);
    }

    static bool detailPrinted = false;   // the benchmark runs this more than once
    if (std::getenv ("QEL_BENCH_REPAINT_DETAIL") != nullptr && ! std::exchange (detailPrinted, true))
        printPaintCostByClass (editor, image);

    state.counters["width"] = editor.getWidth();
    state.counters["height"] = editor.getHeight();
}

// Where the repainted area goes, by the component under each area's centre;
// printed when QEL_BENCH_REPAINT_DETAIL is set.
void addDetail (std::map<std::string, double>& detail, juce::Component& editor, juce::Rectangle<int> area)
{
    auto* c = editor.getComponentAt (area.getCentre());
    std::string name = c != nullptr ? typeid (*c).name() : "?";
    if (c != nullptr && c->getName().isNotEmpty())
        name += " '" + c->getName().toStdString() + "'";
    detail[name + " " + std::to_string (area.getWidth()) + "x" + std::to_string (area.getHeight())] += area.getWidth() * area.getHeight();
}

struct PlayingFigures
{
    double seconds = 0.0, cpuSeconds = 0.0, paintSeconds = 0.0, paintedPixels = 0.0;
    int frames = 0;
};

// Runs the message loop for a while as a window's host does: it sleeps until
// a message or a timer is due (no polling), and a frame timer paints what the
// editor (when there is one) asked to repaint.
PlayingFigures runPlaying (juce::Component* editor, RepaintRecorder* recorder, juce::Image* image,
                           std::map<std::string, double>* detail)
{
    struct FrameTimer : juce::Timer
    {
        void timerCallback() override { onFrame(); }
        std::function<void()> onFrame;
    };

    PlayingFigures figures;
    const auto cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double> (playingSeconds);
    bool finished = false;

    FrameTimer frames;
    frames.onFrame = [&]
    {
        finished = std::chrono::steady_clock::now() >= end;

        if (recorder == nullptr || recorder->dirty.isEmpty())
            return;

        auto dirty = recorder->dirty;
        recorder->dirty.clear();
        dirty.consolidate();

        const auto paintStart = std::chrono::steady_clock::now();
        {
            juce::Graphics g (*image);
            g.reduceClipRegion (dirty);
            editor->paintEntireComponent (g, true);
        }
        figures.paintSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - paintStart).count();
        ++figures.frames;

        for (const auto& r : dirty)
        {
            figures.paintedPixels += (double) r.getWidth() * r.getHeight();
            if (detail != nullptr)
                addDetail (*detail, *editor, r);
        }
    };
    frames.startTimer (frameMs);

    while (! finished)
        juce::dispatchNextMessageOnSystemQueue (false);

    frames.stopTimer();
    figures.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    figures.cpuSeconds = threadCpuSeconds() - cpuStart;
    return figures;
}

// The message thread's time with the editor open minus the same time with it
// closed: what the editor adds to a playing plug-in (the processor's own
// timers and the message loop's polling are in both).
void playingBenchmark (benchmark::State& state, int centrePage)
{
    const bool printDetail = std::getenv ("QEL_BENCH_REPAINT_DETAIL") != nullptr;

    for (auto _ : state)
    {
        EditorHost host (1.0f, centrePage);
        PlayingTransport playing (host.processor);
        runMessageLoop (300);

        const auto closed = runPlaying (nullptr, nullptr, nullptr, nullptr);

        auto& editor = host.open();
        auto* recorder = new RepaintRecorder (editor);
        editor.setCachedComponentImage (recorder);   // the editor owns it

        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }
        runMessageLoop (300);
        recorder->dirty.clear();

        std::map<std::string, double> detail;
        const auto open = runPlaying (&editor, recorder, &image, printDetail ? &detail : nullptr);
        state.SetIterationTime (open.seconds);

        const double windowPixels = (double) editor.getWidth() * editor.getHeight();
        const double closedPercent = 100.0 * closed.cpuSeconds / closed.seconds;
        const double openPercent = 100.0 * open.cpuSeconds / open.seconds;
        state.counters["cpu_pct"] = openPercent - closedPercent;
        state.counters["closed_cpu_pct"] = closedPercent;
        state.counters["paint_ms_per_s"] = 1000.0 * open.paintSeconds / open.seconds;
        state.counters["windows_per_s"] = open.paintedPixels / windowPixels / open.seconds;
        state.counters["frames_per_s"] = open.frames / open.seconds;

        if (printDetail)
        {
            std::fprintf (stderr, "repainted area per second on centre page %d (pixels, component under the centre):\n", centrePage);
            for (const auto& [name, pixels] : detail)
                std::fprintf (stderr, "  %10.0f  %s\n", pixels / open.seconds, name.c_str());
        }

        host.close();
    }
}
} // namespace

void registerBenchmarks()
{
    for (const float displayScale : { 1.0f, 2.0f })
        for (const float scale : { 1.0f, 2.0f })
            benchmark::RegisterBenchmark ((std::string ("editor/full_repaint/scale") + (scale == 1.0f ? "1" : "2")
                                           + (displayScale == 1.0f ? "" : "/display2")).c_str(),
                                          [scale, displayScale] (benchmark::State& s) { fullRepaintBenchmark (s, scale, displayScale); })
                ->Unit (benchmark::kMillisecond);

    const char* pages[] { "seq23", "mod", "curve" };
    for (int page = 0; page < 3; ++page)
        benchmark::RegisterBenchmark ((std::string ("editor/playing/") + pages[page]).c_str(),
                                      [page] (benchmark::State& s) { playingBenchmark (s, page); })
            ->Unit (benchmark::kMillisecond)
            ->Iterations (1)
            ->UseManualTime();
}
} // namespace editordrawing
