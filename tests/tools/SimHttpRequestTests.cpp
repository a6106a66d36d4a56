// The simulator's HTTP request and multipart parsing, fed byte by byte and in one piece.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SimHttpRequest.h"

namespace {

using TState = TSimHttpParser::TState;

// Feeds the bytes in chunks of the given size (0: all at once) and answers the final state.
TState FeedInChunks(TSimHttpParser& parser, const std::string& bytes, std::size_t chunk)
{
    // With chunk 0 the whole input goes to one Feed, and that Feed's result is returned. Otherwise
    // the results of the single Feeds are ignored and State() reports where the parser ended, so
    // the parser must keep its final state across later Feeds. substr clamps the last, shorter
    // chunk.
    if (chunk == 0) return parser.Feed(bytes);
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        parser.Feed(std::string_view(bytes).substr(at, chunk));
    return parser.State();
}

// A head for a 120-byte multipart body whose boundary is quoted and holds dots and underscores.
const std::string Upload = "POST /files HTTP/1.1\r\n"
                           "Host: 127.0.0.1:8080\r\n"
                           "Content-Type: multipart/form-data; boundary=\"b_.oOo._x\"\r\n"
                           "Content-Length: 120\r\n"
                           "\r\n";

TEST(SimHttpParser, TakesARequestInAnyChunkingAndIgnoresWhatFollows)
{
    // Exactly 120 body bytes followed by the start of a second request. At every chunk size the
    // parse must be Complete and Body must hold only the 120 bytes, so the bytes after the body
    // are neither body nor failure.
    const std::string body(120, 'x');
    for (std::size_t chunk : {0, 1, 3, 7, 64}) {
        TSimHttpParser parser;
        ASSERT_EQ(FeedInChunks(parser, Upload + body + "GET / HTTP/1.1\r\n", chunk), TState::Complete)
            << chunk;
        const TSimHttpRequest& request = parser.Request();
        EXPECT_EQ(request.Method, "POST");
        EXPECT_EQ(request.Target, "/files");
        // The header is looked up by a lowercase name, while it was sent as "Content-Type".
        ASSERT_NE(request.Header("content-type"), nullptr);
        EXPECT_EQ(*request.Header("content-type"), "multipart/form-data; boundary=\"b_.oOo._x\"");
        EXPECT_EQ(request.Body, body) << chunk;
    }
    TSimHttpParser parser;
    // One byte short of Content-Length stays Incomplete, and the last byte completes the request.
    EXPECT_EQ(parser.Feed(Upload + std::string(119, 'x')), TState::Incomplete);
    EXPECT_EQ(parser.Feed("x"), TState::Complete);
}

TEST(SimHttpParser, RefusesMalformedOrOversizedRequestsWithTheirStatus)
{
    // Each malformed request comes with the status the parser must report. Status 0 marks the one
    // request that must parse.
    const std::string host = "Host: a\r\n";
    struct TCase {
        std::string Bytes;
        int Status;
    };
    // A signed length, two lengths, a length past the body bound and a length too long for any
    // integer must each be refused with the status given, without the parser overflowing. A
    // 70-character header name is still accepted.
    const TCase cases[] = {
        {"GET /config.yaml HTTP/1.1\n" + host + "\r\n", 400},             // bare LF
        {"GET /config.yaml HTTP/1.1\r\n\r\n", 400},                       // no Host
        {"GET /config.yaml HTTP/1.1\r\n" + host + host + "\r\n", 400},    // two Hosts
        {"GET  /config.yaml HTTP/1.1\r\n" + host + "\r\n", 400},          // double blank
        {"GET config.yaml HTTP/1.1\r\n" + host + "\r\n", 400},            // not origin form
        {"GET /a\x01 HTTP/1.1\r\n" + host + "\r\n", 400},                 // control in target
        {"GE(T / HTTP/1.1\r\n" + host + "\r\n", 400},                     // method not a token
        {"GET / HTTP/2.0\r\n" + host + "\r\n", 505},                      // other version
        {"GET / HTTX/1.1\r\n" + host + "\r\n", 400},                      // not HTTP at all
        {"GET / HTTP/1.1\r\n" + host + "X-A : 1\r\n\r\n", 400},           // blank before colon
        {"GET / HTTP/1.1\r\n" + host + "X-A: 1\r\n folded\r\n\r\n", 400}, // folded line
        {"GET / HTTP/1.1\r\n" + host + "X-A: \x7f\r\n\r\n", 400},         // control in value
        {"POST /files HTTP/1.1\r\n" + host + "\r\n", 411},                // no length
        {"POST /files HTTP/1.1\r\n" + host + "Content-Length: +5\r\n\r\n", 400},
        {"POST /files HTTP/1.1\r\n" + host + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
        {"POST /files HTTP/1.1\r\n" + host + "Content-Length: 4194305\r\n\r\n", 413},
        {"POST /files HTTP/1.1\r\n" + host + "Content-Length: 99999999999999999999999\r\n\r\n", 413},
        {"POST /files HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", 501},
        {"GET / HTTP/1.1\r\n" + host + std::string(70, 'X') + ": 1\r\n" + "\r\n", 0}, // fine
    };
    for (const TCase& c : cases) {
        // Each case is fed whole and byte by byte, and both ways must end the same.
        for (std::size_t chunk : {0, 1}) {
            TSimHttpParser parser;
            const TState state = FeedInChunks(parser, c.Bytes, chunk);
            if (c.Status == 0) {
                EXPECT_EQ(state, TState::Complete) << c.Bytes;
                continue;
            }
            ASSERT_EQ(state, TState::Failed) << c.Bytes;
            EXPECT_EQ(parser.FailureStatus(), c.Status) << c.Bytes << parser.FailureReason();
        }
    }
}

TEST(SimHttpParser, HeadStaysWithinItsBoundsWhateverThePeerSends)
{
    // A head that never ends is refused once it passes the bound, not held on to.
    TSimHttpParser endless;
    TState state = TState::Incomplete;
    for (int i = 0; i < 1000 && state == TState::Incomplete; ++i)
        state = endless.Feed(std::string(1024, 'a'));
    EXPECT_EQ(state, TState::Failed);
    EXPECT_EQ(endless.FailureStatus(), 431);

    // Host plus 65 more headers, 66 in all, must be refused with 431 even though the head is
    // short.
    std::string many = "GET / HTTP/1.1\r\nHost: a\r\n";
    for (int i = 0; i < 65; ++i)
        many += "X-" + std::to_string(i) + ": 1\r\n";
    TSimHttpParser parser;
    EXPECT_EQ(parser.Feed(many + "\r\n"), TState::Failed);
    EXPECT_EQ(parser.FailureStatus(), 431);

    // Exactly at the bound still passes.
    TSimHttpLimits limits;
    limits.MaxHeadBytes = 64;
    const std::string head = "GET / HTTP/1.1\r\nHost: a\r\nX: ";
    // The head is 16 + 9 + 3 = 28 bytes. Adding 32 'v' and the 4 line-end bytes gives exactly 64,
    // so "fits" must pass. The request fed to "over" has 33 'v', which makes 65 bytes, and must
    // fail at every chunking.
    const std::string fits = head + std::string(64 - head.size() - 4, 'v') + "\r\n\r\n";
    for (std::size_t chunk : {0, 1, 5}) {
        TSimHttpParser bounded(limits);
        EXPECT_EQ(FeedInChunks(bounded, fits, chunk), TState::Complete) << chunk;
        TSimHttpParser over(limits);
        EXPECT_EQ(FeedInChunks(over, head + std::string(64 - head.size() - 3, 'v') + "\r\n\r\n", chunk),
                  TState::Failed)
            << chunk;
    }

    // Random bytes end in some state, never in a crash.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        TSimHttpParser fuzzed;
        std::string bytes = round % 2 ? "POST /files HTTP/1.1\r\n" : "";
        const int length = static_cast<int>(random() % 300);
        for (int i = 0; i < length; ++i)
            bytes += "\r\n:a /HTTP1.0123456789-;\"\x80\x00"[random() % 26];
        FeedInChunks(fuzzed, bytes, 1 + random() % 8);
    }
}

TEST(SimMultipart, SplitsAFormIntoItsParts)
{
    // The first part's data contains a line starting with "--" that is not the boundary. The
    // second part uses a lowercase header name and an unquoted name, and has an empty body.
    const std::string body = "--b_.oOo._x\r\n"
                             "Content-Type: text/plain\r\n"
                             "Content-Disposition: form-data; name=\"file\"; filename=\"config.yaml\"\r\n"
                             "\r\n"
                             "a: \xc3\xa4\r\n--not the boundary\r\n"
                             "\r\n--b_.oOo._x\r\n"
                             "content-disposition: form-data; name=note\r\n"
                             "\r\n"
                             "\r\n--b_.oOo._x--\r\n";
    std::vector<TSimFormPart> parts;
    std::string error;
    ASSERT_TRUE(ParseMultipartFormData("multipart/form-data; boundary=\"b_.oOo._x\"", body, parts, error))
        << error;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].Name, "file");
    EXPECT_EQ(parts[0].FileName, "config.yaml");
    EXPECT_EQ(parts[0].ContentType, "text/plain");
    // The CRLF just before a delimiter belongs to the delimiter, so the data keeps only its own
    // trailing CRLF, and the "--not the boundary" line stays data.
    EXPECT_EQ(parts[0].Body, "a: \xc3\xa4\r\n--not the boundary\r\n");
    EXPECT_EQ(parts[1].Name, "note");
    EXPECT_EQ(parts[1].FileName, "");
    EXPECT_EQ(parts[1].Body, "");

    const std::string part = "Content-Disposition: form-data; name=\"file\"\r\n\r\nx\r\n";
    // Refused forms, in order: not multipart; no boundary parameter; a preamble before the first
    // delimiter; a form never closed; a part without a disposition; a disposition that is not
    // form-data; text after the closing delimiter; a form with no part; and a delimiter with an
    // extra character.
    const std::pair<std::string, std::string> broken[] = {
        {"text/plain; boundary=B", "--B\r\n" + part + "--B--"},
        {"multipart/form-data", "--B\r\n" + part + "--B--"},
        {"multipart/form-data; boundary=B", "preamble\r\n--B\r\n" + part + "--B--"},
        {"multipart/form-data; boundary=B", "--B\r\n" + part},                           // never closed
        {"multipart/form-data; boundary=B", "--B\r\nContent-Type: a\r\n\r\nx\r\n--B--"}, // no disposition
        {"multipart/form-data; boundary=B",
         "--B\r\nContent-Disposition: attachment; name=f\r\n\r\nx\r\n--B--"},
        {"multipart/form-data; boundary=B", "--B\r\n" + part + "--B--trailing"},
        {"multipart/form-data; boundary=B", "--B--"},
        {"multipart/form-data; boundary=B", "--BX\r\n" + part + "--B--"},
    };
    // parts and error are reused from the good parse, and each broken form must return false and
    // leave a message in error.
    for (const auto& [type, text] : broken) {
        EXPECT_FALSE(ParseMultipartFormData(type, text, parts, error)) << type << " | " << text;
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
