// The Tlx log-gain law: banded steps with their trace line, banded snapping, text and
// registration.
#include <climits>
#include <string>
#include <vector>

#include "app/controllaws/TlxControlLaws.h"
#include "framework/controllaw/ControlLawFactory.h"
#include "tests/app/controllaws/RegistryFixture.h"

using namespace Vorn;

namespace {

const char* const kTrace = "virtual void Vorn::TlxLogGainControlLaw::step(Vorn::ZynLong, const Vorn::ZynFloat32&, "
                           "const Vorn::ZynFloat32&, bool, bool, Vorn::ZynFloat32&) const";

class TlxTest : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        add_TlxControlLaws();
    }
    const ControlLaw<float>& law() const { return lawAs<ControlLaw<float>>(3010); }
};

} // namespace

TEST_F(TlxTest, RegisteredWithItsValidatorAndFormat)
{
    EXPECT_EQ(1u, ControlLawFactory::getIDMap().size());
    EXPECT_EQ(3010, ControlLawFactory::getSVClassID("TlxLogGain"));
    EXPECT_NE(nullptr, dynamic_cast<const TlxLogGainControlLaw*>(&law()));
    ASSERT_NE(nullptr, law().getValidator());
    EXPECT_NE(nullptr, dynamic_cast<const TlxLogGainValidator*>(law().getValidator()));
    EXPECT_EQ(nullptr, law().getValidator()->next);
    EXPECT_EQ(-200.0f, law().getMin());
    EXPECT_EQ(200.0f, law().getMax());
    EXPECT_FALSE(law().hasMinOut() || law().hasMaxOut());
    const ControlLawStringFormat f;
    EXPECT_EQ("-3.0dB", law().toString(-3.0f, -200, 200, false, false, f));
    EXPECT_EQ("0.0dB", law().toString(0.0f, -200, 200, false, false, f));
}

TEST_F(TlxTest, StepsByTheBandOfEachValueReached)
{
    const struct {
        float from;
        int n;
        float to;
    } cases[] = {
        {-30, 1, -29.9f}, {-30, -1, -30.2f}, {-60, 1, -59.8f}, {-60, -1, -61}, {-100, 1, -99},
        {-100, -1, -102}, {-101, 1, -100},   {0, -3, -0.3f},   {199.95f, 1, 200.1f}, {-31, 6, -29.9f},
        {-199, -1, -202}, {5, 0, 5}, // no clamping in the step itself
    };
    // The trace lines are kept out of the test's output; failures are reported after.
    std::vector<float> results;
    testing::internal::CaptureStdout();
    for (const auto& c : cases) {
        float v = c.from;
        law().step(c.n, -200, 200, false, false, v);
        results.push_back(v);
    }
    testing::internal::GetCapturedStdout();
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_FLOAT_EQ(cases[i].to, results[i]) << cases[i].from << " by " << cases[i].n;
}

TEST_F(TlxTest, EveryStepPrintsOneTraceLineFirst)
{
    testing::internal::CaptureStdout();
    float v = -30;
    law().step(2, -200, 200, false, false, v);
    law().step(0, -200, 200, false, false, v);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(kTrace) + ":2:-30\n" + kTrace + ":0:-29.8\n", out);
}

TEST_F(TlxTest, ValidationSnapsToTheBandResolution)
{
    const struct {
        float in, out;
    } cases[] = {{-45.13f, -45.2f}, {-12.34f, -12.3f}, {-75.4f, -75}, {-60.3f, -60}, {-100.6f, -100},
                 {-101, -102},      {-30, -30},        {250, 200},    {-199.5f, -200}};
    for (const auto& c : cases) {
        float v = c.in;
        EXPECT_EQ(c.in != c.out, law().validateValue(-200, 200, false, false, v)) << c.in;
        EXPECT_FLOAT_EQ(c.out, v) << c.in;
    }
}
