// Mappings and texts of the parameter descriptor, on every architecture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "parameter.h"

using kzu::Parameter;
using kzu::ParameterKind;

namespace {

Parameter continuous(float min, float max, int32_t decimals = 2) {
    Parameter p;
    p.minimum = min;
    p.maximum = max;
    p.decimals = decimals;
    return p;
}

Parameter nineLabels() {
    std::vector<std::string> labels = {"Slap", "1/16", "1/8T", "1/8", "1/8D", "1/4T", "1/4", "1/4D", "1/2"};
    return kzu::choiceParameter("time", "Time", labels, 4);
}

struct MappingCase {
    const char* what;
    Parameter parameter;
    float normalised;
    float plain;
};

}  // namespace

TEST(ParameterMapping, ToPlainAndBack) {
    Parameter log = continuous(20.0f, 20000.0f);
    log.logarithmic = true;
    Parameter logFromZero = continuous(0.0f, 20000.0f);
    logFromZero.logarithmic = true;
    Parameter skewed = continuous(0.0f, 1.0f);
    skewed.skew = 2.0f;
    Parameter integer = continuous(0.0f, 10.0f);
    integer.kind = ParameterKind::Integer;

    const MappingCase cases[] = {
        {"linear dB range", continuous(-24.0f, 6.0f), 0.8f, 0.0f},
        {"reversed range", continuous(10.0f, 0.0f), 0.75f, 2.5f},
        {"logarithmic", log, 0.5f, 632.4555f},
        {"logarithmic from zero falls back to linear", logFromZero, 0.5f, 10000.0f},
        {"skewed", skewed, 0.25f, 0.5f},
        {"choice middle", nineLabels(), 0.5f, 4.0f},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.parameter.toPlain(c.normalised), c.plain, std::fabs(c.plain) * 1e-5f + 1e-6f);
        EXPECT_NEAR(c.parameter.toNormalized(c.plain), c.normalised, 1e-5f);
    }
    // Integer quantises on the way to plain only.
    EXPECT_EQ(integer.toPlain(0.25f), 3.0f);
    EXPECT_EQ(integer.toNormalized(2.5f), 0.25f);
}

TEST(ParameterMapping, ClampsOutOfRange) {
    const Parameter volume = continuous(-24.0f, 6.0f);
    EXPECT_EQ(volume.toNormalized(100.0f), 1.0f);
    EXPECT_EQ(volume.toNormalized(-100.0f), 0.0f);
    EXPECT_EQ(volume.toPlain(1.5f), 6.0f);
    EXPECT_EQ(volume.toPlain(-3.0f), -24.0f);
    EXPECT_EQ(continuous(5.0f, 5.0f).toNormalized(7.0f), 0.0f);
    EXPECT_EQ(continuous(5.0f, 5.0f).toPlain(0.3f), 5.0f);

    const Parameter time = nineLabels();
    EXPECT_EQ(time.toPlain(0.0625f), 1.0f) << "a half rounds away from zero";
    EXPECT_EQ(time.toNormalized(12.0f), 1.0f);
    EXPECT_EQ(time.toNormalized(-3.0f), 0.0f);

    Parameter toggle;
    toggle.kind = ParameterKind::Toggle;
    EXPECT_EQ(toggle.toPlain(0.5f), 1.0f);
    EXPECT_EQ(toggle.toPlain(0.49f), 0.0f);
    EXPECT_EQ(toggle.toNormalized(0.7f), 1.0f);

    std::vector<std::string> one = {"Only"};
    const Parameter single = kzu::choiceParameter("c", "C", one, 0);
    EXPECT_EQ(single.toPlain(0.9f), 0.0f);
    EXPECT_EQ(single.toNormalized(3.0f), 0.0f);
    EXPECT_EQ(single.formatValue(5.0f), "Only");
}

TEST(ParameterMapping, ToNormalizedStaysInRangeForAnyFiniteInput) {
    const Parameter parameters[] = {continuous(-24.0f, 6.0f), continuous(10.0f, 0.0f), nineLabels()};
    const float inputs[] = {-1e30f, -1.0f, 0.0f, 0.5f, 3.3f, 1e30f, 3.4e38f, -3.4e38f};
    for (const Parameter& p : parameters)
        for (float x : inputs) {
            const float n = p.toNormalized(x);
            EXPECT_TRUE(n >= 0.0f && n <= 1.0f) << x << " -> " << n;
        }
}

TEST(ParameterText, FormatsByKind) {
    Parameter integer = continuous(0.0f, 10.0f);
    integer.kind = ParameterKind::Integer;
    Parameter toggle;
    toggle.kind = ParameterKind::Toggle;
    const Parameter time = nineLabels();
    std::vector<std::string> none;
    const Parameter empty = kzu::choiceParameter("e", "E", none, 0);

    const struct {
        const Parameter& parameter;
        float plain;
        const char* text;
    } cases[] = {
        {continuous(-24.0f, 6.0f, 1), -0.04f, "0.0"},
        {continuous(-24.0f, 6.0f, 1), -1.5f, "-1.5"},
        {continuous(0.0f, 100.0f, 0), 50.0f, "50"},
        {continuous(0.0f, 100.0f, 0), -0.3f, "0"},
        {continuous(0.0f, 1.0f, 2), 0.125f, "0.12"},
        {integer, 2.5f, "3"},
        {integer, -2.5f, "-3"},
        // Past the int32 range the text saturates, the same on every build.
        {integer, 2147483520.0f, "2147483520"},
        {integer, 2147483648.0f, "2147483647"},
        {integer, 3e9f, "2147483647"},
        {integer, HUGE_VALF, "2147483647"},
        {integer, -2147483648.0f, "-2147483648"},
        {integer, -3e9f, "-2147483648"},
        {integer, -HUGE_VALF, "-2147483648"},
        {integer, NAN, "-2147483648"},
        {toggle, 0.5f, "On"},
        {toggle, 0.49f, "Off"},
        {time, 8.4f, "1/2"},
        {time, -2.0f, "Slap"},
        {time, 3.5f, "1/8D"},
        {time, 1e30f, "1/2"},
        {empty, 0.0f, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.parameter.formatValue(c.plain), c.text) << c.plain;

    // A huge value is cut to 63 characters rather than overflowing.
    EXPECT_EQ(continuous(0.0f, 1.0f, 30).formatValue(3e38f).size(), 63u);
}

TEST(ParameterText, ChoiceParameterTakesLabelsOver) {
    std::vector<std::string> labels = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    const Parameter p = kzu::choiceParameter("time", "Time", labels, 4);
    EXPECT_TRUE(labels.empty());
    EXPECT_EQ(p.kind, ParameterKind::Choice);
    EXPECT_EQ(p.minimum, 0.0f);
    EXPECT_EQ(p.maximum, 8.0f);
    EXPECT_EQ(p.defaultValue, 4.0f);
    ASSERT_EQ(p.choices.size(), 9u);
    // The default is a label index: its text is that label, its cell the middle.
    EXPECT_EQ(p.formatValue(p.defaultValue), "e");
    EXPECT_EQ(p.toNormalized(p.defaultValue), 0.5f);
    EXPECT_EQ(p.formatValue(p.maximum), "i");
}
