/*
 * Checks the fast exponentials against long double results, and matrices and poses against points
 * whose images are known.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Exponential.h"
#include "base/Mat4.h"

namespace mrd {
namespace {

// Within an ulp of the exact value, which long double gives, over the whole float range.
TEST(Exponential, IsWithinAnUlpOfTheExactValue) {
    const auto expectClose = [](float value, long double exact, double x) {
        // Beyond the largest float the result must be infinity, not some large number.
        if (exact > std::numeric_limits<float>::max()) {
            EXPECT_EQ(value, INFINITY) << x;
        } else {
            // The tolerance is the gap to the next float above the exact value, so it shrinks and
            // grows with the result.
            const float rounded = std::abs(float(exact));
            EXPECT_NEAR(value, exact, std::nextafter(rounded, INFINITY) - rounded) << x;
        }
    };
    // The range runs from where a float's exponential vanishes, near -104, to past its overflow
    // near 88.7.
    for (double x = -110; x <= 95; x += 0.0137) {
        expectClose(exponential(x), std::exp((long double)x), x);
        expectClose(exponentialMinusOne(x), std::expm1((long double)x), x);
    }
    // Near zero, taking 1 from the exponential would lose nearly all digits.
    for (const double tiny : {1e-3, -1e-3, 1e-9, -3e-12}) {
        expectClose(exponentialMinusOne(tiny), std::expm1((long double)tiny), tiny);
    }
    EXPECT_EQ(exponential(0), 1);
    EXPECT_EQ(exponentialMinusOne(0), 0);
    EXPECT_EQ(exponential(-INFINITY), 0);
    EXPECT_EQ(exponentialMinusOne(-INFINITY), -1);
    EXPECT_EQ(exponential(INFINITY), INFINITY);
    EXPECT_TRUE(std::isnan(exponential(NAN)));
    EXPECT_TRUE(std::isnan(exponentialMinusOne(NAN)));
}

TEST(Mat4, InvertsInPlaceAndRefusesWhatHasNoInverse) {
    const Mat4 m{{2, 1, 0, 0.5f, -1, 3, 2, 0, 4, 0, 1, 0.25f, 7, -2, 5, 1}};
    Mat4 inverse = m;
    // Input and output are the same matrix, so the result must not be written while elements are
    // still to be read.
    ASSERT_TRUE(invert(inverse, inverse));
    const Mat4 product = multiply(m, inverse);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(product[i], Mat4{}[i], 1e-5f) << i;
    }

    for (const float first : {0.0f, NAN, INFINITY}) {
        Mat4 bad, out = m;
        bad[0] = first;
        EXPECT_FALSE(invert(bad, out));
        // A failed inversion leaves the output as it was.
        EXPECT_EQ(out, m);
    }
}

TEST(Mat4, ProjectsTheFrustumsCornersToClipSpacesCorners) {
    const Mat4 projection = projectionFromFov(-0.9f, 0.6f, 0.7f, -0.8f, 0.05f, 1000);
    // The division by -z is the perspective divide, which transformPoint leaves to its caller.
    const auto project = [&](Vec3 p) { return transformPoint(projection, p) / -p.z; };
    // The near plane maps to depth 0 and the far plane to depth 1, with up at y = 1.
    EXPECT_LT(distance(project(Vec3{std::tan(-0.9f), std::tan(0.7f), -1} * 0.05f), {-1, 1, 0}),
              1e-5f);
    EXPECT_LT(distance(project(Vec3{std::tan(0.6f), std::tan(-0.8f), -1} * 1000), {1, -1, 1}),
              1e-5f);
}

TEST(Mat4, AViewTurnedLeftSeesMinusXAhead) {
    // Turned left at (1, 2, 3), the viewer looks along -X, so the point (0, 2, 3) lies one unit
    // ahead.
    const Mat4 view = viewFromPose(axisAngle(kUp, kPi / 2), {1, 2, 3});
    EXPECT_LT(distance(transformPoint(view, {0, 2, 3}), kForward), 1e-6f);
}

TEST(Pose, RotationsSurviveTheWayThroughTheirAxes) {
    const Vec3 probe{0.3f, -0.5f, 0.8f};
    for (const Vec3 axis : {kRight, kUp, kForward}) {
        // At 3 radians the quaternion's w is close to zero, where a conversion that divides by w
        // would lose its precision.
        for (const float angle : {0.4f, 3.0f}) {
            const Pose pose{axisAngle(axis, angle) * axisAngle(kUp, 0.1f)};
            const Quat again = fromAxes(pose.right(), pose.up(), -pose.forward());
            const Vec3 inTwoSteps = rotate(axisAngle(axis, angle), rotateY(probe, 0.1f));
            EXPECT_LT(distance(rotate(again, probe), inTwoSteps), 1e-5f);
        }
    }
}

} // namespace
} // namespace mrd
