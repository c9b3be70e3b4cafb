// Random host conversations with the plug-in, through the entry point and the
// record's callbacks exactly as a host holds them: texts for
// effString2Parameter (tried on every parameter) and effCanDo, raw opcodes
// with random indices and values but valid buffers, chunks whole and
// mutated, MIDI events, configuration and blocks in between.
//
// Input: a sequence of steps, each a step byte and its operands (below);
// missing bytes read as 0. Beyond the sanitizers the steps check what any
// host may rely on: a text stops at its opcode's limit, a value cell reads
// back within 0..1, a refused text changes nothing, a chunk handed out is
// taken back unchanged, and a block of sane input stays within the bound the
// saturator guarantees.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../output_bound.h"
#include "noise.h"
#include "vst2.h"

// Turns the fuzzer's bytes into a run of host calls on a plug-in instance. The entry point at the
// end resets the global Host, then lets a Conversation take steps from an Input until the bytes
// run out; each step picks a handler, which draws its operands from the same Input and calls the
// effect. Calls from the plug-in land in hostCallback, which answers from Host, and the timeAnswer
// and reopen steps change those answers. A failed check prints its reason and aborts, which ends
// the run as a crash. The flag sane_ carries over between steps and decides whether a block's
// output is held to the bound.
extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

namespace {

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "dispatcher_fuzzer: %s\n", what);
    std::abort();
}

// A cursor over the bytes of one execution. Reads past the end give 0, so handlers need no length
// checks, and a step takes at least its own step byte, so the main loop ends.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    int8_t small() { return static_cast<int8_t>(byte()); }
    // Lowest byte first: 01 02 00 00 gives 0x0201 = 513. If the input ends midway, the upper bytes
    // are 0.
    uint32_t word() {
        uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) value |= static_cast<uint32_t>(byte()) << shift;
        return value;
    }
    int32_t integer() { return static_cast<int32_t>(word()); }
    // Any bit pattern can come out, so NaN, infinities and subnormals reach the plug-in as well;
    // callers filter where they need to.
    float real() {
        const uint32_t bits = word();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::vector<uint8_t> bytes(size_t count) {
        // Shortens the request to what is left: with 10 bytes, 8 of them read, a request for 5
        // takes 2. at_ never passes size_, because byte() stops there and this line clamps, so the
        // subtraction cannot wrap.
        if (count > size_ - at_ || at_ > size_) count = at_ < size_ ? size_ - at_ : 0;
        std::vector<uint8_t> taken(data_ + at_, data_ + at_ + count);
        at_ += count;
        return taken;
    }
    // A length byte, then that many bytes; terminated, in a heap block of
    // exactly that size so that reading past the zero is caught.
    std::vector<char> text() {
        // At most 255 characters. A zero among them ends the text early for whoever reads it as a
        // C string.
        const std::vector<uint8_t> raw = bytes(byte());
        std::vector<char> terminated(raw.begin(), raw.end());
        terminated.push_back('\0');
        return terminated;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The host side: a time answer that the input may change, and MIDI output read back.
struct Host {
    VstTimeInfo time = {};
    bool answersTime = false;
    VstIntPtr versionAnswer = 2400;
};
// Global because the callback is a plain function, and it is already called while VSTPluginMain is
// still running, before there is an effect to hang state on.
Host host;

VstIntPtr hostCallback(AEffect*, int32_t opcode, int32_t, VstIntPtr, void* ptr, float) {
    switch (opcode) {
        case audioMasterVersion: return host.versionAnswer;
        case audioMasterGetTime: return host.answersTime ? reinterpret_cast<VstIntPtr>(&host.time) : 0;
        case audioMasterProcessEvents: {
            // Touch every event, so the sanitizers see what the host would read.
            const VstEvents* events = static_cast<const VstEvents*>(ptr);
            check(events != nullptr, "audioMasterProcessEvents without events");
            // volatile keeps the compiler from dropping the reads, which are the whole point of
            // the loop.
            volatile int32_t sum = 0;
            for (int32_t i = 0; i < events->numEvents; ++i) sum = sum + events->events[i]->byteSize;
            return 1;
        }
        default: return 0;
    }
}

// Higher sample rates are folded back: they change nothing but the length of
// the line, and every switch-on sizes and clears the line twice, element by
// element under coverage. At 48 kHz that megabyte held the search to a few
// hundred executions a second; at 2 kHz the line is 32 KB.
constexpr float kHighestRate = 2000.0f;
constexpr float kOpeningRate = 250.0f;

// Text limits per opcode: characters before the terminating zero.
struct TextOpcode {
    int32_t opcode;
    size_t limit;
    bool indexed;  // walks parameter or program indices
};
const TextOpcode kTextOpcodes[] = {
    {effGetProgramName, 24, false},  {effGetParamLabel, 31, true},         {effGetParamDisplay, 31, true},
    {effGetParamName, 31, true},     {effGetProgramNameIndexed, 24, true}, {effGetEffectName, 32, false},
    {effGetVendorString, 64, false}, {effGetProductString, 64, false},
};

// Owns the instance under test: the constructor opens it, the destructor closes it, and effect_ is
// valid between steps. A handler that ends the instance must open a new one before it returns.
class Conversation {
public:
    Conversation() { open(); }
    ~Conversation() { close(); }

    void step(Input& input) {
        // Step bytes wrap round: 27 gives 13, the default case, and 14 is case 0 again. Changing
        // the number or the order of the cases gives saved inputs a different meaning.
        switch (input.byte() % 14) {
            case 0: rawOpcode(input); break;
            case 1: textToEveryParameter(input); break;
            case 2: capability(input); break;
            case 3: automate(input); break;
            case 4: textQueries(); break;
            case 5: block(input); break;
            case 6: chunkFromInput(input); break;
            case 7: mutatedChunk(input); break;
            case 8: chunkRoundTrip(); break;
            case 9: midiEvents(input); break;
            case 10: program(input); break;
            case 11: configure(input); break;
            case 12: timeAnswer(input); break;
            default: reopen(input); break;
        }
    }

private:
    VstIntPtr dispatch(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    int32_t parameters() const { return effect_->numParams; }
    float cell(int32_t index) { return effect_->getParameter(effect_, index); }

    // A NaN fails both comparisons, so it is caught here too.
    void checkCells() {
        for (int32_t index = 0; index < parameters(); ++index) {
            const float value = cell(index);
            check(value >= 0.0f && value <= 1.0f, "a value cell left 0..1");
        }
    }

    // The callback must be ready to answer the version query before this is called. A new instance
    // has heard nothing yet, so sane_ starts true again.
    void open() {
        effect_ = VSTPluginMain(&hostCallback);
        check(effect_ != nullptr, "VSTPluginMain refused a willing host");
        check(effect_->magic == kEffectMagic, "bad magic");
        // A low rate keeps the line small, and so the executions quick; the
        // input sets other rates when it wants them.
        dispatch(effSetSampleRate, 0, 0, nullptr, kOpeningRate);
        sane_ = true;
    }
    // Clearing the pointer makes a second call harmless.
    void close() {
        if (effect_ != nullptr) dispatch(effClose, 0, 0, nullptr, 0.0f);
        effect_ = nullptr;
    }

    // Opcodes and indices run from -128 to 127. Whatever the opcode takes ptr for, it points at
    // 1024 zeroed bytes: room for any text, a place for a chunk address, or an event list with no
    // events in it.
    void rawOpcode(Input& input) {
        const int32_t opcode = input.small();
        const int32_t index = input.small();
        VstIntPtr value = input.integer();
        float opt = input.real();
        alignas(16) uint8_t buffer[1024] = {};
        // Here value is the size the host claims for the buffer, so a larger claim would make the
        // plug-in read past it through the host's fault. The remainder by 1025 leaves 0 to 1024:
        // 3000 becomes 950. Negative sizes go through as they are.
        if (opcode == effSetChunk && value > static_cast<VstIntPtr>(sizeof buffer))
            value %= static_cast<VstIntPtr>(sizeof buffer) + 1;
        // fmod keeps the sign: 5000 becomes 1000 and -5000 becomes -1000. NaN and infinity skip
        // this and reach the plug-in unchanged.
        if (opcode == effSetSampleRate && std::isfinite(opt) && std::fabs(opt) > kHighestRate)
            opt = std::fmod(opt, kHighestRate);
        const VstIntPtr answer = dispatch(opcode, index, value, buffer, opt);
        // The instance has just been closed, so the pointer is dropped without close(), which
        // would send effClose a second time, and the return keeps checkCells away from the old
        // record.
        if (opcode == effClose) {
            effect_ = nullptr;
            open();
            return;
        }
        if (opcode == effGetChunk && answer > 0) {
            // The opcode stores the chunk's address at the start of the buffer, which is why the
            // buffer is aligned, and answers the length. Copying reads every byte, so a length
            // beyond the real block shows up in the sanitizers.
            const uint8_t* chunk = *reinterpret_cast<uint8_t* const*>(buffer);
            const std::vector<uint8_t> copy(chunk, chunk + answer);
            check(copy.size() >= 12 && std::memcmp(copy.data(), "KZUP", 4) == 0, "chunk without magic");
        }
        // Switching on clears the line, so an earlier oversized sample no longer excuses the
        // output.
        if (opcode == effMainsChanged && value != 0) sane_ = true;
        checkCells();
    }

    // The indices include one bad one at each end, -1 and numParams. Texts that are accepted leave
    // their values in place, so later steps start from them.
    void textToEveryParameter(Input& input) {
        std::vector<char> text = input.text();
        for (int32_t index = -1; index <= parameters(); ++index) {
            const float before = cell(index);
            const VstIntPtr answer = dispatch(effString2Parameter, index, 0, text.data(), 0.0f);
            const float after = cell(index);
            check(answer == 0 || answer == 1, "effString2Parameter answered neither 0 nor 1");
            // Compared as bits, so even a change from 0 to -0 would be noticed.
            if (answer == 0)
                check(std::memcmp(&before, &after, sizeof before) == 0, "a refused text changed a value");
        }
        checkCells();
        const VstIntPtr can = dispatch(effCanDo, 0, 0, text.data(), 0.0f);
        check(can >= -1 && can <= 1, "effCanDo answered outside -1..1");
    }

    void capability(Input& input) {
        std::vector<char> text = input.text();
        // In VST 2 the answer is 1 for yes, -1 for no and 0 for don't know, hence the range.
        const VstIntPtr can = dispatch(effCanDo, 0, 0, text.data(), 0.0f);
        check(can >= -1 && can <= 1, "effCanDo answered outside -1..1");
        if (std::strcmp(text.data(), "receiveVstTimeInfo") == 0) check(can == 1, "time info refused");
    }

    // An index from -128 to 127 tries bad ones on both sides. Within range the cell must hold
    // exactly the value given, without rounding: 0.3 reads back as the same float, 1.5 as 1 and
    // minus infinity as 0.
    void automate(Input& input) {
        const int32_t index = input.small();
        const float value = input.real();
        const float before = cell(index);
        effect_->setParameter(effect_, index, value);
        const float after = cell(index);
        if (index < 0 || index >= parameters())
            check(after == 0.0f, "getParameter answered for a bad index");
        else if (std::isnan(value))
            check(std::memcmp(&before, &after, sizeof before) == 0, "a NaN changed a value");
        else
            check(after == (value > 1.0f ? 1.0f : value < 0.0f ? 0.0f : value), "setParameter did not clamp");
    }

    void textQueries() {
        for (const TextOpcode& text : kTextOpcodes) {
            // The larger of the two counts serves as the last index, so the walk goes at least one
            // past the end of both parameters and programs, and starts one before them.
            const int32_t last = text.indexed ? std::max(parameters(), effect_->numPrograms) : 0;
            for (int32_t index = text.indexed ? -1 : 0; index <= last; ++index) {
                char buffer[128];
                std::memset(buffer, 0xA5, sizeof buffer);
                dispatch(text.opcode, index, 0, buffer, 0.0f);
                // The buffer was filled with 0xA5, so any other byte was written by the call. With
                // a limit of 24, bytes 0 to 24 may change, the last of them for the zero, and 25
                // to 127 must not.
                for (size_t i = text.limit + 1; i < sizeof buffer; ++i)
                    check(static_cast<uint8_t>(buffer[i]) == 0xA5, "a text ran past its limit");
                // A first byte still at 0xA5 is taken to mean that nothing was written, which is
                // allowed, for instance for a bad index.
                if (static_cast<uint8_t>(buffer[0]) != 0xA5)
                    check(std::memchr(buffer, 0, text.limit + 1) != nullptr, "a text without its zero");
            }
        }
    }

    void block(Input& input) {
        // Runs from -16 to 1004 in steps of 4, so negative and empty blocks occur: byte 4 gives 0
        // frames, byte 5 gives 4. The buffers hold at least one sample either way.
        const int32_t frames = static_cast<int32_t>(input.byte()) * 4 - 16;
        // Bit 0 renders in place, bit 1 passes no input array at all, bit 2 a null second input
        // and bit 3 a null second output.
        const uint8_t layout = input.byte();
        const uint8_t kind = input.byte() % 5;
        const size_t length = frames > 0 ? static_cast<size_t>(frames) : 1;
        std::vector<float> in[2] = {std::vector<float>(length), std::vector<float>(length)};
        kzuhost::Noise source(input.word() | 1u);
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < length; ++i) {
                const uint32_t noise = source.nextBits();
                float x = 0.0f;
                // Kind 0 is silence and kind 2 a full-scale square wave that flips every 37
                // samples. Kind 3 takes four input bytes per sample, so it can use up the rest of
                // the input, after which its samples are 0.
                switch (kind) {
                    case 1: x = 2.0f * kzuhost::Noise::unitOf(noise) - 1.0f; break;
                    case 2: x = (i / 37) % 2 == 0 ? 1.0f : -1.0f; break;
                    case 3: x = input.real(); break;
                    case 4: x = noise % 97 == 0 ? NAN : noise % 89 == 0 ? -INFINITY : 0.5f; break;
                    default: break;
                }
                in[c][i] = x;
            }
        // A NaN fails the comparison, so its block is exempt from the bound. It does not clear
        // sane_, though, and nor does an infinity: the next ordinary block is checked again, so
        // the plug-in has to recover from them without being switched on anew.
        bool saneBlock = true;
        for (int c = 0; c < 2; ++c)
            for (float x : in[c]) saneBlock = saneBlock && std::fabs(x) <= 1.0f;
        // A finite sample far beyond full scale may legitimately overflow the
        // filters that follow the line; the bound is only promised for audio.
        for (int c = 0; c < 2; ++c)
            for (float x : in[c]) sane_ = sane_ && !(std::isfinite(x) && std::fabs(x) > 1e6f);

        std::vector<float> out[2] = {std::vector<float>(length), std::vector<float>(length)};
        const bool inPlace = layout & 1;
        const bool noInputs = layout & 2;
        // The plug-in gets copies, because rendering in place overwrites its input, while the
        // bound below is worked out from the original samples in in[].
        std::vector<float> heard[2] = {in[0], in[1]};
        float* inputs[2] = {heard[0].data(), heard[1].data()};
        float* outputs[2] = {inPlace ? heard[0].data() : out[0].data(),
                             inPlace ? heard[1].data() : out[1].data()};
        if (layout & 4) inputs[1] = nullptr;
        if (layout & 8) outputs[1] = nullptr;
        effect_->processReplacing(effect_, noInputs ? nullptr : inputs, outputs, frames);
        // The bound is checked only when both inputs were really handed over, all samples were
        // within full scale, and nothing oversized may still be in the line.
        if (frames < 1 || noInputs || inputs[1] == nullptr || !saneBlock || !sane_) return;
        for (int c = 0; c < 2; ++c) {
            if (outputs[c] == nullptr) continue;
            for (size_t i = 0; i < length; ++i)
                check(std::fabs(outputs[c][i]) <= echotest::outputBound(in[c][i]),
                      "an output beyond the saturator's bound");
        }
    }

    // For arbitrary bytes either answer will do, taken or refused; what counts is that the cells
    // stay in range afterwards. An empty chunk is passed as a null pointer.
    void setChunk(std::vector<uint8_t> chunk) {
        const VstIntPtr answer = dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()),
                                          chunk.empty() ? nullptr : chunk.data(), 0.0f);
        check(answer == 0 || answer == 1, "effSetChunk answered neither 0 nor 1");
        checkCells();
    }

    void chunkFromInput(Input& input) {
        // Nine bits of size, 0 to 511; bytes() cuts it to what the input still holds.
        const size_t size = input.byte() | (static_cast<size_t>(input.byte() & 1) << 8);
        setChunk(input.bytes(size));
    }

    std::vector<uint8_t> currentChunk() {
        void* data = nullptr;
        const VstIntPtr size = dispatch(effGetChunk, 0, 0, &data, 0.0f);
        check(size >= 12 && data != nullptr, "effGetChunk handed out no chunk");
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // Copied at once, since the memory belongs to the plug-in and a later call may reuse it.
        return std::vector<uint8_t>(bytes, bytes + size);
    }

    // Starting from a real chunk gets the search past the magic, which random bytes would seldom
    // match. Up to seven bytes are overwritten, all within the first 256, because the position
    // comes from a single byte.
    void mutatedChunk(Input& input) {
        std::vector<uint8_t> chunk = currentChunk();
        for (int changes = input.byte() % 8; changes > 0; --changes) {
            const size_t at = input.byte() % chunk.size();
            chunk[at] = input.byte();
        }
        // The remainder is taken first and then divided by 4, so at most a quarter is cut off:
        // with 60 bytes, an input byte of 50 gives 50 / 4 = 12 and leaves 48. The chunk never
        // becomes empty.
        chunk.resize(chunk.size() - input.byte() % (chunk.size() + 1) / 4);
        setChunk(chunk);
    }

    void chunkRoundTrip() {
        std::vector<float> before;
        for (int32_t index = 0; index < parameters(); ++index) before.push_back(cell(index));
        const std::vector<uint8_t> chunk = currentChunk();
        check(std::memcmp(chunk.data(), "KZUP", 4) == 0, "chunk without magic");
        // Sent directly and not through setChunk(), which would also accept a refusal. The cells
        // are then compared exactly, so saving may not round them.
        check(dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()),
                       const_cast<uint8_t*>(chunk.data()), 0.0f) == 1,
              "a chunk handed out was refused");
        for (int32_t index = 0; index < parameters(); ++index)
            check(cell(index) == before[static_cast<size_t>(index)], "a chunk round trip changed a value");
    }

    // Up to 2047 events in one call. The plug-in must answer 1 even for an empty list or one with
    // null entries. Both vectors get their full size up front, because the pointers lead into
    // events and would dangle if it grew.
    void midiEvents(Input& input) {
        const size_t count = input.byte() | (static_cast<size_t>(input.byte() & 7) << 8);
        std::vector<VstMidiEvent> events(count);
        std::vector<VstIntPtr> block(2 + count);  // the VstEvents header, then the pointers
        const int32_t numEvents = static_cast<int32_t>(count);
        std::memcpy(block.data(), &numEvents, sizeof numEvents);
        VstEvent** pointers = reinterpret_cast<VstEvent**>(block.data() + 2);
        for (size_t i = 0; i < count; ++i) {
            VstMidiEvent& event = events[i];
            // One byte decides two things. Its remainder by 4 picks a null pointer, a MIDI event,
            // a SysEx event or the byte itself as type; its top bit picks any 32-bit offset,
            // negative ones included, over one from 0 to 255. So 0x81 is a MIDI event with an
            // arbitrary offset.
            const uint8_t type = input.byte();
            event.type = type % 4 == 1 ? kVstMidiType : type % 4 == 2 ? kVstSysExType : type;
            event.byteSize = static_cast<int32_t>(sizeof event);
            event.deltaFrames = type & 0x80 ? input.integer() : input.byte();
            for (int b = 0; b < 4; ++b) event.midiData[b] = static_cast<char>(input.byte());
            pointers[i] = type % 4 == 0 ? nullptr : reinterpret_cast<VstEvent*>(&event);
        }
        check(dispatch(effProcessEvents, 0, 0, block.data(), 0.0f) == 1, "effProcessEvents answered not 1");
    }

    // The number can be any 32-bit value; whatever the plug-in does with a bad one, the current
    // program must remain a valid index.
    void program(Input& input) {
        dispatch(effSetProgram, 0, input.integer(), nullptr, 0.0f);
        const VstIntPtr current = dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
        check(current >= 0 && current < effect_->numPrograms, "effGetProgram out of range");
        checkCells();
    }

    void configure(Input& input) {
        static const float rates[] = {kOpeningRate, kHighestRate, 1500.0f, 1000.0f, 100.0f, 44.0f,
                                      1.0f,         0.5f,         0.0f,    -1.0f,   NAN,    INFINITY};
        // Bit 0 sets the rate, bit 1 the block size, and bit 2 switches on or off as bit 4 says;
        // bit 3 replaces the table's rate with raw input. They run in that order, so 0x15 sets a
        // rate and then switches on at it.
        const uint8_t what = input.byte();
        if (what & 1) {
            float rate = rates[input.byte() % 12];
            if (what & 8) {
                rate = input.real();
                if (std::isfinite(rate) && std::fabs(rate) > kHighestRate)
                    rate = std::fmod(rate, kHighestRate);
            }
            dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        }
        if (what & 2) dispatch(effSetBlockSize, 0, input.integer(), nullptr, 0.0f);
        if (what & 4) {
            const VstIntPtr on = what & 16;
            dispatch(effMainsChanged, 0, on, nullptr, 0.0f);
            // Only switching on resets the flag; switching off leaves it as it was.
            if (on) sane_ = true;
        }
    }

    // Changes what the plug-in hears the next time it asks, and the answer stays, even across a
    // reopen, until another such step. Flags are random and independent of the values, so a NaN
    // tempo may well be marked valid.
    void timeAnswer(Input& input) {
        static const double tempos[] = {120.0,
                                        0.0,
                                        1.0,
                                        999.0,
                                        60.0,
                                        300.0,
                                        -5.0,
                                        static_cast<double>(NAN),
                                        static_cast<double>(INFINITY),
                                        1e300};
        const uint8_t what = input.byte();
        host.answersTime = what & 1;
        host.time.flags = input.integer();
        host.time.tempo = what & 2 ? static_cast<double>(input.real()) : tempos[input.byte() % 10];
        host.time.samplePos = static_cast<double>(input.real());
        host.time.ppqPos = static_cast<double>(input.real());
        host.time.timeSigNumerator = input.integer();
        host.time.timeSigDenominator = input.integer();
    }

    void reopen(Input& input) {
        close();
        // 0 simply closes and opens again; 1 and 2 first try an unusual host while no other
        // instance is alive.
        const uint8_t how = input.byte() % 3;
        if (how == 1) {
            // A host that refuses the version query gets nothing.
            host.versionAnswer = 0;
            check(VSTPluginMain(&hostCallback) == nullptr, "created despite a refused version query");
            // Must be restored before open() below, which insists on getting an instance.
            host.versionAnswer = 2400;
        } else if (how == 2) {
            // A host without a callback.
            AEffect* bare = VSTPluginMain(nullptr);
            check(bare != nullptr, "no instance without a host callback");
            alignas(16) uint8_t buffer[256] = {};
            // At its own 44.1 kHz it would clear a megabyte line.
            bare->dispatcher(bare, effSetSampleRate, 0, 0, nullptr, kOpeningRate);
            bare->dispatcher(bare, effMainsChanged, 0, 1, nullptr, 0.0f);
            float silence[2][16] = {};
            // The same two channels serve as input and output, so this block is rendered in place.
            float* channels[2] = {silence[0], silence[1]};
            bare->processReplacing(bare, channels, channels, 16);
            bare->dispatcher(bare, effGetParamDisplay, 1, 0, buffer, 0.0f);
            bare->dispatcher(bare, effClose, 0, 0, nullptr, 0.0f);
        }
        open();
    }

    AEffect* effect_ = nullptr;
    bool sane_ = true;  // no far-beyond-full-scale sample since the last switch-on
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Reset before the Conversation is built, since its constructor already makes the plug-in call
    // the host. Starting from the same Host each time lets a crash be repeated from its input
    // alone.
    host = Host();
    Input input(data, size);
    Conversation conversation;
    while (!input.empty()) conversation.step(input);
    return 0;
}
