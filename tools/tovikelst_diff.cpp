// tovikelst-diff: loads two builds of the plug-in side by side, drives both
// through the same few hundred random host sessions and compares every output
// bit. Made for speed work that must not change the sound: the build before a
// change against the build after it. Sessions vary the rate (500 Hz to
// 192 kHz), block sizes (1 to 4096, fixed or random), in-place buffers,
// automation, program, chunk and tempo changes, and feed noise, hot input,
// silence, denormals, infinities and NaNs. The first difference ends the run
// with the session, block and sample where it happened.
//
//   tovikelst-diff BEFORE.so AFTER.so [sessions] [seed]
//
// Exit status 0 when every bit agrees, 1 at a difference, 2 on a load error.
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "noise.h"
#include "vst_host.h"

namespace {

// The test noise's generator: the same sessions on every architecture.
class Random {
public:
    explicit Random(uint32_t seed) : bits_(seed) {}
    uint32_t next() { return bits_.nextBits(); }
    // 0 to count - 1.
    int32_t below(int32_t count) {
        return static_cast<int32_t>(bits_.nextBits() % static_cast<uint32_t>(count));
    }
    bool chance(int32_t percent) { return below(100) < percent; }
    // [0, 1), 24 random bits, exact.
    float unit() { return bits_.unit(); }

private:
    kzuhost::Noise bits_;
};

struct Session {
    double rate = 48000.0;
    int32_t fixedBlock = 0;  // 0: random sizes from 1 to maxBlock
    int32_t maxBlock = 4096;
    bool inPlace = false;
    float level = 0.5f;
    int32_t frames = 0;
    std::string describe() const {
        char text[160];
        std::snprintf(text, sizeof text, "rate %g Hz, block %s%d, %s buffers, level %g, %d frames", rate,
                      fixedBlock > 0 ? "" : "random up to ", fixedBlock > 0 ? fixedBlock : maxBlock,
                      inPlace ? "in-place" : "separate", static_cast<double>(level), frames);
        return text;
    }
};

Session drawSession(Random& random) {
    static const double rates[] = {500.0,   1000.0,  8000.0,  11025.0, 22050.0,  32000.0,
                                   44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
    static const int32_t blocks[] = {1,  2,  3,  4,   5,   7,   8,   31,   32,  33,
                                     63, 64, 65, 100, 128, 256, 511, 1024, 4096};
    Session s;
    const int32_t rateCount = static_cast<int32_t>(sizeof rates / sizeof rates[0]);
    s.rate = random.chance(80) ? rates[random.below(rateCount)]
                               : 500.0 + static_cast<double>(random.below(191501));
    if (random.chance(70)) {
        s.fixedBlock = blocks[random.below(static_cast<int32_t>(sizeof blocks / sizeof blocks[0]))];
        s.maxBlock = s.fixedBlock;
    } else {
        s.maxBlock = random.chance(50) ? 4096 : 1 + random.below(300);
    }
    s.inPlace = random.chance(30);
    static const float levels[] = {0.0f, 0.01f, 0.5f, 1.0f, 4.0f, 1000.0f};
    s.level = levels[random.below(6)];
    // Low rates wrap their short lines often; long blocks need more frames.
    s.frames = 1000 + random.below(6000) + 2 * s.maxBlock;
    return s;
}

// The two instances of one build, the other build's twin, driven alike.
struct Side {
    std::unique_ptr<kzuhost::Library> library;
    std::unique_ptr<kzuhost::Instance> instance;
    std::vector<float> left, right, outLeft, outRight;
};

float sample(Random& random, float level) {
    const int32_t kind = random.below(4000);
    if (kind == 0) return std::nanf("");
    if (kind == 1) return random.chance(50) ? INFINITY : -INFINITY;
    if (kind < 40) return (random.unit() - 0.5f) * 2.3e-38f;  // denormal or nearly
    return (2.0f * random.unit() - 1.0f) * level;
}

// One host request, applied to both sides; false when the build refused it
// on one side only (itself a difference).
struct Request {
    enum Kind { Parameter, Program, Chunk, Tempo, NoTime, Restart, Count } kind;
    int32_t index = 0;
    float value = 0.0f;
    double tempo = 120.0;
};

// What the build's registry publishes, as a host reads it from the record.
struct Counts {
    int32_t parameters;
    int32_t programs;
    bool operator==(const Counts& other) const {
        return parameters == other.parameters && programs == other.programs;
    }
};

Counts countsOf(kzuhost::Instance& instance) {
    return Counts{instance.effect()->numParams, instance.effect()->numPrograms};
}

Request drawRequest(Random& random, const Counts& counts) {
    Request r{static_cast<Request::Kind>(random.below(Request::Count))};
    switch (r.kind) {
        case Request::Parameter:
            r.index = random.below(counts.parameters);
            r.value = random.chance(20) ? static_cast<float>(random.below(2)) : random.unit();
            break;
        case Request::Program: r.index = random.below(counts.programs); break;
        case Request::Tempo: {
            static const double odd[] = {0.0, 1.0, 999.0, 1000.0, -5.0, 20.0, 300.0};
            r.tempo =
                random.chance(30) ? odd[random.below(7)] : 30.0 + static_cast<double>(random.unit()) * 270.0;
            break;
        }
        default: break;
    }
    return r;
}

void apply(const Request& r, kzuhost::Instance& instance, std::vector<uint8_t>& chunk) {
    switch (r.kind) {
        case Request::Parameter: instance.setParameter(r.index, r.value); break;
        case Request::Program: instance.dispatch(effSetProgram, 0, r.index); break;
        case Request::Chunk: {
            // Both sides restore the same bytes: the first state saved.
            const std::vector<uint8_t> saved = instance.getChunk();
            if (chunk.empty()) chunk = saved;
            instance.setChunk(chunk);
        } break;
        case Request::Tempo: instance.setTempo(r.tempo); break;
        case Request::NoTime: instance.clearTimeInfo(); break;
        case Request::Restart:
            instance.suspend();
            instance.resume();
            break;
        case Request::Count: break;
    }
}

const char* requestName(Request::Kind kind) {
    static const char* const names[] = {"parameter", "program", "chunk", "tempo", "no time info", "restart"};
    return names[kind];
}

void start(Side& side, const Session& s, Random& settings) {
    side.instance->dispatch(effOpen);
    side.instance->setSampleRate(s.rate);
    side.instance->setBlockSize(s.maxBlock);
    side.instance->setTempo(120.0);
    const int32_t parameters = countsOf(*side.instance).parameters;
    for (int32_t i = 0; i < parameters; ++i) side.instance->setParameter(i, settings.unit());
    side.instance->resume();
    const size_t size = static_cast<size_t>(s.maxBlock);
    side.left.assign(size, 0.0f);
    side.right.assign(size, 0.0f);
    side.outLeft.assign(size, 0.0f);
    side.outRight.assign(size, 0.0f);
}

void run(Side& side, const Session& s, int32_t frames) {
    float* inputs[2] = {side.left.data(), side.right.data()};
    float* separate[2] = {side.outLeft.data(), side.outRight.data()};
    side.instance->processReplacing(inputs, s.inPlace ? inputs : separate, frames);
}

const float* output(const Side& side, const Session& s, int32_t channel) {
    if (s.inPlace) return channel == 0 ? side.left.data() : side.right.data();
    return channel == 0 ? side.outLeft.data() : side.outRight.data();
}

uint32_t bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Both builds through one session; false at the first differing bit.
bool compare(Side& a, Side& b, const Session& s, uint32_t seed, int32_t number, int64_t& total) {
    const Counts counts = countsOf(*a.instance);
    if (!(countsOf(*b.instance) == counts)) {
        std::printf("the builds publish different parameter or program counts\n");
        return false;
    }
    Random settings(seed ^ 0x9e3779b9u);
    start(a, s, settings);
    Random again(seed ^ 0x9e3779b9u);
    start(b, s, again);

    Random random(seed);
    std::vector<uint8_t> chunk;
    std::string lastRequest = "none";
    int64_t done = 0;
    for (int32_t block = 0; done < s.frames; ++block) {
        const int32_t frames = s.fixedBlock > 0 ? s.fixedBlock : 1 + random.below(s.maxBlock);
        if (random.chance(15)) {
            const Request r = drawRequest(random, counts);
            apply(r, *a.instance, chunk);
            apply(r, *b.instance, chunk);
            lastRequest = requestName(r.kind);
        }
        // Noise, a stretch of silence, or the odd bad sample.
        const bool quiet = random.chance(20);
        for (int32_t i = 0; i < frames; ++i) {
            const float l = quiet ? 0.0f : sample(random, s.level);
            const float r = quiet ? 0.0f : sample(random, s.level);
            a.left[static_cast<size_t>(i)] = b.left[static_cast<size_t>(i)] = l;
            a.right[static_cast<size_t>(i)] = b.right[static_cast<size_t>(i)] = r;
        }
        // Stale output from the last block must not shine through.
        if (!s.inPlace) {
            const float stale = random.chance(50) ? std::nanf("") : sample(random, 1.0f);
            for (Side* side : {&a, &b}) {
                std::fill(side->outLeft.begin(), side->outLeft.end(), stale);
                std::fill(side->outRight.begin(), side->outRight.end(), -stale);
            }
        }
        run(a, s, frames);
        run(b, s, frames);
        for (int32_t channel = 0; channel < 2; ++channel) {
            const float* x = output(a, s, channel);
            const float* y = output(b, s, channel);
            for (int32_t i = 0; i < frames; ++i) {
                if (bits(x[i]) == bits(y[i])) continue;
                std::printf("session %d (seed 0x%08" PRIx32 "): %s\n", number, seed, s.describe().c_str());
                std::printf(
                    "  first difference: block %d (%d frames, last request: %s), frame %d of the "
                    "block, %" PRId64 " of the session, %s channel\n",
                    block, frames, lastRequest.c_str(), i, done + i, channel == 0 ? "left" : "right");
                std::printf("  first build %.9g (0x%08" PRIx32 "), second build %.9g (0x%08" PRIx32 ")\n",
                            static_cast<double>(x[i]), bits(x[i]), static_cast<double>(y[i]), bits(y[i]));
                return false;
            }
        }
        done += frames;
    }
    total += done;
    return true;
}

// dlopen hands back the same library for the same file, so a second copy of
// one file is loaded from a private copy.
std::string privateCopy(const std::string& path, std::string& directory) {
    char pattern[] = "/tmp/tovikelst-diff-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return path;
    directory = pattern;
    const std::string copy = directory + "/second.so";
    std::ifstream from(path, std::ios::binary);
    std::ofstream to(copy, std::ios::binary);
    to << from.rdbuf();
    return to.good() ? copy : path;
}

bool sameFile(const std::string& a, const std::string& b) {
    char* x = realpath(a.c_str(), nullptr);
    char* y = realpath(b.c_str(), nullptr);
    const bool same = x != nullptr && y != nullptr && std::strcmp(x, y) == 0;
    std::free(x);
    std::free(y);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BEFORE.so AFTER.so [sessions] [seed]\n", argv[0]);
        return 2;
    }
    // A bare file name would send dlopen searching the library path.
    auto local = [](const char* path) {
        return std::strchr(path, '/') ? std::string(path) : "./" + std::string(path);
    };
    const std::string first = local(argv[1]);
    std::string second = local(argv[2]);
    const int32_t sessions = argc > 3 ? std::atoi(argv[3]) : 300;
    const uint32_t seed = argc > 4 ? static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0)) : 1u;
    std::string copyDirectory;
    if (sameFile(first, second)) second = privateCopy(second, copyDirectory);

    std::string error;
    Side a, b;
    a.library = kzuhost::Library::open(first, error);
    if (a.library) b.library = kzuhost::Library::open(second, error);
    if (!copyDirectory.empty()) {
        std::remove(second.c_str());
        rmdir(copyDirectory.c_str());
    }
    if (!a.library || !b.library) {
        std::fprintf(stderr, "tovikelst-diff: %s\n", error.c_str());
        return 2;
    }

    Random seeds(seed);
    int64_t frames = 0;
    for (int32_t number = 0; number < sessions; ++number) {
        const uint32_t sessionSeed = seeds.next();
        Random draw(sessionSeed);
        const Session s = drawSession(draw);
        a.instance = kzuhost::Instance::create(*a.library, error);
        b.instance = kzuhost::Instance::create(*b.library, error);
        if (!a.instance || !b.instance) {
            std::fprintf(stderr, "tovikelst-diff: %s\n", error.c_str());
            return 2;
        }
        if (!compare(a, b, s, sessionSeed, number, frames)) return 1;
        a.instance.reset();
        b.instance.reset();
    }
    std::printf("tovikelst-diff: %d sessions, %" PRId64 " frames each side, every bit equal\n", sessions,
                frames);
    return 0;
}
