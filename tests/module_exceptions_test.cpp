// Exceptions inside a module linked by the plug-in rules: its static unwinder
// finds frames through the floor's own object lookup and runs without the
// thread locks glibc 2.34 would have lent it, so both are tried here, the
// second from several threads at once.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "throwing_module/throwing_module.h"

namespace {

KzuThrowAndCatch loadThrowAndCatch() {
    void* module = dlopen(KZU_THROWING_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        ADD_FAILURE() << dlerror();
        return nullptr;
    }
    return reinterpret_cast<KzuThrowAndCatch>(dlsym(module, "kzuThrowAndCatch"));
}

TEST(ModuleExceptions, ThrownInsideTheModuleAreCaughtThere) {
    KzuThrowAndCatch throwAndCatch = loadThrowAndCatch();
    ASSERT_NE(throwAndCatch, nullptr);
    EXPECT_EQ(throwAndCatch(3), 3);
}

TEST(ModuleExceptions, ThreadsThrowingAtOnceAllCatch) {
    KzuThrowAndCatch throwAndCatch = loadThrowAndCatch();
    ASSERT_NE(throwAndCatch, nullptr);
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<int> caught(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { caught[static_cast<size_t>(i)] = throwAndCatch(kRounds); });
    for (std::thread& thread : threads) thread.join();
    for (int count : caught) EXPECT_EQ(count, kRounds);
}

}  // namespace
