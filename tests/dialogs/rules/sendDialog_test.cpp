/*
 * Drives the rules-sending dialog with real key presses and mouse clicks and checks three
 * outcomes: the requests a loopback server recorded, the messages the prompter collected and the
 * time the dialog returned. The fixture sets up the folders, the server routes and the web
 * redirect before a test builds a dialog. Its runDialog queues the user's actions first and then
 * enters the blocking exec_, whose event loop carries them out. Server requests and prompter
 * messages pile up within one test, so tests with several runs count from a starting point or look
 * at the last entry. The layout test needs none of this and builds its dialog directly.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <nlohmann/json.hpp>

#include "dialogs/rules/sendDialog.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/qt_wait.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"
#include "ui_sendrules.h"  // so that uic makes the form header for this binary
#include "utils/web/deployment.h"

using testsupport::HttpReply;
using testsupport::HttpServer;

namespace {

const QByteArray kTimePath = "/time/minutes-since-unix-epoch.php";
const QString kFailure = QStringLiteral("Issue occured, rules were not sent:\n");

// The owner comes from the deployment settings, so the route set in SetUp and the filter in
// issueRequests follow it together.
QByteArray issuesPath() {
  return "/repos/" + deployment::rulesRepoOwner().toUtf8() + "/vazidirarOduzo/issues";
}

// The program folder as working folder, the rules file in the settings folder, and the
// code-hosting and time services on one loopback server.
class SendDialogTest : public ::testing::Test {
 protected:
  // The working folder belongs to the whole process, so the old one is saved before the switch. If
  // the ASSERT fails, GoogleTest skips the test body but still runs TearDown.
  void SetUp() override {
    previousFolder_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(programFolder_.path()));
    // The line breaks are CRLF on purpose: the send test expects the same text with plain LF in
    // the issue body.
    rulesPath_ = settingsFolder_.writeFile(QStringLiteral("userCreatedRules.json"),
                                           "{\r\n\t\"a.mod\": {}\r\n}");
    server_.route(issuesPath(),
                  HttpReply::json(R"({"number": 4, "html_url": "h", "state": "open"})", 201));
    // This number is what a successful runDialog gives back, as minutes since the epoch.
    server_.route(kTimePath, HttpReply::html("29000000"));
  }
  // Runs before the fixture's members are destroyed, so the process has left the program folder by
  // the time its TempDir goes. Windows can't delete a folder that is still a working folder.
  void TearDown() override { QDir::setCurrent(previousFolder_); }

  void writeTokenFile(const QByteArray& content) {
    programFolder_.writeFile(QStringLiteral("github_token.txt"), content);
  }

  // Runs the dialog as a user does: `fill` works on the shown dialog, then Ok (or Cancel)
  // is clicked.
  std::optional<long long> runDialog(
      const std::function<void(SendDialog&)>& fill,
      QDialogButtonBox::StandardButton press = QDialogButtonBox::Ok) {
    SendDialog dialog(rulesPath_, settingsFolder_.path(), prompter_);
    bool driven = false;
    // A zero timer fires only once an event loop runs, here the one inside exec_. The captured
    // locals stay valid because exec_ keeps this function from returning, and naming the dialog as
    // context drops the timer if the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [&] {
      EXPECT_TRUE(testsupport::waitUntil([&] { return dialog.isVisible(); }));
      fill(dialog);
      QTest::mouseClick(dialog.buttonBox->button(press), Qt::LeftButton);
      driven = true;
    });
    const std::optional<long long> sent = dialog.exec_();
    // Without this check, an exec_ that returned before the timer fired would look like a
    // cancelled dialog, since both can give no value.
    EXPECT_TRUE(driven);
    EXPECT_FALSE(dialog.isVisible());
    return sent;
  }

  // Leaves out the time service's requests, which reach the same server, and keeps the order in
  // which the server lists the rest.
  std::vector<testsupport::RecordedRequest> issueRequests() const {
    std::vector<testsupport::RecordedRequest> found;
    for (const auto& request : server_.requests())
      if (request.path == issuesPath()) found.push_back(request);
    return found;
  }

  // The parser throws on a body that isn't JSON, which fails the test at once.
  static nlohmann::json record(const testsupport::RecordedRequest& request) {
    return nlohmann::json::parse(request.body.toStdString());
  }

  testsupport::TempDir programFolder_;
  testsupport::TempDir settingsFolder_;
  HttpServer server_;
  // Must stay below server_: members are built in the order of declaration, and this one needs the
  // server's address. Destruction runs the other way, so the redirect ends before its server does.
  testsupport::ScopedWebRedirect redirect_{server_.baseUrl()};
  testsupport::RecordingPrompter prompter_;
  QString rulesPath_;
  QString previousFolder_;
};

// The Delete key clears the field even when `text` is empty, a case in which keyClicks types
// nothing.
void typeInto(QLineEdit* field, const QString& text) {
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, text);
}

}  // namespace

TEST(SendDialogLayout, shouldShowItsFieldsAsTheFormSays) {
  testsupport::TempDir dir;
  testsupport::RecordingPrompter prompter;
  SendDialog dialog(dir.writeFile(QStringLiteral("r.json"), "{}"), dir.path(), prompter);
  EXPECT_EQ(dialog.objectName(), QStringLiteral("SendRules"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Send rules"));
  EXPECT_EQ(dialog.size(), QSize(400, 172));
  EXPECT_EQ(dialog.username->text(), QStringLiteral("User"));
  EXPECT_TRUE(dialog.username->placeholderText().isEmpty());
  EXPECT_TRUE(dialog.token->text().isEmpty());
  EXPECT_EQ(dialog.token->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(dialog.sendAnonBox->isChecked());
  EXPECT_EQ(dialog.userLbl->text(), QStringLiteral("Username:"));
  EXPECT_EQ(dialog.tokenLbl->text(), QStringLiteral("Token:"));
  EXPECT_EQ(dialog.gitLbl->text(), QStringLiteral("Enter your Github account token:"));
  EXPECT_EQ(dialog.sendAnonBox->text(),
            QStringLiteral("Send rules anonymously (no username or token required)"));
  EXPECT_EQ(dialog.label->text(),
            QStringLiteral("<html><head/><body><p align=\"center\">or</p></body></html>"));
  EXPECT_EQ(dialog.buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(dialog.frame->parentWidget(), &dialog);
  EXPECT_EQ(dialog.token->parentWidget(), dialog.frame);
  int row = 0, column = 0, rows = 0, columns = 0;
  dialog.gridLayout_2->getItemPosition(dialog.gridLayout_2->indexOf(dialog.sendAnonBox), &row,
                                       &column, &rows, &columns);
  // Row 5, column 0, one row high and two columns wide.
  EXPECT_EQ(std::make_tuple(row, column, rows, columns), std::make_tuple(5, 0, 1, 2));
  dialog.gridLayout->getItemPosition(dialog.gridLayout->indexOf(dialog.buttonBox), &row, &column,
                                     &rows, &columns);
  EXPECT_EQ(std::make_tuple(row, column, rows, columns), std::make_tuple(10, 2, 1, 1));
  EXPECT_FALSE(dialog.windowIcon().isNull());

  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.focusWidget(), dialog.token);
  // No tab order of its own: the order of creation, the check box before the token.
  std::vector<QWidget*> tabOrder;
  for (QWidget* widget = dialog.username->nextInFocusChain(); widget != dialog.username;
       widget = widget->nextInFocusChain())
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible()) tabOrder.push_back(widget);
  // Stops the test here if the chain is too short, because the next lines index the first three
  // entries.
  ASSERT_GE(tabOrder.size(), 3u);
  EXPECT_EQ(tabOrder[0], dialog.sendAnonBox);
  EXPECT_EQ(tabOrder[1], dialog.token);
  // Compares the parent and not the button, so the order of Ok and Cancel inside the box doesn't
  // matter.
  EXPECT_EQ(tabOrder[2]->parentWidget(), dialog.buttonBox);

  QTest::mouseClick(dialog.sendAnonBox, Qt::LeftButton);
  EXPECT_TRUE(dialog.sendAnonBox->isChecked());
  // Ticking the anonymous box leaves both fields open for typing.
  EXPECT_TRUE(dialog.username->isEnabled() && dialog.token->isEnabled());
  typeInto(dialog.username, QStringLiteral("Someone"));
  // The form carries "User" as a translatable text, so translating again overwrites whatever was
  // typed.
  dialog.retranslateUi(&dialog);
  EXPECT_EQ(dialog.username->text(), QStringLiteral("User"));
}

TEST_F(SendDialogTest, shouldTakeTitleAndTokenFromTheFieldsAsTyped) {
  // One row per way of filling in the dialog. The rows show that an emptied name becomes
  // "anonymous", that blanks around a name survive, and that on an anonymous send a token file
  // wins over both the typed token and the built-in one, even when the file is empty.
  struct Case {
    const char* name;
    std::optional<QString> user;  // absent: left at "User"
    QString typedToken;
    bool anonymous;
    std::optional<QByteArray> tokenFile;
    QString title;
    QByteArray authorization;  // as the server records it (trailing blanks trimmed)
  } cases[] = {
      {"defaults, anonymous, no file",
       std::nullopt,
       {},
       true,
       std::nullopt,
       QStringLiteral("Rules from User"),
       ("token " + deployment::builtInRulesToken().toUtf8()).trimmed()},
      {"name emptied, own token", QString(), QStringLiteral("abc123"), false, std::nullopt,
       QStringLiteral("Rules from anonymous"), "token abc123"},
      {"blanks kept", QStringLiteral("  Bob  "), QStringLiteral("t0k"), false, std::nullopt,
       QStringLiteral("Rules from   Bob  "), "token t0k"},
      {"file token", QStringLiteral("Ann"), QStringLiteral("ignored"), true, QByteArray("fromfile"),
       QStringLiteral("Rules from Ann"), "token fromfile"},
      {"empty file", std::nullopt, QStringLiteral("ignored"), true, QByteArray(),
       QStringLiteral("Rules from User"), "token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one program folder, so a file left by an earlier row would otherwise decide
    // the token of a later one.
    QFile::remove(programFolder_.filePath(QStringLiteral("github_token.txt")));
    if (c.tokenFile) writeTokenFile(*c.tokenFile);
    const size_t before = issueRequests().size();
    const auto sent = runDialog([&](SendDialog& dialog) {
      if (c.user) typeInto(dialog.username, *c.user);
      QTest::keyClicks(dialog.token, c.typedToken);
      if (c.anonymous) QTest::mouseClick(dialog.sendAnonBox, Qt::LeftButton);
    });
    EXPECT_EQ(sent, 29000000);
    const auto requests = issueRequests();
    // Exactly one new issue per run. It has to be an ASSERT, since back() on an empty vector is
    // undefined.
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().header("Authorization"), c.authorization);
    const auto sentRecord = record(requests.back());
    EXPECT_EQ(QString::fromStdString(sentRecord["title"]), c.title);
    // The rules travel inside a Markdown code fence, with each CRLF of the file turned into LF.
    EXPECT_EQ(sentRecord["body"], "```\n{\n\t\"a.mod\": {}\n}\n```");
    EXPECT_EQ(sentRecord["labels"], nlohmann::json::array({"enhancement"}));
    ASSERT_FALSE(prompter_.messages.empty());
    EXPECT_EQ(prompter_.messages.back().text, QStringLiteral("Request added. Rules were sent."));
    EXPECT_EQ(prompter_.messages.back().icon, QStringLiteral("information"));
    EXPECT_EQ(prompter_.messages.back().title, QStringLiteral("Results"));
  }
}

TEST_F(SendDialogTest, aRefusedSendShouldShowTheAnswerBodyAndGiveNoTime) {
  // The two escaped bytes are one accented letter in UTF-8, so the later text comparison fails if
  // the answer is decoded as Latin-1.
  const QByteArray refusal = "{\"message\": \"Bad credentials \xC3\xA9\"}";
  server_.route(issuesPath(), HttpReply::json(refusal, 401));
  writeTokenFile("");
  const auto sent =
      runDialog([](SendDialog& dialog) { QTest::mouseClick(dialog.sendAnonBox, Qt::LeftButton); });
  EXPECT_EQ(sent, std::nullopt);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  const auto& message = prompter_.messages[0];
  EXPECT_EQ(message.icon, QStringLiteral("information"));
  EXPECT_EQ(message.title, QStringLiteral("Results"));
  EXPECT_EQ(message.text, kFailure + QString::fromUtf8(refusal));
  EXPECT_FALSE(message.richText);
  // The time is asked for only after an accepted send.
  EXPECT_EQ(server_.requestCount(kTimePath), 0);
}

TEST_F(SendDialogTest, aSuccessWhileTheTimeServiceIsDownShouldGiveNoTime) {
  server_.route(kTimePath, HttpReply::html("down", 503));
  const auto sent = runDialog([](SendDialog& dialog) { QTest::keyClicks(dialog.token, "t"); });
  EXPECT_EQ(sent, std::nullopt);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, QStringLiteral("Request added. Rules were sent."));
  // One send leads to ten time requests: the lookup is repeated after each 503 and then given up.
  // The user still reads that the rules were sent, and only the returned time is missing.
  EXPECT_EQ(server_.requestCount(kTimePath), 10);
}

TEST_F(SendDialogTest, cancelShouldSendNothing) {
  const auto sent = runDialog([](SendDialog& dialog) { QTest::keyClicks(dialog.token, "t"); },
                              QDialogButtonBox::Cancel);
  EXPECT_EQ(sent, std::nullopt);
  // Looks at all requests, so a stray call to the time service would show up as well.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(prompter_.messages.empty());
}

TEST_F(SendDialogTest, aSendThatCantBeMadeShouldShowTheFailureWithoutTheToken) {
  const QString secret = QStringLiteral("f00dfeedcafe");
  testsupport::LogCapture log;
  // A token file ending in a line break: no header can carry it, nothing goes out.
  writeTokenFile(secret.toUtf8() + "\n");
  EXPECT_EQ(
      runDialog([](SendDialog& dialog) { QTest::mouseClick(dialog.sendAnonBox, Qt::LeftButton); }),
      std::nullopt);
  EXPECT_TRUE(server_.requests().empty());
  // A dead server.
  {
    // Takes over from the fixture's redirect until the end of this block.
    testsupport::ScopedWebRedirect dead(testsupport::noNetworkBaseUrl());
    EXPECT_EQ(runDialog([&](SendDialog& dialog) { QTest::keyClicks(dialog.token, secret); }),
              std::nullopt);
  }
  ASSERT_EQ(prompter_.messages.size(), 2u);
  for (const auto& message : prompter_.messages) {
    EXPECT_TRUE(message.text.startsWith(kFailure)) << message.text.toStdString();
    // The text must be longer than the fixed opening, so some reason follows it.
    EXPECT_GT(message.text.size(), kFailure.size());
    // The file and the field hold the same secret, so one search covers either source.
    EXPECT_EQ(message.text.indexOf(secret), -1);
  }
  // Makes sure something was logged, as the loop below would pass on an empty log.
  EXPECT_FALSE(log.messages().isEmpty());
  for (const auto& line : log.records()) {
    EXPECT_EQ(line.message.indexOf(secret), -1);
    EXPECT_EQ(line.details.indexOf(secret), -1);
  }
}
