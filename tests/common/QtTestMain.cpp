#include <QApplication>
#include <gmock/gmock.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace {

// A display server starved of processor time (two test programs and a build beside it) now and
// then refuses a connection. Wait until the X display takes one, so that the test fails only for
// what it tests; say on stderr how often it was refused and why.
void AwaitDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((platform && std::string(platform) != "xcb") || !std::getenv("DISPLAY")) return;
    int refusals = 0;
    int lastError = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const int error = xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        if (error == 0) break;
        ++refusals;
        lastError = error;
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (refusals > 0)
        std::fprintf(stderr,
                     "test main: the X display refused %d connection(s) (xcb error %d) before taking one\n",
                     refusals, lastError);
}

} // namespace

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
    AwaitDisplay();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
