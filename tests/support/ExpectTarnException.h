// Checks that a call throws a Tarn::Exception of one code whose message names what it should.
#pragma once

#include <Tarn/Exception.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace TarnTest {

// Use as EXPECT_TRUE(throwsTarn([&] { ... }, Tarn::Exception::ERR_INVALIDPARAMS, {"vertex buffer #1", "12"})).
template <typename F>
::testing::AssertionResult throwsTarn(F&& call, Tarn::Exception::ExceptionCodes code,
                                      std::initializer_list<std::string> pieces = {})
{
    try {
        call();
    } catch (const Tarn::Exception& e) {
        if (e.getNumber() != code) {
            return ::testing::AssertionFailure()
                   << "code " << e.getNumber() << " instead of " << code << ": " << e.what();
        }
        for (const std::string& piece : pieces) {
            if (std::string(e.what()).find(piece) == std::string::npos) {
                return ::testing::AssertionFailure() << "message \"" << e.what() << "\" lacks \"" << piece << "\"";
            }
        }
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "nothing was thrown";
}

} // namespace TarnTest
