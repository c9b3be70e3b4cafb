// The golden render scenarios: a fixed table of short renders through the
// built plug-in, their fingerprints (FNV-1a over the output bits) and the
// reference file they are compared with. Shared by the golden test and the
// check under an older C library.
#pragma once

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "echo_rig.h"

namespace golden {

using echotest::Echo;
using echotest::Settings;
using echotest::Stereo;

inline const std::string kReferencePath = std::string(KZU_TEST_DATA) + "/golden/echo_renders.txt";
constexpr int32_t kBlock = 256;
constexpr size_t kChunkFrames = 4096;

enum class Automation {
    None,
    Sweep,          // six parameters move every block
    TimeChange,     // "Time" jumps at the middle: the delay glides
    ProgramChange,  // a program change at the middle: reset mid-stream
};

struct Scenario {
    const char* name;
    double rate;
    double tempo;  // 0: the host answers no time information
    Settings settings;
    float level;  // input peak; above 1 is a hot input
    double seconds;
    Automation automation = Automation::None;
};

inline Settings with(Settings s, int32_t index, float plain) {
    float* fields[] = {&s.volume, &s.time, &s.feedback, &s.mix, &s.age, &s.wobble, &s.duck};
    *fields[index] = plain;
    return s;
}

// "1/16" so the echoes arrive early (0.125 s at 120 beats per minute).
inline Settings quick() { return with(echotest::program(0), echotest::kTime, 1.0f); }

inline std::vector<Scenario> scenarios() {
    using echotest::kAge;
    using echotest::kDuck;
    using echotest::kFeedback;
    using echotest::kWobble;
    std::vector<Scenario> list = {
        {"program-0", 44100.0, 120.0, echotest::program(0), 0.5f, 0.9},
        {"program-1", 44100.0, 120.0, echotest::program(1), 0.5f, 0.9},
        {"program-2", 44100.0, 120.0, echotest::program(2), 0.5f, 0.9},
        {"program-3", 44100.0, 120.0, echotest::program(3), 0.5f, 0.4},
        {"program-4", 44100.0, 120.0, echotest::program(4), 0.5f, 0.9},
        {"age-0", 48000.0, 120.0, with(quick(), kAge, 0.0f), 0.7f, 0.4},
        {"age-60", 48000.0, 120.0, with(quick(), kAge, 60.0f), 0.7f, 0.4},
        {"age-80", 48000.0, 120.0, with(quick(), kAge, 80.0f), 0.7f, 0.4},
        {"age-100", 48000.0, 120.0, with(quick(), kAge, 100.0f), 0.7f, 0.4},
        {"wobble-0", 48000.0, 120.0, with(quick(), kWobble, 0.0f), 0.7f, 0.4},
        {"wobble-100", 48000.0, 120.0, with(quick(), kWobble, 100.0f), 0.7f, 0.4},
        {"duck-0", 48000.0, 120.0, with(quick(), kDuck, 0.0f), 0.7f, 0.4},
        {"duck-100", 48000.0, 120.0, with(quick(), kDuck, 100.0f), 0.7f, 0.4},
        {"feedback-110-hot", 48000.0, 120.0,
         with(with(echotest::program(3), kFeedback, 110.0f), kAge, 100.0f), 4.0f, 0.5},
        {"tempo-60", 48000.0, 60.0, quick(), 0.7f, 0.5},
        {"tempo-100", 48000.0, 100.0, quick(), 0.7f, 0.5},
        {"tempo-120", 48000.0, 120.0, quick(), 0.7f, 0.5},
        {"tempo-none", 48000.0, 0.0, quick(), 0.7f, 0.5},
        {"rate-44100", 44100.0, 100.0, quick(), 0.7f, 0.3},
        {"rate-48000", 48000.0, 100.0, quick(), 0.7f, 0.3},
        {"rate-96000", 96000.0, 100.0, quick(), 0.7f, 0.3},
        {"automation", 48000.0, 120.0, quick(), 0.9f, 0.6, Automation::Sweep},
        {"time-change", 48000.0, 120.0, quick(), 0.7f, 0.6, Automation::TimeChange},
        {"program-change", 48000.0, 120.0, echotest::program(3), 0.7f, 0.5, Automation::ProgramChange},
        {"everything-on", 96000.0, 100.0, {6.0f, 1.0f, 110.0f, 70.0f, 100.0f, 100.0f, 100.0f}, 1.0f, 0.4},
    };
    return list;
}

// Parameter moves at the start of a block: ramps in plain units, from
// integer block counts, so every build computes the same values. Target:
// anything with set(index, plain) and setProgram(index), such as Echo.
template <typename Target>
void automate(Target& echo, const Scenario& scenario, size_t block, size_t blocks) {
    switch (scenario.automation) {
        case Automation::None: return;
        case Automation::Sweep: {
            const float x = static_cast<float>(block) / static_cast<float>(blocks);
            echo.set(echotest::kAge, 100.0f * x);
            echo.set(echotest::kWobble, 100.0f - 100.0f * x);
            echo.set(echotest::kMix, 20.0f + 80.0f * x);
            echo.set(echotest::kVolume, -24.0f + 30.0f * x);
            echo.set(echotest::kDuck, static_cast<float>(block % 7) * 15.0f);
            echo.set(echotest::kFeedback, 110.0f * x);
            return;
        }
        case Automation::TimeChange:
            if (block == blocks / 2) echo.set(echotest::kTime, 2.0f);  // "1/8T"
            return;
        case Automation::ProgramChange:
            if (block == blocks / 2) echo.setProgram(1);
            return;
    }
}

inline Stereo render(const Scenario& scenario) {
    const size_t frames = static_cast<size_t>(scenario.rate * scenario.seconds);
    const Stereo in = echotest::phrase(frames, scenario.rate, scenario.level);
    Echo echo(scenario.rate, scenario.settings, kBlock);
    if (scenario.tempo > 0.0) echo.host().setTempo(scenario.tempo);
    Stereo out(frames);
    const size_t blocks = (frames + kBlock - 1) / kBlock;
    for (size_t block = 0; block < blocks; ++block) {
        automate(echo, scenario, block, blocks);
        const size_t begin = block * kBlock;
        echo.render(in, out, begin, std::min(frames, begin + kBlock), kBlock);
    }
    return out;
}

// FNV-1a over the sample bits, left and right interleaved, byte order fixed.
struct Fnv {
    uint64_t value = 14695981039346656037ull;
    void add(float sample) {
        uint32_t bits;
        std::memcpy(&bits, &sample, sizeof bits);
        for (int shift = 0; shift < 32; shift += 8) {
            value ^= (bits >> shift) & 0xffu;
            value *= 1099511628211ull;
        }
    }
};

struct Fingerprint {
    size_t frames = 0;
    std::string hash;
    std::vector<std::string> chunks;  // one hash per kChunkFrames, to locate a difference
    std::string peak;                 // for the reviewer's eye
};

inline std::string hex(uint64_t value, int digits) {
    char text[17];
    std::snprintf(text, sizeof text, "%0*" PRIx64, digits, value);
    return text;
}

inline Fingerprint fingerprint(const Stereo& out) {
    Fingerprint print;
    print.frames = out.frames();
    Fnv whole;
    Fnv chunk;
    float peak = 0.0f;
    for (size_t i = 0; i < out.frames(); ++i) {
        for (float sample : {out.left[i], out.right[i]}) {
            whole.add(sample);
            chunk.add(sample);
            peak = std::max(peak, std::fabs(sample));
        }
        if ((i + 1) % kChunkFrames == 0 || i + 1 == out.frames()) {
            print.chunks.push_back(hex(chunk.value & 0xffffffffu, 8));
            chunk = Fnv();
        }
    }
    print.hash = hex(whole.value, 16);
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(peak));
    print.peak = text;
    return print;
}

inline std::string line(const std::string& name, const Fingerprint& print) {
    std::ostringstream text;
    text << name << ' ' << print.frames << ' ' << print.hash << ' ' << print.peak;
    for (const std::string& chunk : print.chunks) text << ' ' << chunk;
    return text.str();
}

inline std::map<std::string, Fingerprint> readReferences() {
    std::map<std::string, Fingerprint> references;
    std::ifstream file(kReferencePath);
    std::string text;
    while (std::getline(file, text)) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        std::string name;
        Fingerprint print;
        fields >> name >> print.frames >> print.hash >> print.peak;
        std::string chunk;
        while (fields >> chunk) print.chunks.push_back(chunk);
        references[name] = print;
    }
    return references;
}

// Empty when the render matches its reference; else where it first differs.
inline std::string differenceFromReference(const std::map<std::string, Fingerprint>& references,
                                           const std::string& name, const Stereo& out) {
    const auto found = references.find(name);
    if (found == references.end()) return "no reference for " + name;
    const Fingerprint& expected = found->second;
    const Fingerprint actual = fingerprint(out);
    if (actual.frames != expected.frames)
        return name + ": " + std::to_string(actual.frames) + " frames, reference " +
               std::to_string(expected.frames);
    if (actual.hash == expected.hash) return "";
    size_t chunk = 0;
    while (chunk < actual.chunks.size() && chunk < expected.chunks.size() &&
           actual.chunks[chunk] == expected.chunks[chunk])
        ++chunk;
    std::ostringstream text;
    text << "render differs from frame " << chunk * kChunkFrames << " (chunk " << chunk << "); peak "
         << actual.peak << ", reference " << expected.peak << "\n  got:  " << line(name, actual);
    return text.str();
}

}  // namespace golden
