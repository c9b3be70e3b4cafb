// The numbers that give the echo its sound, each named once. Single-precision
// literals on purpose: every expression that reads them is written so that
// the output bits stay as they are on every build.
#pragma once

namespace tovi {

// The line holds this much history; a tap reaches at most a little less.
constexpr float kLineSeconds = 3.1f;

// Glides: the delay slowly (a tempo change bends the pitch like tape), the
// other controls quickly enough to avoid zipper noise.
constexpr float kDelayGlideSeconds = 0.15f;
constexpr float kControlGlideSeconds = 0.02f;
// A glide this close to its target lands on it.
constexpr float kGlideSnap = 1e-6f;

// Wobble: a slow drift and a fast flutter, the left tap ahead where the right
// one lags. Depths at Wobble 100 %, in seconds of delay.
constexpr float kSlowWobbleHz = 0.55f;
constexpr float kFastWobbleHz = 5.8f;
constexpr float kSlowWobbleStart = 0.0f;
constexpr float kFastWobbleStart = 0.3f;  // out of step with the slow one
constexpr float kSlowWobbleSeconds = 0.006f;
constexpr float kFastWobbleSeconds = 0.0003f;
// A phase never advances by more than half a turn a sample.
constexpr float kLargestPhaseStep = 0.5f;

// Tone: with Age the low-pass falls from 12 kHz to 2.2 kHz and the high-pass
// rises from 40 Hz by three octaves to 320 Hz.
constexpr float kLowpassNewHz = 12000.0f;
constexpr float kLowpassAgedRatio = 0.18333334f;
constexpr float kHighpassNewHz = 40.0f;
constexpr float kHighpassAgedOctaves = 3.0f;

// Saturation: Age drives the repeats harder into the soft clipper, which is
// exactly +-1 past this input.
constexpr float kDriveWithAge = 1.2f;
constexpr float kSaturatorKnee = 4.97f;

// Feedback: each tap returns this share into the line, so two taps at
// Feedback f bring a repeat back at about 1.2 x f.
constexpr float kTapReturn = 0.6f;
// Below this, or not a number, or infinite: silence, in the loop and the
// duck envelope alike.
constexpr float kSilenceFloor = 1e-15f;
constexpr float kLargestFloat = 3.40282347e38f;

// Lo-fi: above 60 % Age the repeats pass a converter that loses bits (16 down
// to 10) and rate (26 kHz down to 14 kHz) as Age rises to 100 %.
constexpr float kLoFiFromAge = 0.6f;
constexpr float kLoFiAgeSpan = 0.4f;
constexpr float kLoFiNewBits = 16.0f;
constexpr float kLoFiBitsLost = 6.0f;
constexpr float kLoFiNewHoldHz = 26000.0f;
constexpr float kLoFiHoldHzLost = 12000.0f;

// Duck: a follower of the dry input, fast up and slow down; at Duck 100 % a
// loud input (envelope 0.5 and above) leaves a tenth of the echo.
constexpr float kDuckAttackSeconds = 0.003f;
constexpr float kDuckReleaseSeconds = 0.22f;
constexpr float kDuckDeepest = 0.9f;
constexpr float kDuckEnvelopeGain = 2.0f;

}  // namespace tovi
