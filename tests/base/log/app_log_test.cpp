#include "base/log/app_log.h"

#include "os/clock.h"
#include "os/files.h"
#include "runtime/resources.h"
#include "support/basics/temp_folder.h"
#include "support/basics/wait.h"
#include "support/qt/spin.h"
#include "support/system/namespaces.h"

#include <QDir>
#include <QRegularExpression>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zv {
namespace {

namespace fs = std::filesystem;

constexpr double kDay = 24 * 3600;
constexpr std::uintmax_t kMebibyte = 1 << 20;

class AppLog : public testing::Test {
protected:
    void addLog(const std::string& name, double ageDays, std::uintmax_t size = 1) const {
        const fs::path path = logs / name;
        ASSERT_FALSE(os::writeFileAtomically(path, ""));
        fs::resize_file(path, size);
        const utimbuf times{time_t(now), time_t(now - ageDays * kDay)};
        ::utime(path.c_str(), &times);
    }

    [[nodiscard]] QStringList names() const {
        return QDir(fromPath(logs)).entryList(QDir::Files | QDir::System, QDir::Name);
    }

    /// Starts up as the application does, in a child process with this standard error. True when it redirected.
    [[nodiscard]] bool startWithStandardError(int descriptor, bool force = false) {
        std::fflush(nullptr);
        child = ::fork();
        if (child == 0) {
            // A negative one starts with standard error closed, as a launcher may leave it.
            descriptor < 0 ? ::close(STDERR_FILENO) : ::dup2(descriptor, STDERR_FILENO);
            const bool redirected = ZVAppLog::redirect("artist", fromPath(logs), force, now).has_value();
            if (redirected) std::puts("from a library");
            ZVAppLog::line("связь: есть");
            // As a name from outside could be.
            ZVAppLog::line("связь: \n[00:00:00.000] FORGED\x1b[2J");
            ::_exit(redirected ? 0 : 1);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        if (descriptor >= 0) ::close(descriptor);
        return status == 0;
    }

    /// Starts up with a log forced, standard error going to a file, and returns what it said there. A start that
    /// waits is let go by a reader at the log's name, and says "waited".
    [[nodiscard]] std::string startBesidePlantedLog() {
        const fs::path said = home / "said";
        std::fflush(nullptr);
        child = ::fork();
        if (child == 0) {
            ::dup2(::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
            ZVAppLog::redirect("artist", fromPath(logs), true, now);
            ZVAppLog::line("the performer's own");
            ::_exit(0);
        }
        int status = -1;
        const bool ended = test::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
        if (ended) return os::readFile(said).value_or("");
        const int reader = ::open((logs / toPath(logName)).c_str(), O_RDONLY | O_NONBLOCK);
        ::waitpid(child, &status, 0);
        ::close(reader);
        return "waited";
    }

    const test::TempFolder home;
    const fs::path logs = home / "state/ZOLVANE";
    const double now = std::floor(os::unixSeconds());
    const QString logName = ZVAppLog::fileName("artist", now);
    pid_t child = 0;
};

TEST_F(AppLog, AProcessWhoseErrorsGoNowhereWritesAPrivateLogAndSweepsOldOnes) {
    addLog("artist-old.log", 15);
    ASSERT_TRUE(startWithStandardError(::open("/dev/null", O_WRONLY)));

    ASSERT_EQ(names(), QStringList{logName});
    EXPECT_TRUE(logName.contains(QRegularExpression(R"(^artist-\d{8}-\d{6}\.log$)")));
    const fs::path file = logs / toPath(logName);
    EXPECT_EQ(fs::status(logs).permissions(), fs::perms(0700));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));

    const QRegularExpression stamp(R"(\[\d\d:\d\d:\d\d\.\d{3}\] )");
    EXPECT_EQ(QString::fromStdString(*os::readFile(file)).replace(stamp, "[] "),
              QString("[] artist pid %1, журнал %2\nfrom a library\n[] связь: есть\n"
                      "[] связь: \\n[] FORGED\\x1b[2J\n")
                  .arg(child)
                  .arg(fromPath(file)));
}

TEST_F(AppLog, StartedWithStandardErrorClosedWritesItsLinesIntoTheLog) {
    ASSERT_TRUE(startWithStandardError(-1, true));
    const std::string written = os::readFile(logs / toPath(logName)).value_or("");
    EXPECT_THAT(written, testing::HasSubstr("] artist pid "));
    EXPECT_THAT(written, testing::HasSubstr("from a library\n"));
    EXPECT_THAT(written, testing::HasSubstr("] связь: есть\n"));
}

TEST_F(AppLog, OnATerminalOrAPipeNothingIsCreatedUnlessForced) {
    int screen = -1;
    int terminal = -1;
    ASSERT_EQ(::openpty(&screen, &terminal, nullptr, nullptr, nullptr), 0);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);

    EXPECT_FALSE(startWithStandardError(::dup(terminal)));
    EXPECT_FALSE(startWithStandardError(pipe[1]));
    EXPECT_FALSE(fs::exists(logs));
    char shown[128] = {};
    ASSERT_GT(::read(screen, shown, sizeof shown - 1), 0);
    EXPECT_TRUE(QString(shown).contains("] связь: есть"));

    EXPECT_TRUE(startWithStandardError(terminal, true));
    ::close(screen);
    ::close(pipe[0]);
}

TEST_F(AppLog, DoesNotWriteThroughALinkPlantedAtItsName) {
    addLog("victim", 0, 0);
    fs::create_symlink(logs / "victim", logs / toPath(logName));
    EXPECT_FALSE(startWithStandardError(::open("/dev/null", O_WRONLY)));
    EXPECT_EQ(fs::file_size(logs / "victim"), 0u);
}

TEST_F(AppLog, WaitsOnNoPipeAtItsNameAndSaysSo) {
    ASSERT_FALSE(os::createPrivateFolders(logs));
    ASSERT_EQ(::mkfifo((logs / toPath(logName)).c_str(), 0600), 0);
    EXPECT_THAT(startBesidePlantedLog(),
                testing::MatchesRegex(".*журнал .*artist-.*\\.log: не обычный файл — .*\n.*the performer's own\n"));
}

TEST_F(AppLog, WritesIntoNoFileOfAnotherUsersAtItsName) {
    if (!test::inOwnNamespacesWithUsers()) return;
    // Left there while the folder was open to others, before it was made private.
    ASSERT_FALSE(os::createPrivateFolders(logs));
    const fs::path planted = logs / toPath(logName);
    ASSERT_FALSE(os::writeFileAtomically(planted, "", 0666));
    ASSERT_EQ(::chown(planted.c_str(), test::kFirstOtherUser, test::kFirstOtherUser), 0);

    EXPECT_THAT(startBesidePlantedLog(),
                testing::MatchesRegex(".*журнал .*: файл другого пользователя — .*\n.*the performer's own\n"));
    EXPECT_EQ(fs::file_size(planted), 0U);
}

TEST_F(AppLog, SweepsByAgeThenBySizeAndOnlyItsOwnFiles) {
    addLog("artist-15.log", 15);
    addLog("artist-14.log", 14, 50 * kMebibyte);
    addLog("artist-13.log", 13, 150 * kMebibyte);
    addLog("artist-kept.log", 30, 300 * kMebibyte);
    addLog("artist-30.txt", 30);
    addLog("producer-30.log", 30);
    fs::create_symlink(logs / "producer-30.log", logs / "artist-link.log");
    const auto sweep = [&] {
        return ZVAppLog::sweep(fromPath(logs), "artist", fromPath(logs / "artist-kept.log"), now);
    };

    EXPECT_EQ(sweep(), 1);
    addLog("artist-1.log", 1);
    EXPECT_EQ(sweep(), 1);
    EXPECT_EQ(names(), (QStringList{"artist-1.log", "artist-13.log", "artist-30.txt", "artist-kept.log",
                                    "artist-link.log", "producer-30.log"}));
}

} // namespace
} // namespace zv
