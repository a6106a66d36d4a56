#include <QApplication>
#include <cstdlib>
#include <gmock/gmock.h>
#include <sstream>
#include <string>

// Test programs that touch Qt widgets share this main. Listing the tests needs no display,
// so the application object is created only when tests really run.
//
// CTest's test discovery passes one environment variable through intact, so a test that
// needs several sets MAVLEK_TEST_ENV="NAME=value NAME=value"; they apply before Qt starts.
int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (const char* extra = std::getenv("MAVLEK_TEST_ENV")) {
        std::istringstream words{std::string(extra)};
        std::string assignment;
        while (words >> assignment) {
            const auto eq = assignment.find('=');
            if (eq != std::string::npos)
                ::setenv(assignment.substr(0, eq).c_str(), assignment.substr(eq + 1).c_str(), 1);
        }
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
