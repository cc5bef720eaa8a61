// What the transparency suites share: the scene fixture with the application's "BaseWhite", and ways to
// look at the material manager and at every pass of a material.
#pragma once

#include "SceneFixture.h"

#include <Tarn/Tarn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace TarnTest {

class TransparencyTest : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        makeMaterial("BaseWhite");
    }

    static Tarn::MaterialManager& materials() { return Tarn::MaterialManager::getSingleton(); }
    static std::vector<Tarn::String> names() { return materials().getResourceNames(); }

    // The names in `after` that are not in `before` (both sorted, as getResourceNames gives them).
    static std::vector<Tarn::String> added(const std::vector<Tarn::String>& before,
                                           const std::vector<Tarn::String>& after)
    {
        std::vector<Tarn::String> result;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(result));
        return result;
    }

    // Every pass of every technique, in order.
    static std::vector<Tarn::Pass*> passes(const Tarn::Material& material)
    {
        std::vector<Tarn::Pass*> result;
        for (unsigned short i = 0; i < material.getNumTechniques(); ++i) {
            const Tarn::Technique* technique = material.getTechnique(i);
            for (unsigned short j = 0; j < technique->getNumPasses(); ++j)
                result.push_back(technique->getPass(j));
        }
        return result;
    }

    // An unregistered copy of a material's look, to compare with later (Material::sameLookAs).
    static std::unique_ptr<Tarn::Material> snapshot(const Tarn::Material& material)
    {
        auto copy = std::make_unique<Tarn::Material>("snapshot", material.getGroup());
        *copy = material;
        return copy;
    }
};

inline void expectColour(const Tarn::ColourValue& expected, const Tarn::ColourValue& actual, const char* what)
{
    const float tolerance = 1e-5f;
    EXPECT_NEAR(expected.r, actual.r, tolerance) << what;
    EXPECT_NEAR(expected.g, actual.g, tolerance) << what;
    EXPECT_NEAR(expected.b, actual.b, tolerance) << what;
    EXPECT_NEAR(expected.a, actual.a, tolerance) << what;
}

} // namespace TarnTest
