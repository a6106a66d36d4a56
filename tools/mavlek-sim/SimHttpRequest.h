#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One HTTP/1.1 request as the controller's file interface receives it.
struct TSimHttpRequest {
    std::string Method;
    std::string Target; // origin form: starts with "/"
    std::string Version;
    std::vector<std::pair<std::string, std::string>> Headers; // names in lower case, values trimmed
    std::string Body;

    // The value of the first header of that name (lower case), or null.
    const std::string* Header(std::string_view lowerName) const;
};

// What one request may take; anything beyond is refused, so a peer cannot grow memory.
struct TSimHttpLimits {
    std::size_t MaxHeadBytes = 16 * 1024; // request line and header lines, with the empty line
    std::size_t MaxHeaders = 64;
    std::size_t MaxBodyBytes = 4 * 1024 * 1024;
};

// A strict incremental parser of one request: request line, header lines ended by CR LF, and a
// body whose length Content-Length gives. Chunked bodies, folded header lines, bare LF line ends
// and malformed lines are refused with the status code a server answers them with.
class TSimHttpParser
{
  public:
    enum class TState { Incomplete, Complete, Failed };

    explicit TSimHttpParser(TSimHttpLimits limits = {}) : FLimits(limits) {}

    // Takes the next bytes of the stream. Bytes after a complete request are ignored.
    TState Feed(std::string_view bytes);
    TState State() const { return FState; }

    // Valid once Complete.
    const TSimHttpRequest& Request() const { return FRequest; }
    // Valid once Failed: the status to answer (400, 411, 413, 431, 501, 505) and why.
    int FailureStatus() const { return FFailureStatus; }
    const std::string& FailureReason() const { return FFailureReason; }

  private:
    TState Fail(int status, std::string reason);
    TState ParseHead();
    bool ParseRequestLine(std::string_view line);
    bool ParseHeaderLine(std::string_view line);

    TSimHttpLimits FLimits;
    TState FState = TState::Incomplete;
    bool FHeadDone = false;
    std::string FHead;
    std::size_t FBodyLength = 0;
    TSimHttpRequest FRequest;
    int FFailureStatus = 0;
    std::string FFailureReason;
};

// One part of a multipart/form-data body.
struct TSimFormPart {
    std::string Name;        // the form field name
    std::string FileName;    // empty when the part carries no file name
    std::string ContentType; // empty when the part states none
    std::string Body;
};

// Splits a multipart/form-data body by the boundary of its Content-Type value. Returns false
// with a reason when the content type or the body is malformed.
bool ParseMultipartFormData(std::string_view contentType, std::string_view body,
                            std::vector<TSimFormPart>& parts, std::string& error);

// The reason phrase of a status code ("Not Found"), or "Unknown".
const char* SimHttpReason(int status);
