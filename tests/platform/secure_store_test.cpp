/*
 * Takes one in-memory store through absent, written, unreachable and emptied states in turn, with
 * runTask giving each call's result or throwing its error.
 */
#include "platform/secure_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

TEST(MemorySecureStore, ReadsWritesAndFailsWhenUnreachable)
{
    MemorySecureStore store;
    EXPECT_FALSE(runTask(store.read("jwt_token")).has_value());
    runTask(store.write("jwt_token", "abc"));
    EXPECT_EQ(runTask(store.read("jwt_token")), QString("abc"));

    store.setUnreachable(true);
    EXPECT_THROW(runTask(store.read("jwt_token")), SecureStoreError);
    EXPECT_THROW(runTask(store.write("k", "v")), SecureStoreError);
    store.setUnreachable(false);

    // The token is still stored here, so a size of 0 shows removeAll emptied it.
    runTask(store.removeAll());
    EXPECT_EQ(store.size(), 0);
}
