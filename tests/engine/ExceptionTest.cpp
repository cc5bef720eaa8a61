/*
 * Checks that an engine exception keeps its code, description and source apart while joining the
 * last two in what(), and that the throwing macro fills in the raising function itself.
 */
#include "ExpectTarnException.h"

#include <Tarn/Exception.h>

namespace {

using Tarn::Exception;

void failLikeTheEngine()
{
    // The function's name is part of the expected source and message below.
    TARN_EXCEPT(ERR_ITEM_NOT_FOUND, "Cannot find 'crate'");
}

TEST(Exception, MessageCarriesDescriptionAndSource)
{
    const Exception e(Exception::ERR_DUPLICATE_ITEM, "Material 'A' exists", "MaterialManager::create");
    EXPECT_STREQ(e.what(), "Material 'A' exists (in MaterialManager::create)");
    EXPECT_EQ(e.getNumber(), Exception::ERR_DUPLICATE_ITEM);
    EXPECT_EQ(e.getDescription(), "Material 'A' exists");
    EXPECT_EQ(e.getSource(), "MaterialManager::create");
}

TEST(Exception, MacroThrowsWithCodeAndRaisingFunction)
{
    try {
        failLikeTheEngine();
        FAIL() << "nothing was thrown";
    } catch (const std::runtime_error& caught) {
        // Being caught as a runtime_error proves the base class; the cast then needs the real
        // type.
        const auto& e = dynamic_cast<const Exception&>(caught);
        EXPECT_EQ(e.getNumber(), Exception::ERR_ITEM_NOT_FOUND);
        EXPECT_EQ(e.getSource(), "failLikeTheEngine");
        EXPECT_STREQ(e.what(), "Cannot find 'crate' (in failLikeTheEngine)");
    }
}

} // namespace
