#include <iostream>

#include "CamCommandLine.h"

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    int status = RunCamCommandLine(arguments, std::cout, std::cerr);
    // A program cut short on a full disk or a closed pipe is a failure, not a success.
    if (!std::cout.flush()) {
        std::cerr << "mavlek-cam: could not write to standard output\n";
        status = 1;
    }
    return status;
}
