/*
 * Drives the transfer service from outside, against a real HTTP server in a child process, and
 * judges it by three things: the answer to the call, the files left on disk and the request log
 * the server writes. A test puts the served file under root, starts a TestServer, which sets port,
 * and then calls the service; url() reads port, so the server has to come first. Failed calls are
 * often followed by a second one to the same target, because what the first left behind decides
 * what the second may ask for.
 */
#include "transfer/TransferFixture.hpp"

using namespace transfer_test;

TEST_F(FileTransferTest, ADownloadArrivesWholeWithProgress) {
    // 3 << 20 is 3145728 bytes; the fixed seed gives the same content on each run.
    const auto bytes = randomBytes(3 << 20, 1);
    TempDir::write(root + "/big.bin", bytes);
    TestServer server(port, root, logFile);
    auto answer = download("/file/big.bin", "dl/big.bin");
    ASSERT_TRUE(answer.ok) << answer.text();
    EXPECT_EQ(answer.value.at("size").as_uint64(), bytes.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(TempDir::read(base("data") + "/dl/big.bin") == bytes);
    ASSERT_FALSE(answer.progress.empty());
    EXPECT_EQ(answer.progress.back().at("total").to_number<std::int64_t>(), static_cast<std::int64_t>(bytes.size()));
    // The directory iterator lists dot files too, so this exact match also shows that no hidden
    // work file stayed beside the result.
    EXPECT_EQ(downloadFolder(), std::vector<std::string>{"big.bin"});

    EXPECT_NE(download("/file/none", "dl/none").text().find("HTTP 404"), std::string::npos);
    EXPECT_EQ(downloadFolder(), std::vector<std::string>{"big.bin"});  // no empty work file either
    // Goes through call() because download() would put the server's http address in front of the
    // URL.
    auto local = call(*transfer, "download", {"file:///etc/passwd", "data", "dl/passwd"});
    EXPECT_NE(local.text().find("only http and https"), std::string::npos);
    // From the data folder, "../big.bin" would land in its parent.
    EXPECT_NE(download("/file/big.bin", "../big.bin").text().find("not allowed"), std::string::npos);
}

// Cut off midway: an error, the old file untouched; the next call asks for
// the rest with If-Range and the file comes out whole.
TEST_F(FileTransferTest, ADownloadCutOffMidwayFailsThenResumes) {
    const auto bytes = randomBytes(1 << 20, 2);
    TempDir::write(root + "/data.bin", bytes);
    // An earlier file under the target name, to show that a failed download does not replace or
    // shorten it.
    TempDir::write(base("data") + "/dl/data.bin", "old version");
    TestServer server(port, root, logFile);
    auto cut = download("/flaky/data.bin", "dl/data.bin");
    EXPECT_FALSE(cut.ok);
    EXPECT_NE(cut.text().find("download again to resume"), std::string::npos) << cut.text();
    EXPECT_EQ(TempDir::read(base("data") + "/dl/data.bin"), "old version");
    // Another target name, so this failure leaves the part kept for data.bin alone for the resume
    // below.
    auto always = download("/cut/data.bin", "dl/other.bin");
    EXPECT_NE(always.text().find("cut off after"), std::string::npos) << always.text();

    auto resumed = download("/flaky/data.bin", "dl/data.bin");
    ASSERT_TRUE(resumed.ok) << resumed.text();
    EXPECT_EQ(fs::file_size(base("data") + "/dl/data.bin"), bytes.size()) << requests();
    EXPECT_TRUE(TempDir::read(base("data") + "/dl/data.bin") == bytes);
    // Half of 1048576 bytes was kept, so the log must read "range=bytes=524288-". The quote after
    // if-range= shows that an entity tag was sent, not a date, which HTTP writes without quotes.
    EXPECT_NE(requests().find("GET /flaky/data.bin range=bytes=" + std::to_string(bytes.size() / 2) + "- if-range=\""),
              std::string::npos)
        << requests();
}

// The file changed on the server between the two calls: If-Range makes the
// server send the new version whole, never its tail after the old head.
TEST_F(FileTransferTest, AResumeNeverMixesTwoVersions) {
    TempDir::write(root + "/v.bin", randomBytes(1 << 20, 3));
    TestServer server(port, root, logFile);
    EXPECT_FALSE(download("/flaky/v.bin", "dl/v.bin").ok);
    // As long as the first version but from another seed: a file mixed from both would have the
    // right size, so the content has to be compared.
    const auto second = randomBytes(1 << 20, 4);
    TempDir::write(root + "/v.bin", second);
    auto answer = download("/flaky/v.bin", "dl/v.bin");
    ASSERT_TRUE(answer.ok) << answer.text();
    EXPECT_TRUE(TempDir::read(base("data") + "/dl/v.bin") == second);
}

TEST_F(FileTransferTest, ACertificateTheSystemDoesNotTrustIsAnError) {
    const std::string cert = home / "cert.pem", key = home / "key.pem";
    // Self-signed, so neither the system's own trust store nor the test CA that PrivateMounts may
    // have put in its place vouches for it.
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout " + key +
                             " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    TempDir::write(root + "/f.txt", "secret");
    TestServer server(port, root, logFile, {cert, key});
    // Spelled out with call(), since url() builds plain http addresses.
    auto answer = call(*transfer, "download",
                       {json::value("https://127.0.0.1:" + std::to_string(port) + "/file/f.txt"), "data", "dl/f.txt"});
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.text().find("certificate is not trusted"), std::string::npos) << answer.text();
    EXPECT_EQ(requests(), "");  // no request reached the server, in TLS or plain
    EXPECT_FALSE(fs::exists(base("data") + "/dl/f.txt"));
}

TEST_F(FileTransferTest, ACancelledDownloadStopsAndLeavesNothing) {
    TempDir::write(root + "/slow.bin", randomBytes(2 << 20, 5));
    TestServer server(port, root, logFile);
    // Started without waiting, so that the cancel can come in between. The last argument, "job",
    // is the name cancel uses; id is what the log files the answer under.
    const auto id = start(*transfer, "download", {json::value(url("/slow/slow.bin")), "data", "dl/slow.bin", "job"});
    // Waits up to 200 times 25 ms, 5 seconds, for the first progress, so that the cancel meets a
    // transfer already moving data.
    for (int i = 0; i < 200 && log->progressOf(id).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(call(*transfer, "cancel", {"job"}).value, json::value(true));
    auto answer = log->wait(id, std::chrono::seconds(30));
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.text().find("cancelled"), std::string::npos) << answer.text();
    // Unlike a cut-off download, a cancelled one keeps no part for a later resume.
    EXPECT_TRUE(downloadFolder().empty());
    // The name is released once the transfer has ended, so the same cancel now finds nothing to
    // stop.
    EXPECT_EQ(call(*transfer, "cancel", {"job"}).value, json::value(false));
}

TEST_F(FileTransferTest, AnUploadSendsAMultipartFormWithProgress) {
    TempDir::write(base("data") + "/up.bin", std::string(300000, 'u'));
    TestServer server(port, root, logFile);
    json::object options{{"fieldName", "doc"}, {"mimeType", "application/x-test"}, {"params", {{"note", "hi"}}}};
    auto answer = call(*transfer, "upload", {json::value(url("/upload")), "data", "up.bin", options});
    ASSERT_TRUE(answer.ok) << answer.text();
    EXPECT_EQ(answer.value.at("status").to_number<std::int64_t>(), 201);
    // The server answers with the request's Content-Type followed by the form it received, which
    // lets the checks below read both from one string.
    const std::string body(answer.value.at("body").as_string());
    EXPECT_EQ(body.rfind("multipart/form-data; boundary=", 0), 0u) << body.substr(0, 80);
    EXPECT_NE(body.find("name=\"doc\"; filename=\"up.bin\""), std::string::npos);
    EXPECT_NE(body.find("Content-Type: application/x-test"), std::string::npos);
    // The empty line ends the part's headers; the value follows it directly.
    EXPECT_NE(body.find("name=\"note\"\r\n\r\nhi"), std::string::npos);
    EXPECT_NE(body.find(std::string(300000, 'u')), std::string::npos);
    ASSERT_FALSE(answer.progress.empty());
    // The total counts the form's framing as well as the 300000 bytes of the file, hence greater
    // and not equal.
    EXPECT_GT(answer.progress.back().at("total").to_number<std::int64_t>(), 300000);
    EXPECT_FALSE(call(*transfer, "upload", {json::value(url("/upload")), "data", "up.bin", "notAnObject"}).ok);
}

// Resumes that would give a corrupt file if taken as they come: a work file
// left by another URL, an answer that starts elsewhere than asked, and a
// changed file now shorter than what was kept.
TEST_F(FileTransferTest, AResumeNeverTrustsWhatDoesNotContinueTheFile) {
    // Equal lengths, so taking one file's bytes for the other's shows up in the content, not in
    // the size.
    const auto first = randomBytes(1 << 20, 6), other = randomBytes(1 << 20, 7);
    TempDir::write(root + "/a.bin", first);
    TempDir::write(root + "/b.bin", other);
    TestServer server(port, root, logFile);

    // Kept from a.bin; b.bin into the same file is fetched whole, no Range.
    EXPECT_FALSE(download("/flaky/a.bin", "dl/x.bin").ok);
    auto another = download("/file/b.bin", "dl/x.bin");
    ASSERT_TRUE(another.ok) << another.text();
    EXPECT_TRUE(TempDir::read(base("data") + "/dl/x.bin") == other);
    EXPECT_NE(requests().find("GET /file/b.bin range=None"), std::string::npos) << requests();

    // A 206 from 100 bytes before the kept end: refused, and the next call
    // starts afresh instead of building on it.
    TempDir::write(root + "/r.bin", first);
    // This first call has to fail and leave a part behind; without one, the next would send no
    // range to be answered wrongly.
    EXPECT_FALSE(download("/badrange/r.bin", "dl/r.bin").ok);
    auto shifted = download("/badrange/r.bin", "dl/r.bin");
    EXPECT_FALSE(shifted.ok);
    EXPECT_NE(shifted.text().find("the server answered a range that does not continue the file"), std::string::npos)
        << shifted.text();
    EXPECT_FALSE(fs::exists(base("data") + "/dl/r.bin"));
    auto afresh = download("/file/r.bin", "dl/r.bin");
    ASSERT_TRUE(afresh.ok) << afresh.text();
    EXPECT_TRUE(TempDir::read(base("data") + "/dl/r.bin") == first);

    // Half of s.bin kept, then s.bin replaced by a shorter file: the new one
    // whole, nothing of the old tail after it.
    TempDir::write(root + "/s.bin", first);
    EXPECT_FALSE(download("/flaky/s.bin", "dl/s.bin").ok);
    // 100000 bytes is less than the 524288 kept from the old file, so the new content ends before
    // the point where a resume would go on.
    const auto shorter = randomBytes(100000, 8);
    TempDir::write(root + "/s.bin", shorter);
    auto changed = download("/flaky/s.bin", "dl/s.bin");
    ASSERT_TRUE(changed.ok) << changed.text();
    EXPECT_TRUE(TempDir::read(base("data") + "/dl/s.bin") == shorter) << fs::file_size(base("data") + "/dl/s.bin");
    // Three finished downloads and three names: the work files of the failed attempts are gone
    // too.
    EXPECT_EQ(downloadFolder(), (std::vector<std::string>{"r.bin", "s.bin", "x.bin"}));
}

// Seen by strace on this process: the finished work file is flushed to the
// disk before it takes its name, and the folder after the rename.
TEST_F(FileTransferTest, AFinishedDownloadReachesTheDiskBeforeItTakesItsName) {
    if (::geteuid() != 0) GTEST_SKIP() << "not root: strace may not attach to this process";
    TempDir::write(root + "/d.bin", randomBytes(200000, 9));
    TestServer server(port, root, logFile);
    const std::string trace = home / "trace.txt";
    pid_t tracer = -1;
    const std::string self = std::to_string(::getpid());
    // With -f, strace attaches to the threads the process already has and to those made later, so
    // the transfer is seen on whichever thread it runs.
    std::vector<std::string> args = {"strace", "-f", "-qq", "-e", "trace=openat,fsync,fdatasync,renameat,renameat2",
                                     "-o", trace, "-p", self};
    // The pointers lead into the strings of args, which must stay unchanged until the spawn; the
    // null ends the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&tracer, "strace", nullptr, nullptr, argv.data(), environ) != 0) GTEST_SKIP() << "no strace";
    // The kernel writes "TracerPid:", a tab and a number. substr(10) cuts the ten characters of
    // the label, stoi skips the tab, and 0 means that nobody is tracing.
    auto traced = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("TracerPid:", 0) == 0) return std::stoi(line.substr(10)) != 0;
        return false;
    };
    // Waits up to 5 seconds. A download started before strace is attached could open its work file
    // unseen, and the scan below would never learn the descriptor.
    for (int i = 0; i < 200 && !traced(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(traced()) << "strace did not attach";
    auto answer = download("/file/d.bin", "dl/d.bin");
    ::kill(tracer, SIGINT);
    ::waitpid(tracer, nullptr, 0);
    // Checked after strace was interrupted and waited for, so a failed download does not leave it
    // attached and the trace is complete when read.
    ASSERT_TRUE(answer.ok) << answer.text();

    // The work file's descriptor, its fsync, the rename, the folder's fsync.
    std::ifstream in(trace);
    std::string line, workFd, folderFd;
    // Each flag can be set only after the step before it, which is how the scan proves the order
    // and not just the presence of the calls.
    bool workSynced = false, renamed = false, folderSynced = false;
    std::smatch m;
    while (std::getline(in, line)) {
        // If the work file opens as 12, "fsync(12)" sets workSynced and the rename then copies
        // that into renamed. A rename seen before the fsync copies false, and the test fails. The
        // folder opened afterwards as, say, 13 needs its own "fsync(13)". m refers to line, so the
        // number is copied out before the next line is read.
        if (std::regex_search(line, m, std::regex(R"(openat\(.*"\.lv-download-d\.bin", O_RDWR.*= (\d+))"))) workFd = m[1];
        else if (!workFd.empty() && !renamed && line.find("fsync(" + workFd + ")") != std::string::npos) workSynced = true;
        else if (line.find("\".lv-download-d.bin\"") != std::string::npos && line.find("rename") != std::string::npos &&
                 line.find("\"d.bin\"") != std::string::npos)
            renamed = workSynced;
        else if (renamed && std::regex_search(line, m, std::regex(R"(openat\(\d+, "\.", O_RDONLY.*O_DIRECTORY.*= (\d+))")))
            folderFd = m[1];
        else if (!folderFd.empty() && line.find("fsync(" + folderFd + ")") != std::string::npos) folderSynced = true;
    }
    EXPECT_TRUE(workSynced && renamed) << TempDir::read(trace);
    EXPECT_TRUE(folderSynced) << TempDir::read(trace);
}
