#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

// Like every test program: HOME, APPDATA and the XDG folders point into a temporary folder of
// the process, so nothing reaches real user data.
int main(int argc, char** argv)
{
    std::string root = (std::filesystem::temp_directory_path() / "zarn_server_tests_XXXXXX").string();
    if (!::mkdtemp(root.data()))
        return 1;
    for (const char* name : {"HOME", "APPDATA", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        ::setenv(name, root.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return result;
}
