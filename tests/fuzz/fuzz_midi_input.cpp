// Arbitrary MIDI bytes through the block callback, with a transport that
// moves, stops, jumps, loops and changes tempo, key control switched by the
// input, MIDI learn armed now and then, and the message thread's work done
// between blocks.
//
// The input is read as commands: one byte picks what happens, the bytes after
// it are its arguments. Whatever is left when the input ends is ignored.
#include "FuzzEntryPoints.h"
#include "FuzzProcessor.h"
#include "host/TransportPlayHead.h"
#include "engine/QelTrivexv2_Engine_Main.h"

namespace
{
class Reader
{
public:
    Reader (const uint8_t* d, size_t n) : data (d), size (n) {}
    bool atEnd() const { return position >= size; }
    uint8_t byte() { return position < size ? data[position++] : 0; }
    int word() { const int hi = byte(); return (hi << 8) | byte(); }
    const uint8_t* take (size_t count, size_t& got)
    {
        got = std::min (count, size - std::min (position, size));
        const auto* p = data + position;
        position += got;
        return p;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

int indexOf (const char* id) { return ParameterTables::shared().indexOf (id); }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzProcessor::get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const int keyIndexes[] = { indexOf ("key_snapchange"), indexOf ("key_transp"),
                                      indexOf ("key_seqtrig"), indexOf ("key_seqtrigmode") };
    auto& processor = FuzzProcessor::get();
    Reader in (data, size);

    // The host's set-up: any rate the host may run, any block size.
    static const double rates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    const double sampleRate = rates[in.byte() % 6];
    const int maxBlock = 1 + in.word() % 4096;

    TransportPlayHead transport (sampleRate);
    transport.setTempo (20.0 + in.byte() * 2.0);
    transport.setPlaying (true);

    processor.setPlayHead (&transport);
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor.prepareToPlay (sampleRate, maxBlock);

    juce::AudioBuffer<float> audio (0, maxBlock);
    juce::MidiBuffer midi;
    int blockLength = maxBlock;
    int blocks = 0;

    auto runBlock = [&]
    {
        audio.setSize (0, blockLength, false, false, true);
        processor.processBlock (audio, midi);
        midi.clear();
        transport.advance (blockLength);
        ++blocks;
    };

    while (! in.atEnd() && blocks < 256)
    {
        const uint8_t command = in.byte();

        switch (command % 16)
        {
            case 0: runBlock(); break;
            case 1: blockLength = 1 + in.word() % maxBlock; break;
            case 2: transport.setPlaying (! transport.isPlaying()); break;
            case 3: transport.setPositionPpq ((double) (int16_t) in.word() / 16.0); break;
            case 4:
            {
                const double start = in.byte() / 4.0;
                transport.setLoop (in.byte() % 2 == 0, start, start + (1 + in.byte()) / 16.0);
                break;
            }
            case 5: transport.setTempo ((double) in.word() / 32.0); break;
            case 6:
            {
                const int which = in.byte() % 4;
                processor.getParameters()[keyIndexes[which]]->setValueNotifyingHost ((float) in.byte() / 255.0f);
                break;
            }
            case 7: processor.armMidiLearn (ParameterTables::shared().indexOf (
                        QelMidiLearnHandler::midiLearnableIds()[in.byte() % QelMidiLearnHandler::numLearnable]));
                break;
            case 8:
                // The message thread catches up: key notes into the keyboard
                // state, due timers, snapshot changes asked for by automation.
                processor.engine->publishToMessageThread();
                processor.runDueTimers (juce::Time::getMillisecondCounter() + 1000);
                break;
            case 9:
            {
                // Any parameter, any value, as host automation.
                const int index = in.word() % ParameterTables::numParameters;
                processor.getParameters()[index]->setValueNotifyingHost ((float) in.byte() / 255.0f);
                break;
            }
            default:
            {
                // Raw MIDI bytes at any position, also past the block's end.
                const int position = in.word() % (2 * blockLength + 1);
                size_t got = 0;
                const auto* bytes = in.take (1 + command % 4, got);
                if (got > 0)
                    midi.addEvent (bytes, (int) got, position);
                break;
            }
        }
    }

    if (blocks == 0)
        runBlock();

    processor.engine->publishToMessageThread();
    processor.runDueTimers (juce::Time::getMillisecondCounter() + 1000);
    processor.undoManager.clearUndoHistory();
    processor.setPlayHead (nullptr);
    return 0;
}
