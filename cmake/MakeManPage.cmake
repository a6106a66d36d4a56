# Writes a short man page from a tool's --help text, so the page never drifts from the tool.
#   cmake -DTOOL=path -DNAME=mavlek-sim -DSUMMARY="..." -DVERSION=1.0 -DOUTPUT=file.1 -P MakeManPage.cmake
foreach(var TOOL NAME SUMMARY VERSION OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MakeManPage.cmake needs -D${var}=...")
  endif()
endforeach()

# A sanitizer build would otherwise report Qt's lifetime allocations on exit.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(COMMAND "${TOOL}" --help
  OUTPUT_VARIABLE help RESULT_VARIABLE status ERROR_VARIABLE errors TIMEOUT 30)
if(NOT status EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${NAME} --help failed (${status}): ${errors}")
endif()

# roff: a backslash is an escape, and a line starting with a dot or an apostrophe a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REGEX REPLACE "\n+$" "" help "${help}")
string(REPLACE "-" "\\-" dashed_name "${NAME}")

file(WRITE "${OUTPUT}.tmp" ".TH ${NAME} 1 \"\" \"MavlekCNC ${VERSION}\" \"MavlekCNC\"
.SH NAME
${dashed_name} \\- ${SUMMARY}
.SH DESCRIPTION
The text below is what
.B ${NAME} \\-\\-help
prints.
.PP
.nf
${help}
.fi
.SH SEE ALSO
The README of MavlekCNC, installed in share/doc/mavlekcnc (/usr/share/doc/mavlekcnc from the
Debian package).
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
