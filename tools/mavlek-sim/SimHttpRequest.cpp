/*
 * Parses one HTTP request incrementally and splits multipart/form-data bodies. Feed collects bytes
 * into a bounded head buffer until the blank line. ParseHead then checks the request line and each
 * header line, and works out the body length from Content-Length. Feed then copies exactly that
 * many body bytes. Any refusal goes through Fail, which leaves the parser in Failed with the
 * status code to answer. ParseMultipartFormData does not use the parser; it shares the token and
 * blank-trimming helpers and uses Parameters to read the Content-Type and each part's
 * Content-Disposition.
 */
#include "SimHttpRequest.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace {

// A byte of an HTTP token is a letter, a digit or one of the listed marks; a blank or ':' fails,
// which is how a header name with a blank before its colon is refused.
bool IsTokenChar(unsigned char c)
{
    return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// An empty text is not a token, so an empty method or header name is refused.
bool IsToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return IsTokenChar(c); });
}

// Goes through unsigned char so bytes above 0x7f never reach tolower as negative values.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Only spaces and tabs are removed; a CR or LF at either end stays in the text.
std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The sizes are compared first, so texts of unequal length are never copied and lowered.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && Lower(a) == Lower(b);
}

// Splits "value; key=value; key="quoted"" into its first item and its parameters (keys in
// lower case). A quoted value may hold ';'; a backslash in it escapes the next character.
std::vector<std::pair<std::string, std::string>> Parameters(std::string_view value, std::string& first)
{
    const auto blank = [&](std::size_t i) { return value[i] == ' ' || value[i] == '\t'; };
    // Without any ';', i is npos: first becomes the whole trimmed value and the loop does not run.
    std::size_t i = value.find(';');
    first = std::string(TrimBlanks(value.substr(0, i)));
    std::vector<std::pair<std::string, std::string>> params;
    while (i < value.size()) {
        ++i; // past the ';'
        std::size_t keyEnd = i;
        while (keyEnd < value.size() && value[keyEnd] != '=' && value[keyEnd] != ';')
            ++keyEnd;
        // The key runs up to '=' or the next ';'; a key with no '=' is kept with an empty value.
        const std::string key = Lower(TrimBlanks(value.substr(i, keyEnd - i)));
        std::string text;
        i = keyEnd;
        if (i < value.size() && value[i] == '=') {
            ++i;
            while (i < value.size() && blank(i))
                ++i;
            if (i < value.size() && value[i] == '"') {
                // Stops on the closing quote; the find at the end of the loop then skips anything
                // after it up to the next ';'. Example: `form-data; name="a\"b"; filename=x.txt`
                // gives first "form-data", name a"b and filename x.txt.
                for (++i; i < value.size() && value[i] != '"'; ++i) {
                    if (value[i] == '\\' && i + 1 < value.size()) ++i;
                    text += value[i];
                }
            } else {
                const std::size_t end = std::min(value.find(';', i), value.size());
                text = std::string(TrimBlanks(value.substr(i, end - i)));
                i = end;
            }
        }
        // Empty keys, as in "a;;b" or "a; =x", are dropped.
        if (!key.empty()) params.emplace_back(key, text);
        i = value.find(';', std::min(i, value.size()));
    }
    return params;
}

// The first match wins, so a repeated parameter keeps its first value.
const std::string* Parameter(const std::vector<std::pair<std::string, std::string>>& params,
                             std::string_view key)
{
    for (const auto& [name, value] : params)
        if (name == key) return &value;
    return nullptr;
}

} // namespace

// Compares exactly, so a mixed-case argument never matches: ParseHeaderLine stores every name in
// lower case.
const std::string* TSimHttpRequest::Header(std::string_view lowerName) const
{
    for (const auto& [name, value] : Headers)
        if (name == lowerName) return &value;
    return nullptr;
}

// Returns the new state so callers can write return Fail(...); once Failed, Feed returns at once
// for every later read.
TSimHttpParser::TState TSimHttpParser::Fail(int status, std::string reason)
{
    FFailureStatus = status;
    FFailureReason = std::move(reason);
    FState = TState::Failed;
    return FState;
}

TSimHttpParser::TState TSimHttpParser::Feed(std::string_view bytes)
{
    // After Complete or Failed, later bytes are ignored.
    if (FState != TState::Incomplete) return FState;
    if (!FHeadDone) {
        // Only what can still belong to the head is kept; the end marker may straddle two
        // reads, so the search starts a little before the new bytes.
        const std::size_t searchFrom = FHead.size() >= 3 ? FHead.size() - 3 : 0;
        // Bytes past the head limit are not appended. Example: with MaxHeadBytes 16384, FHead at
        // 16380 and a read of 10 bytes, room is 4 and only 4 bytes are taken.
        const std::size_t room = FLimits.MaxHeadBytes - std::min(FHead.size(), FLimits.MaxHeadBytes);
        const std::size_t taken = std::min(bytes.size(), room);
        FHead.append(bytes.substr(0, taken));
        const std::size_t end = FHead.find("\r\n\r\n", searchFrom);
        if (end == std::string::npos) {
            // The buffer is full and still holds no blank line, so the head can never end within
            // the limit.
            if (FHead.size() >= FLimits.MaxHeadBytes) return Fail(431, "request head too large");
            return FState;
        }
        // What follows the head in these bytes is the start of the body.
        const std::size_t headBytesBefore = FHead.size() - taken;
        // bodyStart is an offset into this read, not into FHead. Example: FHead held 20 bytes,
        // this read has 30, and the marker is found at 40; then bodyStart is 40 + 4 - 20 = 24, so
        // bytes[24..] begin the body.
        const std::size_t bodyStart = end + 4 - headBytesBefore;
        // Keeps the CR LF of the last header line so that every line ParseHead sees ends in CR LF;
        // the empty line is dropped.
        FHead.resize(end + 2);
        FHeadDone = true;
        if (ParseHead() == TState::Failed) return FState;
        bytes.remove_prefix(std::min(bodyStart, bytes.size()));
    }
    // Bytes beyond Content-Length are ignored. With a body length of 0, the request is Complete as
    // soon as the head parses.
    const std::size_t want = FBodyLength - FRequest.Body.size();
    FRequest.Body.append(bytes.substr(0, std::min(want, bytes.size())));
    if (FRequest.Body.size() == FBodyLength) FState = TState::Complete;
    return FState;
}

TSimHttpParser::TState TSimHttpParser::ParseHead()
{
    // Every line ends with CR LF; a bare CR or LF anywhere in the head is refused.
    std::vector<std::string_view> lines;
    std::string_view head(FHead);
    while (!head.empty()) {
        // FHead always ends in CR LF, so this find always succeeds and end is never npos.
        const std::size_t end = head.find("\r\n");
        const std::string_view line = head.substr(0, end);
        // A line such as "Host: a\rb" still holds its lone CR after splitting on CR LF.
        if (line.find_first_of("\r\n") != std::string_view::npos)
            return Fail(400, "bare CR or LF in the head");
        lines.push_back(line);
        head.remove_prefix(end + 2);
    }
    // ParseRequestLine has already called Fail when it returns false.
    if (lines.empty() || !ParseRequestLine(lines.front())) return FState;
    // The request line is not counted, so MaxHeaders 64 allows 65 lines in all.
    if (lines.size() - 1 > FLimits.MaxHeaders) return Fail(431, "too many header lines");
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (!ParseHeaderLine(lines[i])) return FState;

    std::size_t hosts = 0;
    for (const auto& header : FRequest.Headers)
        if (header.first == "host") ++hosts;
    // An HTTP/1.0 request may carry no Host header; with HTTP/1.1, zero or two Host headers are
    // both refused.
    if (FRequest.Version == "HTTP/1.1" && hosts != 1)
        return Fail(400, "HTTP/1.1 needs exactly one Host header");
    // Any Transfer-Encoding, whatever its value, is refused with 501.
    if (FRequest.Header("transfer-encoding")) return Fail(501, "transfer codings are not supported");

    // Repeated Content-Length headers are accepted only with identical text, so "5" and "05"
    // conflict.
    const std::string* length = nullptr;
    for (const auto& [name, value] : FRequest.Headers) {
        if (name != "content-length") continue;
        if (length && *length != value) return Fail(400, "conflicting Content-Length headers");
        length = &value;
    }
    if (!length) {
        // Other methods without a length get an empty body.
        if (FRequest.Method == "POST" || FRequest.Method == "PUT") return Fail(411, "Content-Length missing");
        FBodyLength = 0;
        return FState;
    }
    // Only digits pass, so "+5" and "0x5" are answered 400.
    if (length->empty() ||
        !std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Fail(400, "malformed Content-Length");
    unsigned long long value = 0;
    const auto result = std::from_chars(length->data(), length->data() + length->size(), value);
    // A value too large for unsigned long long also fails from_chars and gets 413. Example: with
    // MaxBodyBytes 4194304, "4194305" is refused.
    if (result.ec != std::errc() || value > FLimits.MaxBodyBytes) return Fail(413, "body too large");
    FBodyLength = static_cast<std::size_t>(value);
    return FState;
}

bool TSimHttpParser::ParseRequestLine(std::string_view line)
{
    // Exactly two spaces must be present; "GET  / HTTP/1.1", with a doubled blank, has a third
    // space and fails here.
    const std::size_t firstSpace = line.find(' ');
    const std::size_t secondSpace =
        firstSpace == std::string_view::npos ? firstSpace : line.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos || line.find(' ', secondSpace + 1) != std::string_view::npos) {
        Fail(400, "malformed request line");
        return false;
    }
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string_view version = line.substr(secondSpace + 1);
    if (!IsToken(method)) {
        Fail(400, "malformed method");
        return false;
    }
    // Only origin form passes; "*" and absolute URLs are refused, and every byte must lie in
    // 0x21..0x7e.
    if (target.empty() || target.front() != '/' ||
        !std::all_of(target.begin(), target.end(), [](char c) { return c > 0x20 && c < 0x7f; })) {
        Fail(400, "malformed request target");
        return false;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        // Example: "HTTP/2.0" is well formed but unsupported and gets 505, while "HTTP/2" or
        // "http/1.1" gets 400.
        const bool looksLikeHttp = version.size() == 8 && version.substr(0, 5) == "HTTP/" &&
                                   std::isdigit(static_cast<unsigned char>(version[5])) &&
                                   version[6] == '.' && std::isdigit(static_cast<unsigned char>(version[7]));
        Fail(looksLikeHttp ? 505 : 400, "unsupported protocol version");
        return false;
    }
    // The request fields are set only after all three parts pass.
    FRequest.Method = std::string(method);
    FRequest.Target = std::string(target);
    FRequest.Version = std::string(version);
    return true;
}

bool TSimHttpParser::ParseHeaderLine(std::string_view line)
{
    const std::size_t colon = line.find(':');
    // No blank before the colon, and no folded continuation lines.
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
        Fail(400, "malformed header line");
        return false;
    }
    // Blanks around the value are trimmed, so an empty value is accepted.
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        // A tab is the only control byte allowed; DEL is refused as well.
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            Fail(400, "control character in a header value");
            return false;
        }
    }
    // Header order and duplicates are kept; only the name is lowered.
    FRequest.Headers.emplace_back(Lower(line.substr(0, colon)), std::string(value));
    return true;
}

bool ParseMultipartFormData(std::string_view contentType, std::string_view body,
                            std::vector<TSimFormPart>& parts, std::string& error)
{
    // On failure, parts still holds the parts read before the bad one.
    parts.clear();
    std::string type;
    const auto params = Parameters(contentType, type);
    if (!EqualsIgnoringCase(type, "multipart/form-data")) {
        error = "not multipart/form-data";
        return false;
    }
    const std::string* boundary = Parameter(params, "boundary");
    // A boundary longer than 70 characters is refused.
    if (!boundary || boundary->empty() || boundary->size() > 70) {
        error = "boundary missing or longer than 70 characters";
        return false;
    }
    const std::string delimiter = "--" + *boundary;
    // The body must begin with the delimiter; no preamble is accepted.
    if (body.substr(0, delimiter.size()) != delimiter) {
        error = "body does not start with the boundary";
        return false;
    }
    // The CR LF before each later delimiter belongs to the delimiter, not to the content before
    // it.
    const std::string partEnd = "\r\n" + delimiter;
    // Each pass of the loop starts with at just past a delimiter. Example: for boundary xyz,
    // "--xyz\r\nContent-Disposition: form-data; name=\"file\";
    // filename=\"a.txt\"\r\n\r\nhi\r\n--xyz--\r\n" yields one part whose Body is "hi".
    std::size_t at = delimiter.size();
    for (;;) {
        const std::string_view after = body.substr(at);
        if (after.substr(0, 2) == "--") {
            // The closing delimiter; at most a line end may follow.
            if (after.size() > 2 && after.substr(2) != "\r\n") {
                error = "data after the closing boundary";
                return false;
            }
            if (parts.empty()) error = "no parts";
            return !parts.empty();
        }
        if (after.substr(0, 2) != "\r\n") {
            error = "boundary not followed by a line end";
            return false;
        }
        at += 2;
        const std::size_t next = body.find(partEnd, at);
        const std::size_t headEnd = body.find("\r\n\r\n", at);
        if (next == std::string_view::npos) {
            error = "part not closed by a boundary";
            return false;
        }
        // Every part has header lines (at least its Content-Disposition), then an empty line.
        if (headEnd == std::string_view::npos || headEnd + 4 > next) {
            error = "part head not ended";
            return false;
        }
        TSimFormPart part;
        bool disposition = false;
        // The slice keeps the CR LF of the last header line, so each find in the loop below
        // succeeds.
        std::string_view head = body.substr(at, headEnd + 2 - at);
        while (!head.empty()) {
            const std::size_t end = head.find("\r\n");
            const std::string_view line = head.substr(0, end);
            head.remove_prefix(end + 2);
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
                error = "malformed part header";
                return false;
            }
            const std::string name = Lower(line.substr(0, colon));
            const std::string_view value = TrimBlanks(line.substr(colon + 1));
            // A repeated Content-Disposition overwrites the earlier one; headers other than these
            // two are ignored.
            if (name == "content-disposition") {
                std::string kind;
                const auto dispositionParams = Parameters(value, kind);
                const std::string* fieldName = Parameter(dispositionParams, "name");
                if (!EqualsIgnoringCase(kind, "form-data") || !fieldName) {
                    error = "part disposition is not form-data with a field name";
                    return false;
                }
                part.Name = *fieldName;
                if (const std::string* file = Parameter(dispositionParams, "filename")) part.FileName = *file;
                disposition = true;
            } else if (name == "content-type") {
                part.ContentType = std::string(value);
            }
        }
        if (!disposition) {
            error = "part without Content-Disposition";
            return false;
        }
        const std::size_t contentStart = headEnd + 4;
        part.Body = std::string(body.substr(contentStart, next - contentStart));
        parts.push_back(std::move(part));
        // This moves past "\r\n--boundary" to whatever follows it: "--" or CR LF.
        at = next + partEnd.size();
    }
}

// Maps the statuses used by the parser and server to their reason phrases; any other code, such as
// an arbitrary ErrorStatus, gets "Unknown".
const char* SimHttpReason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    case 507:
        return "Insufficient Storage";
    default:
        return "Unknown";
    }
}
