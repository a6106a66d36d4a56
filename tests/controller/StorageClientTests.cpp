// The client of the controller's files against the simulator's HTTP side, and against a bare
// server that answers wrongly.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "SimProcess.h"
#include "controller/StorageClient.h"

namespace {

std::unique_ptr<TSimProcess> StartSim(std::vector<std::string> options)
{
    // Every simulator here gets an HTTP port of 0; tests reach the server through HttpPort().
    TSimPorts ports;
    ports.Http = 0;
    return std::make_unique<TSimProcess>(options, ports);
}

// The error text of a call that must fail; fails the test when it does not.
template <typename Call> std::string ErrorOf(Call call)
{
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    ADD_FAILURE() << "no error";
    return {};
}

QByteArray Program(int lines)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "G1 X" + QByteArray::number(i % 100) + " Y" + QByteArray::number(i % 37) + " F1000\n";
    return text;
}

// Returns the first file of that name, or nullptr when the listing has none.
const TStoredFile* Find(const TStoredFileListing& listing, const std::string& name)
{
    for (const TStoredFile& file : listing.Files)
        if (file.Name == name) return &file;
    return nullptr;
}

} // namespace

TEST(StorageClient, ReadsTheListingsControllersAnswer)
{
    struct TCase {
        const char* Json;
        std::vector<TStoredFile> Files;
        std::optional<std::uint64_t> Total, Used;
    };
    // Second case: "3.46 KB" reads as 3.46 × 1024 = 3543.04, rounded to 3543. "1.00 MB" is
    // 1048576, and occupation 25 makes Used a quarter of that, 262144. The folder with size -1 is
    // left out. Last case: entries without a name or a size are dropped, and Used of 500 is capped
    // at the Total of 100.
    const TCase cases[] = {
        {R"({"files":[{"name":"job.nc","size":"31"}],"path":"/","status":"ok","total":"2000","used":"31"})",
         {{"job.nc", 31}},
         2000,
         31},
        // Sizes as people read them, a folder with -1, and the used share in percent.
        {R"({"files":[{"name":"config.yaml","shortname":"config.yaml","size":"3.46 KB","datetime":""},)"
         R"({"name":"parts","size":"-1"}],"path":"/","occupation":"25","status":"Ok","total":"1.00 MB"})",
         {{"config.yaml", 3543}},
         1048576,
         262144},
        {R"({"files":[{"name":"a.nc","size":12},{"name":"b.nc","size":0}]})",
         {{"a.nc", 12}, {"b.nc", 0}},
         {},
         {}},
        {R"({"files":[]})", {}, {}, {}},
        {R"({"files":[{"size":"5"},{"name":"x.nc"}],"total":"100","used":"500"})", {}, 100, 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Json);
        const TStoredFileListing listing = TStorageClient::ParseListing(c.Json);
        ASSERT_EQ(listing.Files.size(), c.Files.size());
        for (std::size_t i = 0; i < c.Files.size(); ++i) {
            EXPECT_EQ(listing.Files[i].Name, c.Files[i].Name);
            EXPECT_EQ(listing.Files[i].Size, c.Files[i].Size);
        }
        EXPECT_EQ(listing.Total, c.Total);
        EXPECT_EQ(listing.Used, c.Used);
    }
    // Empty or cut-off text, a non-object root, a wrong key, "files" as an object and HTML must
    // each throw with a message.
    for (const char* broken : {"", "{", "[]", R"({"file":[]})", R"({"files":{}})", "<html>"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(ErrorOf([&] { TStorageClient::ParseListing(broken); }).empty());
    }
}

TEST(StorageClient, UploadsListsDownloadsAndDeletesOnCardAndFlash)
{
    const auto sim = StartSim({"--sd-size", "100000", "--flash-size", "50000"});
    const TStorageClient client(QStringLiteral("127.0.0.1"), sim->HttpPort());
    const QByteArray program = Program(200);

    // The same round trip runs on both storage areas.
    for (const TStorageArea area : {TStorageArea::SdCard, TStorageArea::Flash}) {
        SCOPED_TRACE(area == TStorageArea::SdCard ? "SD" : "flash");
        QBuffer source;
        source.setData(program);
        source.open(QIODevice::ReadOnly);
        qint64 mostSent = -1, mostTotal = -1;
        const TStoredFileListing stored =
            client.Upload(area, QStringLiteral("Deckel v2.nc"), source, [&](qint64 sent, qint64 total) {
                mostSent = std::max(mostSent, sent);
                mostTotal = std::max(mostTotal, total);
                return true;
            });
        // The total reported exceeds the file's size because the form around the file is sent too;
        // the last report has sent equal to total.
        EXPECT_GT(mostTotal, program.size()); // the form around the file
        EXPECT_EQ(mostSent, mostTotal);
        const TStoredFile* file = Find(stored, "Deckel v2.nc");
        ASSERT_NE(file, nullptr);
        // The listing the upload answers already shows the stored file at its exact byte size.
        EXPECT_EQ(file->Size, static_cast<std::uint64_t>(program.size()));

        const TStoredFileListing listed = client.List(area);
        ASSERT_NE(Find(listed, "Deckel v2.nc"), nullptr);
        // Total matches the size each area was given on the simulator's command line.
        EXPECT_EQ(listed.Total, area == TStorageArea::SdCard ? 100000u : 50000u);
        EXPECT_EQ(client.Download(area, QStringLiteral("Deckel v2.nc")), program);

        const TStoredFileListing left = client.Delete(area, QStringLiteral("Deckel v2.nc"));
        EXPECT_EQ(Find(left, "Deckel v2.nc"), nullptr);
        // Once deleted, a download fails with the HTTP status 404 in its message.
        EXPECT_NE(ErrorOf([&] { client.Download(area, QStringLiteral("Deckel v2.nc")); }).find("404"),
                  std::string::npos);
    }
    // The flash keeps its configuration beside the programs.
    EXPECT_NE(Find(client.List(TStorageArea::Flash), "config.yaml"), nullptr);
}

TEST(StorageClient, AFullCardOrNoCardIsACleanError)
{
    {
        const auto sim = StartSim({"--sd-size", "1000"});
        const TStorageClient client(QStringLiteral("127.0.0.1"), sim->HttpPort());
        QBuffer source;
        // About 2 kB cannot fit the 1000 bytes the card was given.
        source.setData(Program(100)); // about 2 kB
        source.open(QIODevice::ReadOnly);
        const std::string error = ErrorOf([&] { client.Upload(TStorageArea::SdCard, "job.nc", source); });
        EXPECT_NE(error.find("507"), std::string::npos) << error;
        EXPECT_NE(error.find("not enough space"), std::string::npos) << error;
        // The refused upload leaves nothing behind on the card.
        EXPECT_TRUE(client.List(TStorageArea::SdCard).Files.empty());
    }
    {
        // Without --sd-size the simulator has no card, and listing it fails with 503.
        const auto sim = StartSim({});
        const TStorageClient client(QStringLiteral("127.0.0.1"), sim->HttpPort());
        const std::string error = ErrorOf([&] { client.List(TStorageArea::SdCard); });
        EXPECT_NE(error.find("503"), std::string::npos) << error;
        EXPECT_NE(error.find("no SD card"), std::string::npos) << error;
    }
}

TEST(StorageClient, ANameTheControllerRefusesNeverGoesOut)
{
    const std::string folder = MakeTempFolder("storage-names");
    const std::string record = folder + "/http.txt";
    const auto sim = StartSim({"--sd-size", "100000", "--http-record", record});
    const TStorageClient client(QStringLiteral("127.0.0.1"), sim->HttpPort());
    // Refused: an empty name, a leading dot, a folder part, "?" and "|", and 256 characters.
    for (const QString& name :
         {QString(), QStringLiteral(".job.nc"), QStringLiteral("parts/job.nc"), QStringLiteral("job?.nc"),
          QStringLiteral("a|b.nc"), QString(256, QLatin1Char('x'))}) {
        SCOPED_TRACE(name.toStdString());
        QBuffer source;
        source.setData("G0 X1\n");
        source.open(QIODevice::ReadOnly);
        const std::string error = ErrorOf([&] { client.Upload(TStorageArea::SdCard, name, source); });
        EXPECT_NE(error.find("Dateiname"), std::string::npos) << error;
    }
    // The simulator's HTTP record stays empty, so no request was made for any refused name.
    EXPECT_EQ(ReadWholeFile(record), "");
}

TEST(StorageClient, CancellingAnUploadStopsItAndStoresNothing)
{
    const auto sim = StartSim({"--sd-size", "50000000"});
    const TStorageClient client(QStringLiteral("127.0.0.1"), sim->HttpPort());
    QBuffer source;
    source.setData(Program(200000)); // several MB, so it goes in many pieces
    source.open(QIODevice::ReadOnly);
    int calls = 0;
    const std::string error = ErrorOf([&] {
        client.Upload(TStorageArea::SdCard, "big.nc", source, [&](qint64 sent, qint64 total) {
            ++calls;
            // Only the first report (sent 0) and a final one pass; the first report in between
            // returns false and cancels.
            return sent == 0 || sent == total ? true : false;
        });
    });
    EXPECT_NE(error.find("abgebrochen"), std::string::npos) << error;
    EXPECT_GE(calls, 1);
    // The cancelled upload left no partial file behind.
    EXPECT_EQ(Find(client.List(TStorageArea::SdCard), "big.nc"), nullptr);
}

TEST(StorageClient, ADroppedOrSilentLinkIsAnErrorNotAHang)
{
    struct TCase {
        std::vector<std::string> Options;
        int TimeoutMs;
        const char* Expected;
    };
    // A dropped connection may fail with any text (""), so only the 300 ms timeout against the 30
    // s delay must say "keine Antwort".
    const TCase cases[] = {
        {{"--sd-size", "100000", "--http-drop"}, 10000, ""},
        {{"--sd-size", "100000", "--http-delay", "30000"}, 300, "keine Antwort"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Options.back());
        const auto sim = StartSim(c.Options);
        // The third argument is the client's timeout in milliseconds.
        const TStorageClient client(QStringLiteral("127.0.0.1"), sim->HttpPort(), c.TimeoutMs);
        QBuffer source;
        source.setData(Program(1000));
        source.open(QIODevice::ReadOnly);
        const std::string upload = ErrorOf([&] { client.Upload(TStorageArea::SdCard, "job.nc", source); });
        // The error names the upload and its file.
        EXPECT_NE(upload.find("Upload von job.nc"), std::string::npos) << upload;
        EXPECT_NE(upload.find(c.Expected), std::string::npos) << upload;
        // After the failed upload, a plain listing fails as well instead of hanging.
        EXPECT_FALSE(ErrorOf([&] { client.List(TStorageArea::SdCard); }).empty());
    }
}

namespace {

// A server that answers every request with the given bytes and closes.
class TCannedServer
{
  public:
    // Every connection gets the same canned bytes once its first data arrives, then the server
    // closes it; each socket deletes itself when disconnected.
    explicit TCannedServer(QByteArray answer) : FAnswer(std::move(answer))
    {
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    socket->write(FAnswer);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system choose a free local port, which Port() then reports.
        FServer.listen(QHostAddress::LocalHost, 0);
    }
    int Port() const { return FServer.serverPort(); }

  private:
    QByteArray FAnswer;
    QTcpServer FServer;
};

} // namespace

TEST(StorageClient, AnAnswerCutShortOrTooLargeIsAnError)
{
    const QByteArray listing = R"({"files":[{"name":"job.nc","size":"31"}]})";
    struct TCase {
        QByteArray Answer;
        const char* Expected;
    };
    // A Content-Length of 500 with fewer bytes is incomplete; with no length the cut JSON fails to
    // parse; a 2,000,000-byte body is too large whether its length is declared or not; a status
    // line that is not HTTP may fail with any message.
    const TCase cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 500\r\n\r\n" + listing,
         "unvollständig"},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + listing.left(20), "JSON"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n" + QByteArray(2000000, ' '), "größer als"},
        {"HTTP/1.1 200 OK\r\n\r\n" + QByteArray(2000000, ' '), "größer als"},
        {"garbage\r\n\r\n", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Answer.left(60).toStdString());
        // A new server per case, so no answer carries over between cases.
        TCannedServer server(c.Answer);
        const TStorageClient client(QStringLiteral("127.0.0.1"), server.Port());
        const std::string error = ErrorOf([&] { client.List(TStorageArea::SdCard); });
        EXPECT_NE(error.find(c.Expected), std::string::npos) << error;
    }
}
