// The logins the user gave: each answers its own question once for each address, and one the
// server turned down is forgotten.
#include "policies/remembered_logins.h"

#include <gtest/gtest.h>

namespace {

const std::string kKey = "http://files.example\nFiles";

TEST(RememberedLogins, ALoginAnswersItsOwnQuestionOncePerAddressAndIsForgottenWhenTurnedDown)
{
    RememberedLogins logins;
    EXPECT_FALSE(logins.answer(kKey, "http://files.example/a")) << "nothing given, nothing answered";
    logins.remember(kKey, { "alice", "s3cret" });
    EXPECT_FALSE(logins.answer("http://files.example\nOther realm", "http://files.example/a"));
    EXPECT_FALSE(logins.answer("proxy " + kKey, "http://files.example/a"));

    const auto first = logins.answer(kKey, "http://files.example/a");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->user, "alice");
    EXPECT_EQ(first->password, "s3cret");
    EXPECT_TRUE(logins.answer(kKey, "http://files.example/b")) << "another address of the realm";
    // Asked again for an address it answered: the server refused it.
    EXPECT_FALSE(logins.answer(kKey, "http://files.example/a"));
    EXPECT_FALSE(logins.knows(kKey));
    EXPECT_FALSE(logins.answer(kKey, "http://files.example/b"));

    // A new login starts afresh.
    logins.remember(kKey, { "alice", "right" });
    EXPECT_EQ(logins.answer(kKey, "http://files.example/a")->password, "right");
    logins.forgetAll();
    EXPECT_FALSE(logins.answer(kKey, "http://files.example/c"));
}

TEST(RememberedLogins, AnAddressLongAgoAnsweredIsAnsweredAgainOnceTheListHasMovedOn)
{
    RememberedLogins logins;
    logins.remember(kKey, { "alice", "s3cret" });
    for (std::size_t i = 0; i <= RememberedLogins::kAddressesKept; ++i)
        ASSERT_TRUE(logins.answer(kKey, "http://files.example/" + std::to_string(i)));
    EXPECT_TRUE(logins.answer(kKey, "http://files.example/0")) << "the oldest address was dropped";
    EXPECT_FALSE(logins.answer(kKey, "http://files.example/" + std::to_string(RememberedLogins::kAddressesKept)))
        << "the newest are still known";
}

} // namespace
