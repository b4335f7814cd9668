// KWin's screen source against a stand-in for KWin on a bus of the test's own (tools/fake_kwin.py):
// its answers, late, never, refused, lying or endless, never hold up the reads, never become a false
// colour, and a refusal is final.
#include "toolkit/qt/screen/KWin.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <tuple>

namespace {

using toolkit::qt::MakeKWinSource;
using toolkit::qt::PixelSource;

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "kwin_source_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class KWinSource : public ::testing::Test {
protected:
    // One bus for all the tests of a process: the bus library takes the session bus's address once.
    static void SetUpTestSuite()
    {
        App();
        dir_ = new QTemporaryDir;
        const QString address = "unix:path=" + dir_->filePath("bus");
        bus_ = new QProcess;
        bus_->start("dbus-daemon", {"--session", "--nofork", "--address=" + address, "--print-address=1"});
        if (bus_->waitForStarted(5000) && bus_->waitForReadyRead(5000))
            qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    static void TearDownTestSuite()
    {
        bus_->kill();
        bus_->waitForFinished(5000);
        delete bus_;
        delete dir_;
    }
    void SetUp() override { ASSERT_EQ(bus_->state(), QProcess::Running) << "dbus-daemon did not start"; }
    void TearDown() override
    {
        source_.reset();
        fake_.kill();
        fake_.waitForFinished(5000);
    }

    // The stand-in, answering as the case says, once it holds KWin's name.
    void Fake(const char* kase, const char* colour = "ABCDEF")
    {
        fake_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&fake_, &QProcess::readyReadStandardOutput, [this] {
            while (fake_.canReadLine())
                lines_ << QString::fromUtf8(fake_.readLine()).trimmed();
        });
        fake_.start("/usr/bin/python3", {SWATCHLY_WAYLAND_TOOLS_SOURCE "/fake_kwin.py", kase, colour});
        ASSERT_TRUE(Until([&] { return lines_.contains("ready") || fake_.state() == QProcess::NotRunning; },
                          10000, "the stand-in's name on the bus"));
        ASSERT_TRUE(lines_.contains("ready")) << "the stand-in ended";
    }
    void Source()
    {
        source_ = MakeKWinSource(1280, 720, [this] { ++arrivals_; });
        ASSERT_TRUE(source_);
    }

    // Runs the event loop until the condition holds; false when the time ran out first.
    bool Until(const std::function<bool()>& done, int ms, const char* what)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > ms) {
                ADD_FAILURE() << "waited " << ms << " ms for " << what;
                return false;
            }
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }
    bool Line(const QString& prefix, QString* found = nullptr)
    {
        for (const QString& l : lines_)
            if (l.startsWith(prefix)) {
                if (found)
                    *found = l;
                return true;
            }
        return false;
    }

    // The stand-in's own interface, asked on the source's connection so that it answers after every
    // capture the source sent before.
    QDBusMessage Test(const char* method, const QVariantList& args = {}, bool onSources = true)
    {
        QDBusMessage call = QDBusMessage::createMethodCall("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                                           "org.swatchly.Test", method);
        call.setArguments(args);
        const QDBusConnection bus = onSources ? QDBusConnection(QStringLiteral("swatchly-kwin"))
                                              : QDBusConnection::connectToBus(QDBusConnection::SessionBus, "test");
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply;
    }
    unsigned Calls() { return Test("Calls").arguments().value(0).toUInt(); }
    void Use(const char* kase) { Test("Use", {QString::fromLatin1(kase)}, false); }

    bool Read(int x, int y, COLORREF& c) { return source_->Read(x, y, 1, 1, &c); }
    // Reads, and once it misses, waits for the picture that comes for it and reads again.
    bool ReadWhenCome(int x, int y, COLORREF& c)
    {
        if (Read(x, y, c))
            return true;
        const int before = arrivals_;
        if (!Until([&] { return arrivals_ > before || source_->Refused(); }, 5000, "the picture"))
            return false;
        return Read(x, y, c);
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline QProcess* bus_ = nullptr;
    QProcess fake_;
    QStringList lines_;
    std::unique_ptr<PixelSource> source_;
    int arrivals_ = 0;
};

// The first picture is of the whole screen; it serves the read that missed it and every read after,
// and each read then asks for a picture round its square, which during a pick serves it anew.
TEST_F(KWinSource, TheFirstPictureIsTheWholeScreenAndEachReadAsksForOneRoundItsSquare)
{
    Fake("well");
    Source();
    COLORREF c = 0;
    EXPECT_FALSE(Read(100, 100, c)) << "no picture can have come before the event loop ran";
    EXPECT_TRUE(source_->Waiting());
    EXPECT_EQ(source_->Why(), "") << "nothing to say while the first picture is on its way";
    ASSERT_TRUE(Until([&] { return arrivals_ == 1; }, 5000, "the first picture"));
    EXPECT_TRUE(Line("call 1 0 0 1280 720")) << lines_.join(" | ").toStdString();
    EXPECT_FALSE(source_->Waiting());
    // Each read is served, and asks for a picture 32 pixels round its square, up to the screen's edge.
    const auto asked = [&](const char* area) {
        return lines_.filter(QRegularExpression(QStringLiteral("^call [0-9]+ %1$").arg(area))).size() == 1;
    };
    for (const auto& [x, y, area] : {std::tuple{100, 100, "68 68 65 65"}, {1279, 719, "1247 687 33 33"}}) {
        ASSERT_TRUE(Read(x, y, c)) << x << "," << y << ": " << source_->Why();
        EXPECT_EQ(c, RGB(0xAB, 0xCD, 0xEF));
        ASSERT_TRUE(Until([&] { return asked(area); }, 5000, "a picture round the square"))
            << area << ": " << lines_.join(" | ").toStdString();
    }
    ASSERT_TRUE(Read(0, 0, c));
    EXPECT_EQ(c, RGB(0xAB, 0xCD, 0xEF));
    EXPECT_EQ(arrivals_, 1) << "outside a pick a picture that served no missed read is no news";

    source_->BeginPick();
    ASSERT_TRUE(Read(600, 300, c));
    ASSERT_TRUE(Until([&] { return arrivals_ == 2; }, 5000, "the pick's read to be served anew"));
    // Read anew, the same square asks for nothing more: a pointer at rest costs KWin nothing.
    const unsigned calls = Calls();
    ASSERT_TRUE(Read(600, 300, c));
    EXPECT_EQ(Calls(), calls);
    source_->EndPick();
    EXPECT_FALSE(source_->Refused());

    // A frozen picture of every monitor wants the screen as it is now: a new one of the whole screen,
    // the reads served from the old meanwhile.
    source_->Renew();
    EXPECT_TRUE(source_->Waiting());
    EXPECT_TRUE(Read(900, 500, c));
    ASSERT_TRUE(Until([&] { return !source_->Waiting(); }, 5000, "the new picture of the whole screen"));
    EXPECT_EQ(lines_.filter(QRegularExpression("^call [0-9]+ 0 0 1280 720$")).size(), 2)
        << lines_.join(" | ").toStdString();
}

TEST_F(KWinSource, ARefusalIsFinalAndSaysWhatHelps)
{
    Fake("refused");
    Source();
    COLORREF c = 0;
    EXPECT_FALSE(Read(10, 10, c));
    ASSERT_TRUE(Until([&] { return source_->Refused(); }, 5000, "the refusal"));
    EXPECT_NE(source_->Why().find("not authorized"), std::string::npos) << source_->Why();
    EXPECT_NE(source_->Why().find("desktop entry"), std::string::npos) << source_->Why();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Read(10, 10, c));
    EXPECT_EQ(Calls(), 1u) << "a refused program asks no more";
}

// A KWin that never answers, or answers after the caller gave up: no read waits for it, the request
// is given up in 2 s and asked again for the reads that came meanwhile, and a late answer for the old
// request is dropped.
TEST_F(KWinSource, NoReadWaitsForAnAnswerAndALateOneIsDropped)
{
    for (const char* kase : {"never", "late"}) {
        SCOPED_TRACE(kase);
        fake_.kill();
        fake_.waitForFinished();
        lines_.clear();
        Fake(kase);
        Source();
        COLORREF c = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 20; ++i)
            EXPECT_FALSE(Read(50 + i, 50, c));
        // A bound for a frozen window, not a speed figure: a read that waited would take 2 s.
        EXPECT_LT(clock.elapsed(), 100);
        EXPECT_EQ(Calls(), 1u) << "one request out at a time";
        ASSERT_TRUE(Until([&] { return Line("call 2 "); }, 5000, "the request to be given up and asked again"));
        EXPECT_EQ(Calls(), 2u) << "the reads that came meanwhile ask once again, once";
        EXPECT_FALSE(source_->Refused());
        if (std::string(kase) == "never") {
            EXPECT_EQ(source_->Why(), "KWin did not hand over its picture within 2 s");
        } else {
            ASSERT_TRUE(Until([&] { return arrivals_ > 0; }, 5000, "the second answer"));
            ASSERT_TRUE(Read(50, 50, c));
            EXPECT_EQ(c, RGB(0xAB, 0xCD, 0xEF));
            ASSERT_TRUE(Until([&] { return Line("answered late"); }, 5000, "the late answer"))
                << lines_.join(" | ").toStdString();
            Calls(); // past the late answer on the bus
            QCoreApplication::processEvents();
            ASSERT_TRUE(Read(50, 50, c));
            EXPECT_EQ(c, RGB(0xAB, 0xCD, 0xEF)) << "the late answer's picture was taken";
        }
        source_.reset();
    }
}

// Data that never ends is read no further than the picture it is said to be.
TEST_F(KWinSource, EndlessDataIsReadNoFurtherThanThePicture)
{
    struct Case {
        const char* kase;
        bool reads;
        qint64 most; // bytes the stand-in got into the pipe before it was closed, at most
    } cases[] = {
        {"endless-after", true, 1280 * 720 * 4 + (qint64{1} << 20)},
        {"endless-before", false, (qint64{16} << 20) + (qint64{1} << 20)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kase);
        fake_.kill();
        fake_.waitForFinished();
        lines_.clear();
        Fake(k.kase);
        Source();
        COLORREF c = 0;
        EXPECT_FALSE(Read(200, 200, c));
        ASSERT_TRUE(Until([&] { return Line("wrote"); }, 10000, "the pipe to be closed on the stand-in"));
        QString wrote;
        Line("wrote", &wrote);
        EXPECT_LE(wrote.section(' ', 1).toLongLong(), k.most) << wrote.toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(Read(200, 200, c), k.reads) << source_->Why();
        if (k.reads) {
            EXPECT_EQ(c, RGB(0xAB, 0xCD, 0xEF));
        }
        source_.reset();
    }
}

// Answers that lie about the picture are no picture: never a false colour, never a refusal for good.
TEST_F(KWinSource, AnAnswerThatLiesIsNoPicture)
{
    Fake("well");
    for (const char* kase : {"indexed8", "width-as-text", "short-stride", "huge", "not-raw", "no-type",
                             "other-area", "short"}) {
        SCOPED_TRACE(kase);
        Use(kase);
        Source();
        COLORREF c = 0;
        EXPECT_FALSE(Read(300, 300, c));
        ASSERT_TRUE(Until([&] { return !source_->Why().empty(); }, 5000,
                          "the answer to be judged"));
        EXPECT_FALSE(Read(300, 300, c)) << "read " << std::hex << c;
        EXPECT_EQ(arrivals_, 0);
        EXPECT_FALSE(source_->Refused()) << source_->Why();
        source_.reset();
        arrivals_ = 0;
    }
    // The same stand-in, answering truly, is read.
    Use("well");
    Source();
    COLORREF c = 0;
    ASSERT_TRUE(ReadWhenCome(300, 300, c)) << source_->Why();
    EXPECT_EQ(c, RGB(0xAB, 0xCD, 0xEF));
}

TEST_F(KWinSource, ANativePictureIsReadAtTheXPixelsCorner)
{
    Fake("scale2", "102030");
    Source();
    COLORREF c = 0;
    ASSERT_TRUE(ReadWhenCome(640, 360, c)) << source_->Why();
    EXPECT_EQ(c, RGB(0x10, 0x20, 0x30));
}

} // namespace
