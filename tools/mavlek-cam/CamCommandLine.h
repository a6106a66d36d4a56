#pragma once

#include <ostream>
#include <string>
#include <vector>

// The command-line CAM tool: reports a drawing's contours and writes milling and
// drilling programs, built by the same code as the CAM workspace. Answers the exit
// status: 0 done, 1 the work failed (file, drawing, refused operation), 2 bad arguments.
int RunCamCommandLine(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err);
