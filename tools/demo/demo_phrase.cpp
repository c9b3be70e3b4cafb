#include "demo_phrase.h"

#include <cmath>

namespace demo {

namespace {

struct PluckNote {
    double beat;
    int semitone;  // above A3 (220 Hz)
    float pan;
};

// A minor: an arpeggio up and back, then two notes left to ring.
const PluckNote kPlucks[] = {
    {0.0, 0, -0.4f}, {0.5, 3, 0.2f},  {1.0, 7, -0.2f}, {1.5, 10, 0.4f}, {2.0, 12, -0.3f},
    {2.5, 10, 0.3f}, {3.0, 7, -0.1f}, {3.5, 3, 0.2f},  {4.0, 12, 0.0f}, {5.5, 7, 0.3f},
};

}  // namespace

StereoBuffer makePhrase(double sampleRate, double tailSeconds) {
    const double beatFrames = sampleRate * 60.0 / kDemoTempo;
    const auto at = [&](double beat) { return static_cast<int64_t>(std::lround(beat * beatFrames)); };
    StereoBuffer phrase;
    const size_t frames =
        static_cast<size_t>(at(kDemoBeats) + static_cast<int64_t>(tailSeconds * sampleRate));
    phrase.left.assign(frames, 0.0f);
    phrase.right.assign(frames, 0.0f);

    uint32_t seed = 1;
    for (const PluckNote& note : kPlucks)
        addPluck(phrase, at(note.beat), sampleRate, 220.0 * std::pow(2.0, note.semitone / 12.0), 0.28f,
                 note.pan, seed++);
    // Bar one: the whole loop. Bar two: kick and snare, then the break.
    for (int beat = 0; beat < 4; ++beat) {
        if (beat % 2 == 0)
            addKick(phrase, at(beat), sampleRate, 0.45f);
        else
            addSnare(phrase, at(beat), sampleRate, 0.3f, seed++);
        addHat(phrase, at(beat), sampleRate, 0.12f, seed++);
        addHat(phrase, at(beat + 0.5), sampleRate, 0.08f, seed++);
    }
    addKick(phrase, at(4), sampleRate, 0.45f);
    addHat(phrase, at(4.5), sampleRate, 0.08f, seed++);
    addSnare(phrase, at(5), sampleRate, 0.3f, seed++);
    return phrase;
}

}  // namespace demo
