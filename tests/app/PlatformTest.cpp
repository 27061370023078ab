/*
 * Tests StartDirectoryFromArgv0, which gives the text before the last slash of argv0. A
 * parameterised suite covers absolute, relative, slashless, trailing-slash, root-only, empty and
 * null input, and a separate case checks that a long directory comes back whole.
 */
#include "Platform.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The name becomes each generated test's suffix through the lambda that closes the instantiation,
// so it must differ from case to case.
struct Argv0Case {
    const char* name;
    const char* argv0;
    const char* want;
};

class StartDirectoryTest : public ::testing::TestWithParam<Argv0Case> {};

TEST_P(StartDirectoryTest, IsTheTextBeforeTheLastSlash) {
    EXPECT_EQ(GetParam().want, StartDirectoryFromArgv0(GetParam().argv0));
}

// Traced: "/opt/drv/" cuts at its trailing slash to "/opt/drv", "/dental-raw-viewer" leaves ""
// before its only slash, and input with no slash comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Argv0, StartDirectoryTest,
    ::testing::Values(Argv0Case{"AbsolutePath", "/opt/drv/bin/dental-raw-viewer", "/opt/drv/bin"},
                      Argv0Case{"Relative", "build/app/dental-raw-viewer", "build/app"},
                      Argv0Case{"NoSlashGivesItAll", "dental-raw-viewer", "dental-raw-viewer"},
                      Argv0Case{"TrailingSlash", "/opt/drv/", "/opt/drv"},
                      Argv0Case{"RootOnly", "/dental-raw-viewer", ""}, Argv0Case{"Empty", "", ""},
                      Argv0Case{"Null", nullptr, ""}),
    [](const ::testing::TestParamInfo<Argv0Case>& info) { return std::string(info.param.name); });

TEST(StartDirectory, LongerThanAFixedBufferIsKeptWhole) {
    // 600 bytes of directory, past any 256-byte buffer.
    std::string dir;
    // 60 pieces of 10 bytes make the 600-byte directory.
    for (int i = 0; i < 60; ++i)
        dir += "/123456789";
    const std::string argv0 = dir + "/dental-raw-viewer";
    EXPECT_EQ(dir, StartDirectoryFromArgv0(argv0.c_str()));
}

} // namespace
