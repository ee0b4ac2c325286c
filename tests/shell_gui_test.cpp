#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <optional>

#include "AboutDialog.h"
#include "Clipboard.h"
#include "FontServices.h"
#include "HistoryCommands.h"
#include "HistoryPrompts.h"
#include "MainWindow.h"
#include "MainWindowShell.h"
#include "QtServices.h"
#include "QtText.h"
#include "ShellServices.h"
#include "ShellSettings.h"
#include "ShellStrings.h"
#include "TazuApplication.h"
#include "TipCycle.h"
#include "UpdateCheck.h"
#include "UpdateCheckDialog.h"
#include "VersionFetcher.h"

namespace tazu {
namespace {

// Creates the application on the first call and returns the same object afterwards, so tests may
// call it in any order and as often as they like.
QApplication& App() {
    // QApplication keeps a reference to argc and uses argv for its whole life, so both have to be
    // static rather than locals of the first call.
    static int argc = 1;
    static char name[] = "shell_gui_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: it must outlive every static that holds Qt objects.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Stands in for the desktop and performs nothing. The two flags are independent: openStarts is
// only the return value, while openFails fires the callback, so a test can model an opener that
// never started or one that started and then failed.
class RecordingServices : public ShellServices {
  public:
    // The failure callback runs before this returns, so a caller sees the failure while still
    // inside its own call. The URL is recorded in both outcomes, which lets a test check what was
    // asked for even when opening fails.
    bool OpenUrl(const QUrl& url, std::function<void()> failed) override {
        opened.push_back(url);
        if (openFails && failed) {
            failed();
        }
        return openStarts;
    }
    bool StartProgram(const QString& program) override {
        started.push_back(program);
        return true;
    }
    void ShowMessage(QWidget*, const QString& text) override { messages.push_back(text); }

    bool openStarts = true;  // false: no program could be asked
    bool openFails = false;  // the program asked reports failure
    std::vector<QUrl> opened;
    std::vector<QString> started;
    std::vector<QString> messages;
};

// A one-request-at-a-time HTTP server on 127.0.0.1 that records what it was sent.
class VersionServer {
  public:
    enum class Mode { Answer, Silent };

    // Listens on port 0, so the system picks a free port and runs do not collide; port() tells
    // which one it was. Connections are handled by lambdas that hold this, so the object has to
    // stay where it was built.
    VersionServer() {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.emplace_back(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                    // A request may arrive in several pieces, so the bytes are collected until the
                    // blank line that ends the HTTP headers. The buffer is shared by all
                    // connections and emptied only by answerWith.
                    m_request += socket->readAll();
                    if (m_request.contains("\r\n\r\n") && mode == Mode::Answer) {
                        socket->write(answer);
                        // disconnectFromHost sends what is still queued before it closes, so the
                        // answer written just above is not lost.
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }

    // Prepares the next reply and forgets the last request. Call it before each check that expects
    // an answer: otherwise the old request's blank line is still in the buffer, and the server
    // would reply to the first fragment of the new one.
    void answerWith(int status, const QByteArray& body) {
        m_request.clear();
        answer = "HTTP/1.1 " + QByteArray::number(status) +
                 " X\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body;
    }
    int port() const { return m_server.serverPort(); }
    const QByteArray& request() const { return m_request; }

    // In Silent mode the request is still recorded but no byte goes back and the connection stays
    // open, which keeps a check running until it is cancelled or times out.
    Mode mode = Mode::Answer;
    QByteArray answer;

  private:
    QTcpServer m_server;
    // The sockets are also children of m_server. Declared after it, they are destroyed first and
    // detach from their parent; in the other order the server would delete them and these pointers
    // would delete them again.
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
    QByteArray m_request;
};

// Encodes text as the version file is served here: a little-endian byte order mark, then two bytes
// a character, low byte first. The Arabic digit U+0661 goes out as 0x61 0x06. Empty text still
// gives a body of two bytes, the mark alone.
QByteArray Utf16Body(const QString& text) {
    QByteArray body("\xFF\xFE", 2);
    for (QChar c : text) {
        body.append(static_cast<char>(c.unicode() & 0xFF));
        body.append(static_cast<char>(c.unicode() >> 8));
    }
    return body;
}

// Reads a field by object name whether it is a label or the multi-line notes box. The name must
// belong to one of these two, since the second lookup is used without a null test.
QString Text(QWidget* dialog, const char* name) {
    if (auto* label = dialog->findChild<QLabel*>(name)) {
        return label->text();
    }
    return dialog->findChild<QPlainTextEdit*>(name)->toPlainText();
}

// Gives each test its own server, settings and recorder, with the settings pointed at the server.
// Tests that need other settings change them before MakeDialog, which hands them to the dialog.
class UpdateDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        settings.updateHost = "127.0.0.1";
        settings.updatePort = server.port();
        settings.connectTimeoutMs = 10000;
    }

    // The dialog is shown because several tests judge closing by isVisible(), which would be false
    // from the start for a dialog never shown.
    std::unique_ptr<UpdateCheckDialog> MakeDialog() {
        auto dialog = std::make_unique<UpdateCheckDialog>(settings, services);
        dialog->show();
        return dialog;
    }

    // Presses the check button and waits until the check has ended.
    void Check(UpdateCheckDialog& dialog) {
        // The spy is connected before the click, so the end of the check cannot slip by unseen.
        QSignalSpy done(&dialog, &UpdateCheckDialog::CheckFinished);
        QTest::mouseClick(dialog.findChild<QPushButton*>("checkButton"), Qt::LeftButton);
        // The click is delivered synchronously and the reply needs the event loop, so these lines
        // see the dialog in the middle of the check: only Cancel is active. The same three buttons
        // are expected the other way round once the check has ended.
        EXPECT_FALSE(dialog.findChild<QPushButton*>("checkButton")->isEnabled());
        EXPECT_FALSE(dialog.findChild<QPushButton*>("exitButton")->isEnabled());
        EXPECT_TRUE(dialog.findChild<QPushButton*>("cancelButton")->isEnabled());
        EXPECT_EQ(Text(&dialog, "status"), Q(kConnecting));
        // Runs the event loop that carries both client and server. The 20 s allowed exceed the
        // fixture's 10 s timeout, so a stuck check ends by the dialog's own limit first. A failed
        // ASSERT here leaves Check but not the test that called it.
        ASSERT_TRUE(done.wait(20000));
        EXPECT_TRUE(dialog.findChild<QPushButton*>("checkButton")->isEnabled());
        EXPECT_TRUE(dialog.findChild<QPushButton*>("exitButton")->isEnabled());
        EXPECT_FALSE(dialog.findChild<QPushButton*>("cancelButton")->isEnabled());
        EXPECT_NE(Text(&dialog, "status"), Q(kConnecting)) << "the status follows the end";
    }

    // The reference itself is not needed; initialising it creates the application ahead of the
    // members below, because members are built in the order of declaration.
    QApplication& app = App();  // before the server, which needs the event loop
    VersionServer server;
    ShellSettings settings;
    RecordingServices services;
};

// Follows one successful check from start to end: placeholders before it, the fields filled from
// the file, and the request as the server received it.
TEST_F(UpdateDialogTest, ShowsTheVersionFileAndSaysNoUpdate) {
    auto dialog = MakeDialog();
    EXPECT_EQ(Text(dialog.get(), "ownVersion"), "2.1.0.0");
    for (const char* field : {"status", "newestVersion", "versionDate"}) {
        EXPECT_EQ(Text(dialog.get(), field), "....");
    }
    // The first line is the version, the second the date, and the rest the notes. The date has
    // Arabic digits and letters, so it comes out right only if the body is decoded as UTF-16.
    server.answerWith(200, Utf16Body("2.1.0.0\r\n١٨ ديسمبر 2026\r\nnote one\r\nnote two\r\n"));
    Check(*dialog);
    EXPECT_EQ(Text(dialog.get(), "newestVersion"), "2.1.0.0");
    EXPECT_EQ(Text(dialog.get(), "versionDate"), Q(u"١٨ ديسمبر 2026"));
    // Carriage returns are dropped before comparing, so the test fixes the lines of the notes but
    // not which line ending the box holds.
    EXPECT_EQ(Text(dialog.get(), "notes").remove('\r'), "note one\nnote two\n");
    EXPECT_EQ(Text(dialog.get(), "status"), Q(kNoNewUpdates));
    EXPECT_TRUE(services.messages.empty());

    // Splitting at LF leaves the CR on each header line, which is why the expected strings end in
    // \r.
    const QList<QByteArray> lines = server.request().split('\n');
    EXPECT_EQ(lines[0], "GET /tazu/version.txt HTTP/1.1\r");
    EXPECT_TRUE(lines.contains("Accept: */*\r"));
    EXPECT_TRUE(lines.contains("User-Agent: Tazu/1.0\r"));
    // The port is part of the Host header because it is not the default port of HTTP.
    EXPECT_TRUE(lines.contains("Host: 127.0.0.1:" + QByteArray::number(server.port()) + "\r"));
}

TEST_F(UpdateDialogTest, ReadsTheResponseByItsRules) {
    struct Case {
        QString response;
        QString status;
        QString newest;
        QString date;
    };
    const Case cases[] = {
        {"2.1.0.1\r\ndate\r\n", Q(kUpdateAvailable), "2.1.0.1", "date"},
        {"  2.1.0.1 \r\ndate\r\n", Q(kUpdateAvailable), "  2.1.0.1 ", "date"},
        {"2.10.0.0\r\ndate", Q(kUpdateAvailable), "2.10.0.0", "date"},
        {"3.0\r\ndate", Q(kNoNewUpdates), "3.0", "date"},
        // One line: the date and notes keep what they showed.
        {"2.1.0.1", Q(kUpdateAvailable), "2.1.0.1", "...."},
        // Lines may end in LF alone.
        {"2.1.0.1\ndate\nnote\n", Q(kUpdateAvailable), "2.1.0.1", "date"},
        {"", Q(kNoNewUpdates), "....", "...."},
    };
    for (const Case& c : cases) {
        auto dialog = MakeDialog();
        server.answerWith(200, Utf16Body(c.response));
        Check(*dialog);
        EXPECT_EQ(Text(dialog.get(), "status"), c.status) << c.response.toStdString();
        EXPECT_EQ(Text(dialog.get(), "newestVersion"), c.newest) << c.response.toStdString();
        EXPECT_EQ(Text(dialog.get(), "versionDate"), c.date) << c.response.toStdString();
        EXPECT_TRUE(services.messages.empty());
    }
}

// One dialog is used for all the checks here, because the point is what survives: a good first
// check fills the fields, and each later failure has to leave them as they were.
TEST_F(UpdateDialogTest, FailedChecksLeaveTheFieldsAlone) {
    auto dialog = MakeDialog();
    server.answerWith(200, Utf16Body("2.1.0.0\r\nfirst date\r\nfirst note\r\n"));
    Check(*dialog);

    // Any other status: the failure message, and the status line names the server's answer.
    for (int status : {404, 500}) {
        // Cleared on each round, so that a count of one proves this status alone produced the
        // message.
        services.messages.clear();
        server.answerWith(status, "not here");
        Check(*dialog);
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(services.messages[0], Q(kUpdateFailed));
        EXPECT_EQ(Text(dialog.get(), "status"), Q(StatusFailureText(status)));
        EXPECT_TRUE(Text(dialog.get(), "status").contains(QString::number(status)));
        EXPECT_EQ(Text(dialog.get(), "versionDate"), "first date");
    }

    // A body of 10,240 bytes or more is not taken: the reply was not understood, which is
    // no "no new update".
    services.messages.clear();
    // The text has 19 characters before the filler, 5,219 in all, so the body is 2 + 2 × 5,219 =
    // 10,440 bytes. Its first line names a newer version on purpose: if any part of it were used,
    // the version and date below would change.
    server.answerWith(200, Utf16Body("2.1.0.1\r\nnew date\r\n" + QString(5200, 'x')));
    ASSERT_GE(server.answer.size(), 10240);
    Check(*dialog);
    EXPECT_EQ(services.messages, std::vector<QString>{Q(kUpdateFailed)});
    EXPECT_EQ(Text(dialog.get(), "newestVersion"), "2.1.0.0");
    EXPECT_EQ(Text(dialog.get(), "versionDate"), "first date");
    EXPECT_EQ(Text(dialog.get(), "status"), Q(kReplyNotUnderstood));
}

// Pins the size limit from both sides, and on a dialog that has no earlier result: 10,240 bytes
// are refused and 10,239 are taken.
TEST_F(UpdateDialogTest, TooLongABodyOnTheFirstCheckChangesNoField) {
    auto dialog = MakeDialog();
    server.answerWith(200, QByteArray(10240, 'a'));
    Check(*dialog);
    EXPECT_EQ(services.messages, std::vector<QString>{Q(kUpdateFailed)});
    EXPECT_EQ(Text(dialog.get(), "newestVersion"), "....");
    EXPECT_EQ(Text(dialog.get(), "status"), Q(kReplyNotUnderstood));
    // The refused body is not kept in the dialog either, not even its first part.
    EXPECT_TRUE(dialog->response().isEmpty());

    // Just under the limit is taken.
    server.answerWith(200, Utf16Body("2.1.0.1\r\n") + QByteArray(10239 - 20, ' '));
    // Measures the body alone by subtracting all that comes before it, including the 4 bytes of
    // the blank line, so the count stays right whatever the length of the header.
    ASSERT_EQ(server.answer.size() - server.answer.indexOf("\r\n\r\n") - 4, 10239);
    Check(*dialog);
    EXPECT_EQ(Text(dialog.get(), "status"), Q(kUpdateAvailable));
}

// Covers two ways to get no answer at all: a connection that stays silent and a port that refuses
// it. Both have to end the check, show some error in the status line and give the general failure
// message.
TEST_F(UpdateDialogTest, TransferFailuresShowTheErrorAndTheFailureMessage) {
    // A server that accepts and never answers: the shortened timeout ends the wait.
    server.mode = VersionServer::Mode::Silent;
    settings.connectTimeoutMs = 300;
    auto dialog = MakeDialog();
    Check(*dialog);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0], Q(kUpdateFailed));
    EXPECT_NE(Text(dialog.get(), "status"), Q(kConnecting));
    EXPECT_FALSE(Text(dialog.get(), "status").isEmpty());
    // The request did arrive, so it was the wait for an answer that timed out and not the
    // connection.
    EXPECT_TRUE(server.request().startsWith("GET /tazu/version.txt"));

    // Nobody listening.
    QTcpServer closed;
    // Listening and closing again yields a port number that was free a moment ago and now has no
    // listener, so the connection is refused quickly instead of running into a timeout.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    settings.updatePort = closed.serverPort();
    closed.close();
    auto refused = MakeDialog();
    Check(*refused);
    // The recorder is not cleared between the two dialogs, so the second failure brings the count
    // to two.
    EXPECT_EQ(services.messages.size(), 2u);
    EXPECT_NE(Text(refused.get(), "status"), Q(kConnecting));
    EXPECT_EQ(Text(refused.get(), "newestVersion"), "....");
}

// Tries each way out of the dialog, idle and during a check. Closing by Escape or by the Exit
// button counts as a rejection.
TEST_F(UpdateDialogTest, EscapeAndTheCloseBoxCloseItAndCancelACheck) {
    auto escaped = MakeDialog();
    QTest::keyClick(escaped.get(), Qt::Key_Escape);
    EXPECT_FALSE(escaped->isVisible());
    EXPECT_EQ(escaped->result(), QDialog::Rejected);

    auto closed = MakeDialog();
    closed->close();
    EXPECT_FALSE(closed->isVisible());

    // While a check runs the Exit button is disabled; Escape cancels the check and closes.
    server.mode = VersionServer::Mode::Silent;
    auto checking = MakeDialog();
    // Started directly and not through Check, which would wait for an end that the silent server
    // never brings.
    checking->StartCheck();
    EXPECT_TRUE(checking->IsChecking());
    // A click on a disabled button has no effect, so the dialog has to be still open afterwards.
    QTest::mouseClick(checking->findChild<QPushButton*>("exitButton"), Qt::LeftButton);
    EXPECT_TRUE(checking->isVisible());
    checking->repaint();
    QTest::keyClick(checking.get(), Qt::Key_Escape);
    EXPECT_FALSE(checking->isVisible());
    EXPECT_FALSE(checking->IsChecking());
    // Lets the event loop deliver anything the aborted request left behind; without this wait a
    // late failure message would go unnoticed.
    QTest::qWait(50);
    EXPECT_TRUE(services.messages.empty());  // a cancelled check reports nothing
    server.mode = VersionServer::Mode::Answer;

    auto idle = MakeDialog();
    QTest::mouseClick(idle->findChild<QPushButton*>("exitButton"), Qt::LeftButton);
    EXPECT_FALSE(idle->isVisible());
    EXPECT_EQ(idle->result(), QDialog::Rejected);
}

// A server that accepts and never answers: the active Cancel button ends the check at
// once, the status says so, and the dialog is ready for another.
TEST_F(UpdateDialogTest, CancelEndsARunningCheck) {
    // Has to be set before the click, so the check is still running when Cancel is pressed.
    server.mode = VersionServer::Mode::Silent;
    auto dialog = MakeDialog();
    auto* cancel = dialog->findChild<QPushButton*>("cancelButton");
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(cancel->text(), QStringLiteral("إلغاء"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("checkButton"), Qt::LeftButton);
    ASSERT_TRUE(dialog->IsChecking());
    ASSERT_TRUE(cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Tested with no wait in between: the click itself has to end the check, not some later
    // network event.
    EXPECT_FALSE(dialog->IsChecking());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Text(dialog.get(), "status"), Q(kCheckCancelled));
    EXPECT_TRUE(dialog->findChild<QPushButton*>("checkButton")->isEnabled());
    EXPECT_TRUE(dialog->findChild<QPushButton*>("exitButton")->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    QTest::qWait(50);
    EXPECT_TRUE(services.messages.empty());

    server.mode = VersionServer::Mode::Answer;
    // Also discards the request recorded in silent mode, so the second check is answered on its
    // own request. Reusing the same dialog shows that cancelling left nothing behind that blocks a
    // new check.
    server.answerWith(200, Utf16Body("2.1.0.0\r\ndate\r\n"));
    Check(*dialog);
    EXPECT_EQ(Text(dialog.get(), "status"), Q(kNoNewUpdates));
}

// The text comes from the network, and a label left at Qt's default format would render tags found
// in it. text() returns the same string in either format, so the format has to be checked as well
// as the content.
TEST_F(UpdateDialogTest, ResponseTextIsShownAsPlainText) {
    auto dialog = MakeDialog();
    server.answerWith(200, Utf16Body("<b>2.1.0.1</b>\r\n<a href='x'>date</a>\r\n"));
    Check(*dialog);
    for (const char* name : {"status", "newestVersion", "versionDate"}) {
        EXPECT_EQ(dialog->findChild<QLabel*>(name)->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(Text(dialog.get(), "newestVersion"), "<b>2.1.0.1</b>");
}

// Answers every request with `head`, then sends `body`: whole, or only its first
// `sendBytes` bytes before closing, or one byte every `trickleMs` milliseconds.
class ScriptedServer {
  public:
    ScriptedServer() {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.emplace_back(socket);
                // One buffer for each connection, shared with its lambda, so a second fetch on the
                // same server starts from an empty request without a reset.
                auto request = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, request] {
                    *request += socket->readAll();
                    if (request->contains("\r\n\r\n")) {
                        Answer(*socket);
                    }
                });
            }
        });
    }

    int port() const { return m_server.serverPort(); }

    QByteArray head;
    QByteArray body;
    int sendBytes = -1;  // -1: all of the body
    int trickleMs = 0;

  private:
    // Sends the head at once, then picks how the body goes out. Trickling takes precedence over
    // sendBytes and leaves the connection open even after the last byte.
    void Answer(QTcpSocket& socket) {
        socket.write(head);
        if (trickleMs > 0) {
            // The timer is a child of the socket, so it stops when the socket is destroyed and its
            // lambda never runs with a dead reference.
            auto* timer = new QTimer(&socket);
            // Shared because the count has to outlive this call; each tick sends the byte at that
            // index and moves on by one.
            auto sent = std::make_shared<int>(0);
            QObject::connect(timer, &QTimer::timeout, [this, &socket, sent] {
                if (*sent < body.size()) {
                    socket.write(body.mid((*sent)++, 1));
                }
            });
            timer->start(trickleMs);
            return;
        }
        socket.write(sendBytes < 0 ? body : body.left(sendBytes));
        socket.disconnectFromHost();
    }

    QTcpServer m_server;
    // Declared after m_server for the reason given in VersionServer: the sockets have to go before
    // their parent does.
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
};

// One fetch, waited for at most `waitMs`.
std::optional<FetchResult> Fetch(const QString& host, int port, int timeoutMs, int waitMs) {
    VersionFetcher fetcher;
    std::optional<FetchResult> result;
    // Connected before the fetch starts, so even a result reported at once would be caught.
    QObject::connect(&fetcher, &VersionFetcher::Finished,
                     [&result](const FetchResult& r) { result = r; });
    fetcher.Fetch(host, port, QString::fromLatin1(kVersionFilePath), timeoutMs);
    (void)QTest::qWaitFor([&result] { return result.has_value(); }, waitMs);
    return result;
}

// Looks for ASCII letters only; digits, punctuation and accented letters do not count.
bool HasLatinLetters(const QString& text) {
    for (QChar c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            return true;
        }
    }
    return false;
}

// The time limit covers the whole exchange: a body sent a byte at a time, which would take
// 25 seconds, ends at the limit as a failure.
TEST(VersionFetcher, TheTimeLimitBoundsTheWholeExchange) {
    App();
    ScriptedServer server;
    server.body = QByteArray(252, 'x');
    server.head = "HTTP/1.1 200 OK\r\nContent-Length: 252\r\nConnection: close\r\n\r\n";
    // One byte each 100 ms keeps the connection busy: about five of the 252 arrive before the 500
    // ms limit. A limit that started again with each byte received would never end this transfer
    // in time.
    server.trickleMs = 100;
    const std::optional<FetchResult> result = Fetch("127.0.0.1", server.port(), 500, 5000);
    ASSERT_TRUE(result) << "still waiting after 5 s";
    // The server did send status 200, but a transfer that fails reports status 0 and no body, so
    // callers cannot mistake a partial answer for a real one.
    EXPECT_EQ(result->status, 0);
    EXPECT_FALSE(result->body);
    EXPECT_EQ(result->errorText, Q(TransferFailureText(TransferFailure::TimedOut)));
}

// A body that does not come whole is a failed transfer, not an answer.
TEST(VersionFetcher, ABodyCutShortIsAFailure) {
    App();
    ScriptedServer server;
    // 125 digits at two bytes each and the two-byte mark make the 252 bytes that the header
    // promises.
    server.body = Utf16Body(QString(125, '9'));
    ASSERT_EQ(server.body.size(), 252);
    server.head = "HTTP/1.1 200 OK\r\nContent-Length: 252\r\nConnection: close\r\n\r\n";
    // Half of the promised length, after which the server closes the connection. The cut falls
    // between two characters, so only the missing length can give it away.
    server.sendBytes = 126;
    const std::optional<FetchResult> cut = Fetch("127.0.0.1", server.port(), 10000, 10000);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->status, 0);
    EXPECT_FALSE(cut->body);
    EXPECT_EQ(cut->errorText, Q(TransferFailureText(TransferFailure::BodyCutShort)));

    // Same header and same server, now with the full body, which shows that the failure above came
    // from the cut alone.
    server.sendBytes = -1;
    const std::optional<FetchResult> whole = Fetch("127.0.0.1", server.port(), 10000, 10000);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, server.body);
    EXPECT_TRUE(whole->errorText.isEmpty());

    // A chunked body that stops before its last chunk.
    server.head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    // Chunk sizes are hexadecimal, so 10 announces 16 bytes. The first chunk is complete; the
    // second brings only 5 of its 16 and the closing zero chunk never comes. The test asks for
    // some error text without fixing which one.
    server.body = "10\r\n0123456789abcdef\r\n10\r\n01234";
    const std::optional<FetchResult> chunked = Fetch("127.0.0.1", server.port(), 10000, 10000);
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->status, 0);
    EXPECT_FALSE(chunked->errorText.isEmpty());
}

// Failures are described in Arabic alone, never with the network library's English.
TEST(VersionFetcher, FailuresAreDescribedInArabic) {
    App();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const int refusedPort = closed.serverPort();
    closed.close();
    const std::optional<FetchResult> refused = Fetch("127.0.0.1", refusedPort, 10000, 10000);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 0);
    EXPECT_EQ(refused->errorText, Q(TransferFailureText(TransferFailure::ConnectionRefused)));

    ScriptedServer silentClose;  // reads the request, then closes without a word
    // With an empty head and body nothing is written, so the client sees a connection closed
    // without one byte of reply.
    silentClose.head = "";
    const std::optional<FetchResult> closedEarly =
        Fetch("127.0.0.1", silentClose.port(), 10000, 10000);
    ASSERT_TRUE(closedEarly);
    EXPECT_EQ(closedEarly->status, 0);
    EXPECT_FALSE(closedEarly->errorText.isEmpty());
    EXPECT_FALSE(HasLatinLetters(closedEarly->errorText)) << closedEarly->errorText.toStdString();

    // No such host (the name lookup fails, or the time limit ends it).
    const std::optional<FetchResult> unknown = Fetch("no-such-host.invalid", 80, 3000, 10000);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 0);
    EXPECT_FALSE(unknown->errorText.isEmpty());
    EXPECT_FALSE(HasLatinLetters(unknown->errorText)) << unknown->errorText.toStdString();

    for (TransferFailure failure :
         {TransferFailure::ConnectionRefused, TransferFailure::HostNotFound,
          TransferFailure::ClosedEarly, TransferFailure::BodyCutShort, TransferFailure::TimedOut,
          TransferFailure::Proxy, TransferFailure::NetworkUnavailable, TransferFailure::Other}) {
        EXPECT_FALSE(HasLatinLetters(Q(TransferFailureText(failure))));
        EXPECT_FALSE(TransferFailureText(failure).empty());
    }
}

TEST(AboutDialog, ShowsTheVersionAndOpensTheLink) {
    App();
    RecordingServices services;
    ShellSettings settings;
    // The address holds a quote and a tag on purpose: put into the link's markup unescaped, it
    // would close the attribute and add a bold element.
    settings.makerWebAddress = "https://tazu.test/\"><b>x";
    AboutDialog about(settings, services);
    UpdateCheckDialog update(settings, services);

    EXPECT_EQ(about.windowTitle(), Q(u"حول تازو"));
    EXPECT_EQ(about.layoutDirection(), Qt::RightToLeft);
    const QString title = Text(&about, "title");
    // The title is compared with one built from the version shown in the update dialog, so the two
    // dialogs cannot drift apart.
    EXPECT_EQ(title, AboutTitle(Text(&update, "ownVersion")));
    // A plain version line: the program, its version, and nothing after it.
    EXPECT_EQ(title, Q(u"تازو - اكتب بالعربية، الإصدار 2.1.0.0"));
    EXPECT_EQ(about.findChild<QPushButton*>("okButton")->text(), Q(u"موافق"));

    auto* link = about.findChild<QLabel*>("link");
    EXPECT_FALSE(link->text().contains("<b>"));
    EXPECT_TRUE(link->text().contains(Q(u"فيلمورا،&nbsp;&nbsp;https://tazu.test/")));
    // Emits the label's signal instead of clicking on it, so the test needs no position of the
    // link on screen. The URL that gets opened is the one the signal carries.
    emit link->linkActivated("https://tazu.test/");
    ASSERT_EQ(services.opened.size(), 1u);
    EXPECT_EQ(services.opened[0], QUrl("https://tazu.test/"));

    EXPECT_TRUE(services.messages.empty());

    // No browser could be asked, or the one asked failed: the user is told, with the address.
    for (const auto& [starts, fails] : {std::pair{false, false}, std::pair{true, true}}) {
        services.messages.clear();
        services.openStarts = starts;
        services.openFails = fails;
        emit link->linkActivated("https://tazu.test/");
        ASSERT_EQ(services.messages.size(), 1u) << starts;
        EXPECT_TRUE(services.messages[0].startsWith(Q(kNoBrowser)));
        // U+2066 and U+2069 open and close a left-to-right isolate, which keeps the address in its
        // own order inside the right-to-left Arabic sentence.
        EXPECT_TRUE(
            services.messages[0].contains(QStringLiteral("\u2066https://tazu.test/\u2069")));
    }

    about.show();
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
}

// Reads settings from temporary INI files, so the user's own configuration plays no part.
TEST(ShellSettings, DefaultsAndOverrides) {
    App();
    QTemporaryDir dir;
    QSettings empty(dir.filePath("empty.ini"), QSettings::IniFormat);
    const ShellSettings defaults = ReadShellSettings(empty);
    EXPECT_EQ(defaults.updatePort, 80);
    EXPECT_EQ(defaults.connectTimeoutMs, 30000);
    EXPECT_FALSE(defaults.updateHost.isEmpty());
    EXPECT_FALSE(defaults.makerWebAddress.isEmpty());
    EXPECT_TRUE(defaults.characterMapProgram.isEmpty());

    QSettings set(dir.filePath("set.ini"), QSettings::IniFormat);
    set.setValue("update_host", "updates.example.org");
    set.setValue("update_port", 8080);
    set.setValue("update_timeout_ms", 500);
    set.setValue("maker_web_address", "https://example.org");
    set.setValue("charmap_program", "kcharselect");
    const ShellSettings s = ReadShellSettings(set);
    EXPECT_EQ(s.updateHost, "updates.example.org");
    EXPECT_EQ(s.updatePort, 8080);
    EXPECT_EQ(s.connectTimeoutMs, 500);
    EXPECT_EQ(s.makerWebAddress, "https://example.org");
    EXPECT_EQ(s.characterMapProgram, "kcharselect");

    // A port above 65535 and a timeout that is not a number each fall back to their own default
    // instead of being clipped or read as 0.
    set.setValue("update_port", 70000);
    set.setValue("update_timeout_ms", "soon");
    EXPECT_EQ(ReadShellSettings(set).updatePort, 80);
    EXPECT_EQ(ReadShellSettings(set).connectTimeoutMs, 30000);
}

// Builds the shell on a plain QMainWindow with list commands that only count their calls. This
// tests the wiring of menu and toolbar without the history behind it.
class MainWindowShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The commands are filled in before the shell is constructed, since it is handed them
        // then.
        commands.newList = [this] { ++newList; };
        commands.loadList = [this] { ++loadList; };
        commands.saveList = [this] { ++saveList; };
        commands.saveListAs = [this] { ++saveListAs; };
        commands.closeMainWindow = [this] { ++closed; };
        shell = new MainWindowShell(&window, commands, settings, services, tips);
    }

    // Triggers a command whose dialog runs modally; returns the dialog's name.
    QString ModalDialogOf(ShellCommand command) {
        QString name;
        QTimer::singleShot(0, [&name] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                name = modal->objectName();
                static_cast<QDialog*>(modal)->done(0);
            }
        });
        shell->Action(command)->trigger();
        return name;
    }

    QApplication& app = App();  // before the window
    QMainWindow window;
    ListCommands commands;
    ShellSettings settings;
    RecordingServices services;
    TipCycle tips;
    MainWindowShell* shell = nullptr;
    int newList = 0, loadList = 0, saveList = 0, saveListAs = 0, closed = 0;
};

TEST_F(MainWindowShellTest, MenuHasTheItemsInOrder) {
    EXPECT_EQ(window.menuBar(), shell->menuBar());
    const QList<QAction*> popups = shell->menuBar()->actions();
    ASSERT_EQ(popups.size(), 2);
    EXPECT_EQ(popups[0]->text(), Q(u"ملف"));
    EXPECT_EQ(popups[1]->text(), Q(u"مساعدة"));

    auto texts = [](QMenu* menu) {
        QStringList t;
        for (QAction* a : menu->actions()) {
            t << (a->isSeparator() ? QString("-") : a->text());
        }
        return t;
    };
    // Item texts are compared exactly, including the space at the end of the fourth one.
    EXPECT_EQ(texts(popups[0]->menu()),
              QStringList({Q(u"قائمة جديدة"), Q(u"تحميل قائمة"), Q(u"حفظ القائمة"),
                           Q(u"حفظ القائمة بإسم "), "-", Q(u"الخروج من البرنامج")}));
    EXPECT_EQ(texts(popups[1]->menu()),
              QStringList({Q(u"مساعدة"), Q(u"تحري وجود تحديثات"), "-", Q(u"حول تازو")}));
    EXPECT_EQ(popups[0]->menu()->actions()[0], shell->Action(ShellCommand::NewList));
    // Separators take up a position too: help is 0, the update check 1, the separator 2, so About
    // is found at 3.
    EXPECT_EQ(popups[1]->menu()->actions()[3], shell->Action(ShellCommand::About));
}

// Checks the toolbar against a table from left to right. The order differs from the menu, with
// saving placed before loading, and a separator also stands at the very end.
TEST_F(MainWindowShellTest, ToolbarButtonsTooltipsAndSizes) {
    struct Expected {
        std::optional<ShellCommand> command;  // none: a separator
        std::u16string_view tooltip;
    };
    const Expected expected[] = {
        {ShellCommand::ToolNewList, u"إنشاء قائمة تحويلات جديدة"},
        {ShellCommand::ToolSaveList, u"حفظ قائمة التحويلات السابقة"},
        {ShellCommand::ToolLoadList, u"تحميل قائمة تحويلات سابقة"},
        {{}, u""},
        {ShellCommand::ToolCharacterMap, u"مخطط الرموز - لمعرفة الرموز المتوفرة في الخط"},
        {{}, u""},
        {ShellCommand::ToolCheckForUpdates, u"تحري وجود تحديثات جديدة للبرنامج"},
        {{}, u""},
        {ShellCommand::ToolHelp, u"مساعدة"},
        {{}, u""},
    };
    const QList<QAction*> actions = shell->toolBar()->actions();
    // An ASSERT, because the loop below indexes both lists by the same number.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(expected)));
    EXPECT_EQ(shell->toolBar()->iconSize(), QSize(32, 32));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        QAction* a = actions[static_cast<qsizetype>(i)];
        if (!expected[i].command) {
            EXPECT_TRUE(a->isSeparator()) << i;
            continue;
        }
        EXPECT_EQ(a, shell->Action(*expected[i].command));
        EXPECT_FALSE(a->icon().isNull());
        auto* button = qobject_cast<QToolButton*>(shell->toolBar()->widgetForAction(a));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), Q(expected[i].tooltip));
        // The window is not shown in this test, so the size has to be set on the button itself and
        // cannot come from a layout pass.
        EXPECT_EQ(button->size(), QSize(42, 42));
        EXPECT_TRUE(button->isEnabled());
    }
}

// Each list command has one action in the menu and another on the toolbar; both have to reach the
// same callback, so its counter goes to 1 and then to 2.
TEST_F(MainWindowShellTest, MenuAndToolbarRunTheSameListCommands) {
    struct Case {
        ShellCommand menu;
        ShellCommand tool;
        int* counter;
    };
    const Case cases[] = {
        {ShellCommand::NewList, ShellCommand::ToolNewList, &newList},
        {ShellCommand::LoadList, ShellCommand::ToolLoadList, &loadList},
        {ShellCommand::SaveList, ShellCommand::ToolSaveList, &saveList},
    };
    for (const Case& c : cases) {
        shell->Action(c.menu)->trigger();
        EXPECT_EQ(*c.counter, 1) << static_cast<int>(c.menu);
        QTest::mouseClick(shell->toolBar()->widgetForAction(shell->Action(c.tool)), Qt::LeftButton);
        EXPECT_EQ(*c.counter, 2) << static_cast<int>(c.tool);
    }
    shell->Action(ShellCommand::SaveListAs)->trigger();
    shell->Action(ShellCommand::Exit)->trigger();
    EXPECT_EQ(saveListAs, 1);
    EXPECT_EQ(closed, 1);
    // Three commands run twice each. The total stays at 6 only if SaveListAs and Exit did not
    // touch these counters as well.
    EXPECT_EQ(newList + loadList + saveList, 6);
}

TEST_F(MainWindowShellTest, DialogsOpenFromMenuAndToolbar) {
    EXPECT_EQ(ModalDialogOf(ShellCommand::About), "aboutDialog");
    EXPECT_EQ(ModalDialogOf(ShellCommand::CheckForUpdates), "updateCheckDialog");
    EXPECT_EQ(ModalDialogOf(ShellCommand::ToolCheckForUpdates), "updateCheckDialog");
}

// Calls the timer's handler directly, so six rotations take no real time. The first call shows tip
// 0, and the sixth, with i = 5, comes back to it since 5 % 5 is 0.
TEST_F(MainWindowShellTest, TipsRotateEveryTenSeconds) {
    EXPECT_EQ(shell->tipPane()->text(), Q(kStatusFirstText));
    EXPECT_TRUE(shell->tipsTimer().isActive());
    EXPECT_EQ(shell->tipsTimer().interval(), 10000);
    EXPECT_GE(shell->statusBar()->minimumHeight(), 25);
    for (int i = 0; i < 6; ++i) {
        shell->OnTipsTimer();
        EXPECT_EQ(shell->tipPane()->text(), Q(kTips[i % 5])) << i;
        EXPECT_TRUE(shell->tipsTimer().isActive());
        EXPECT_EQ(shell->tipsTimer().interval(), 10000);
    }
    shell->StopTips();
    EXPECT_FALSE(shell->tipsTimer().isActive());
}

TEST_F(MainWindowShellTest, HelpOpensTheManualWhateverTheCurrentFolder) {
    const QString before = QDir::currentPath();
    QTemporaryDir elsewhere;
    // Moves to an unrelated folder, so a manual path resolved against the current folder would
    // come out wrong.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    shell->Action(ShellCommand::Help)->trigger();
    shell->Action(ShellCommand::ToolHelp)->trigger();
    // Restored before the assertions, so a failing one does not leave later tests in a temporary
    // folder that is about to be deleted.
    QDir::setCurrent(before);

    // No manual beside the test program, so the one of an installation: PREFIX/bin/tazu
    // reads PREFIX/share/tazu/help_arabic.pdf.
    const QString expected =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/tazu/help_arabic.pdf");
    ASSERT_EQ(services.opened.size(), 2u);
    EXPECT_EQ(services.opened[0], QUrl::fromLocalFile(expected));
    // The menu item and the toolbar button have to open the same file.
    EXPECT_EQ(services.opened[1], services.opened[0]);
}

// Combines whether the manual exists with how the opener behaves, and checks which message
// follows, if any.
TEST_F(MainWindowShellTest, HelpSaysSoWhenNoProgramOpensTheManual) {
    // A manual made beside the test program is the one Help opens.
    const QString manual = QDir(QCoreApplication::applicationDirPath()).filePath("help_arabic.pdf");
    struct Case {
        bool manualThere, starts, fails;
        std::u16string_view said;  // empty: nothing is said
    };
    const Case cases[] = {
        {true, true, false, u""},
        {true, false, false, kNoPdfViewer},  // no opener at all
        {true, true, true, kNoPdfViewer},    // the opener found no viewer
        {false, true, true, kNoManual},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.manualThere << c.starts << c.fails);
        // Remembers whether this round created the file, so that a manual that was there before is
        // not deleted below. An empty file is enough, because the recorder opens nothing.
        const bool made = c.manualThere && !QFile::exists(manual);
        if (made) {
            QFile file(manual);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        if (!c.manualThere && QFile::exists(ManualPath())) {
            continue;  // a real manual lies where Help looks; the missing case cannot be made
        }
        services.messages.clear();
        services.openStarts = c.starts;
        services.openFails = c.fails;
        shell->Action(ShellCommand::Help)->trigger();
        // Removed before the assertions, so a failed one leaves no file behind for later rounds or
        // tests.
        if (made) {
            QFile::remove(manual);
        }
        if (c.said.empty()) {
            EXPECT_TRUE(services.messages.empty());
        } else {
            ASSERT_EQ(services.messages.size(), 1u);
            EXPECT_TRUE(services.messages[0].startsWith(Q(c.said)));
        }
    }
}

// Starts with settings that cannot work and corrects the port while the dialog is already open.
// The check succeeds only if the settings are read again when it starts.
TEST_F(MainWindowShellTest, TheUpdateCheckReadsTheSettingsWhenItStarts) {
    VersionServer server;
    server.answerWith(200, Utf16Body("2.1.0.0\r\ndate\r\n"));
    ShellSettings current = settings;
    current.updateHost = "127.0.0.1";
    current.updatePort = 1;  // nobody listens: a check with these settings fails
    current.connectTimeoutMs = 2000;
    // The reader captures current by reference, so each call sees its present value.
    shell->SetSettingsReader([&current] { return current; });

    bool checked = false;
    // Runs inside the modal loop that trigger() enters below, and therefore has to be queued
    // before it. The ASSERT in it leaves only the lambda, which is why the result is carried out
    // in checked.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<UpdateCheckDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        current.updatePort = server.port();  // changed while the dialog is open
        QSignalSpy done(dialog, &UpdateCheckDialog::CheckFinished);
        dialog->StartCheck();
        checked = done.wait(5000);
        // Ends the modal loop; trigger() returns only after this.
        dialog->done(0);
    });
    shell->Action(ShellCommand::CheckForUpdates)->trigger();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(server.request().startsWith("GET /tazu/version.txt"));
    EXPECT_TRUE(services.messages.empty());
}

// Uses the real DesktopShellServices with a fake xdg-open, a shell script that writes down its
// argument and exits with a chosen code. OpenUrl returns true in each case because the opener did
// start; its failure arrives later through the callback.
TEST(DesktopShellServices, AnOpenerThatFailsIsReported) {
    App();
    QTemporaryDir bin;
    const QByteArray oldPath = qgetenv("PATH");
    // The temporary folder comes first, so the fake is found ahead of an installed xdg-open.
    qputenv("PATH", bin.path().toLocal8Bit() + ":/usr/bin:/bin");
    struct Case {
        int exitCode;
        bool reported;
    };
    for (const Case c : {Case{0, false}, Case{3, true}, Case{4, true}}) {
        SCOPED_TRACE(c.exitCode);
        QFile script(bin.filePath("xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QStringLiteral("#!/bin/sh\necho \"$1\" > \"%1\"\nexit %2\n")
                         .arg(bin.filePath("asked"))
                         .arg(c.exitCode)
                         .toLocal8Bit());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Without this the file left by the previous case would satisfy the wait below before the
        // new script had run.
        QFile::remove(bin.filePath("asked"));

        // Declared before services and so destroyed after it, which keeps the callback's target
        // alive as long as the object that may call it.
        bool failed = false;
        DesktopShellServices services;
        EXPECT_TRUE(services.OpenUrl(QUrl("https://tazu.test/a b"), [&failed] { failed = true; }));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QFile::exists(bin.filePath("asked")) && failed == c.reported; }, 5000));
        // For exit code 0 the wait above is met as soon as the script writes its file, with failed
        // still at its initial false. This extra time is what would expose a failure reported
        // wrongly.
        QTest::qWait(100);  // the opener has ended and been looked at
        EXPECT_EQ(failed, c.reported);
        QFile asked(bin.filePath("asked"));
        ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
        // The opener gets the encoded form of the URL, so the space arrives as %20; trimmed()
        // takes off the newline that echo adds.
        EXPECT_EQ(asked.readAll().trimmed(), "https://tazu.test/a%20b");
    }
    qputenv("PATH", oldPath);
}

// Adds the files one at a time, so each step differs from the one before by a single file.
TEST(ManualPath, BesideTheProgramElseInTheDataFolder) {
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir(prefix.path()).mkpath("bin"));
    ASSERT_TRUE(QDir(prefix.path()).mkpath("share/tazu"));
    const QString bin = prefix.filePath("bin");
    const QString installed = prefix.filePath("share/tazu/help_arabic.pdf");
    const QString beside = prefix.filePath("bin/help_arabic.pdf");
    const auto touch = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    };

    // With no manual anywhere the installed path is still returned, not an empty string. The
    // relative folder is resolved against the program's folder and comes out without the dots.
    EXPECT_EQ(ManualPath(bin, "../share/tazu"), installed) << "neither exists";
    ASSERT_TRUE(touch(installed));
    EXPECT_EQ(ManualPath(bin, "../share/tazu"), installed) << "only the installed one";
    ASSERT_TRUE(touch(beside));
    EXPECT_EQ(ManualPath(bin, "../share/tazu"), beside) << "one beside the program too";
}

TEST_F(MainWindowShellTest, CharacterMapStartsTheFoundProgramOrSaysNoneIs) {
    QTemporaryDir bin;
    const QByteArray oldPath = qgetenv("PATH");
    // PATH holds the empty temporary folder alone, so character map programs installed on the
    // machine cannot affect the outcome.
    qputenv("PATH", bin.path().toLocal8Bit());
    QAction* charmap = shell->Action(ShellCommand::ToolCharacterMap);

    charmap->trigger();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0], Q(kNoCharacterMap));
    EXPECT_TRUE(services.started.empty());

    // Both programs become available at once, which makes the next trigger a test of preference:
    // kcharselect wins. The scripts are never run, as the recorder only notes the path, but they
    // need the execute permission to be found as programs.
    for (const char* name : {"kcharselect", "gnome-characters"}) {
        QFile script(bin.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    charmap->trigger();
    ASSERT_EQ(services.started.size(), 1u);
    EXPECT_EQ(services.started[0], bin.filePath("kcharselect"));

    MainWindowShell configured(
        &window, commands,
        [&] {
            ShellSettings s;
            s.characterMapProgram = "gnome-characters";
            return s;
        }(),
        services, tips);
    configured.OpenCharacterMap();
    // The configured program wins over the preferred one, and its bare name is turned into the
    // full path found in PATH.
    EXPECT_EQ(services.started.back(), bin.filePath("gnome-characters"));

    MainWindowShell missing(
        &window, commands,
        [&] {
            ShellSettings s;
            s.characterMapProgram = "no-such-character-map";
            return s;
        }(),
        services, tips);
    missing.OpenCharacterMap();
    // A configured program that cannot be found is reported to the user even though kcharselect is
    // in PATH.
    EXPECT_EQ(services.messages.size(), 2u);
    qputenv("PATH", oldPath);
}

// Answers for the user without opening a dialog, and counts how often it is asked. Its replies
// decline: no, discard, and an empty path for both file prompts, so no file is chosen to load or
// save.
class CountingPrompts final : public HistoryPrompts {
  public:
    void ShowMessage(const QString&) override { ++messages; }
    bool AskYesNo(const QString&) override {
        ++questions;
        return false;
    }
    SaveAnswer AskToSave(const QString&) override {
        ++questions;
        return SaveAnswer::Discard;
    }
    int AskLoadOrMerge() override { return 2; }
    QString AskOpenPath(const QString&, const QString&) override {
        ++opens;
        return {};
    }
    QString AskSavePath(const QString&, const QString&) override {
        ++saves;
        return {};
    }

    int messages = 0, questions = 0, opens = 0, saves = 0;
};

// Reports success and stores nothing, so the test leaves the system clipboard as it was.
class NullClipboard final : public Clipboard {
  public:
    Status SetText(std::u16string_view) override { return Status::Done; }
};

// The program's own main window: the menu and the toolbar reach the history's commands.
TEST(MainWindowCommands, MenuAndToolbarDriveTheListCommands) {
    App();
    QTemporaryDir profileDir;
    // setPath affects only QSettings objects created after it, so it has to come before the
    // profile and the window.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profileDir.path());
    QtProfile profile;
    NullClipboard clipboard;
    std::unique_ptr<FontServices> fonts = MakeSystemFontServices();
    // Both pointers are filled in by the setup function given to the window's constructor. They do
    // not own what they point to and are valid only while the window lives.
    CountingPrompts* prompts = nullptr;
    HistoryCommands* history = nullptr;
    MainWindow window({&profile, {fonts.get(), &clipboard}}, [&](MainWindow& w) {
        history = InstallListCommands(w, {});
        auto owned = std::make_unique<CountingPrompts>();
        // The plain pointer is taken before ownership moves to the history, after which owned is
        // empty.
        prompts = owned.get();
        history->SetPrompts(std::move(owned));
    });
    MainWindowShell& shell = *window.shell();
    EXPECT_EQ(shell.tipPane(), window.tipPane());
    EXPECT_EQ(shell.toolBar(), window.toolBar());
    EXPECT_EQ(window.menuBar(), shell.menuBar());
    EXPECT_EQ(window.tipPane()->text(), Q(kStatusFirstText));

    auto click = [&](ShellCommand command) {
        QTest::mouseClick(window.toolBar()->widgetForAction(shell.Action(command)), Qt::LeftButton);
    };
    shell.Action(ShellCommand::LoadList)->trigger();
    click(ShellCommand::ToolLoadList);
    // One prompt from the menu and one from the toolbar. Each was answered with an empty path,
    // which stands for a cancelled choice.
    EXPECT_EQ(prompts->opens, 2);

    // No list file yet: Save asks for a name, as Save As does.
    shell.Action(ShellCommand::SaveList)->trigger();
    click(ShellCommand::ToolSaveList);
    shell.Action(ShellCommand::SaveListAs)->trigger();
    EXPECT_EQ(prompts->saves, 3);

    for (ShellCommand command : {ShellCommand::NewList, ShellCommand::ToolNewList}) {
        // Puts one row in before each round, so an empty list afterwards proves that this command
        // cleared it and not the one before.
        history->model().Rebuild([](HistoryList& rows) {
            rows.Append({u"سلام", u"Amiri", u"30", u"0", u"8", 0x2030});
        });
        ASSERT_EQ(history->history().rows().size(), 1u);
        if (command == ShellCommand::NewList) {
            shell.Action(command)->trigger();
        } else {
            click(command);
        }
        EXPECT_TRUE(history->history().rows().empty()) << static_cast<int>(command);
    }

    // Shown first, so that being invisible after Exit means the window was really closed. Closing
    // has to stop the tip timer too.
    window.show();
    shell.Action(ShellCommand::Exit)->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(shell.tipsTimer().isActive());
}

}  // namespace
}  // namespace tazu
