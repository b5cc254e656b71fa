#include "support/exchange.h"
#include "support/hostile_server.h"
#include "support/temp_tree.h"

#include <QElapsedTimer>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using namespace vok;
using namespace vok::test_support;

class TestFetchRedirects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { clearSettings(); }
    void followsARedirectWithinItsOrigin_data();
    void followsARedirectWithinItsOrigin();
    void followsFiveRedirectsAndRefusesTheSixth_data();
    void followsFiveRedirectsAndRefusesTheSixth();
    void refusesCircles();
    void refusesOtherPlaces_data();
    void refusesOtherPlaces();
    void refusesAnswersThatLeadNowhere_data();
    void refusesAnswersThatLeadNowhere();
    void redirectsNothingButAPlainGet_data();
    void redirectsNothingButAPlainGet();
    void startsTheFileAnewAfterARedirect();
    void measuresAllHopsByOneDeadline();
    void countsAllHopsInOneBudget();
    void boundsTheBodyThatARedirectAnnounces();
    void endsARedirectWhoseBodyNeverEnds();
    void refusesARedirectWhoseTrustIsGone();
};

namespace
{

const QString kRedirectRefused = u"HTTPS redirect refused"_s;
const QString kOriginRefused = u"HTTPS origin refused"_s;
const QString kMalformed = u"HTTPS URL with host and no credentials/fragment required"_s;

TestAuthority authority()
{
    return TestAuthority(u"Test CA"_s);
}

/// Leads from "/1" over "/2" and so on to "/<last>".
HttpsServer::Handler chainTo(int last, int status = 302)
{
    return [last, status](const HttpRequest& request) -> HttpAnswer {
        const int number = request.target.sliced(1).toInt();
        if (number == last)
            return {200, "arrived"};
        return {status, "moved", {{"Location", '/' + QByteArray::number(number + 1)}}};
    };
}

} // namespace

void TestFetchRedirects::followsARedirectWithinItsOrigin_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("absolute path") << 302 << QByteArray("/else?a=b") << QByteArray("/else?a=b");
    QTest::newRow("relative path") << 302 << QByteArray("else") << QByteArray("/v1/else");
    QTest::newRow("whole URL") << 302 << QByteArray("https://127.0.0.1:%1/else") << QByteArray("/else");
    QTest::newRow("without scheme") << 302 << QByteArray("//127.0.0.1:%1/else") << QByteArray("/else");
    for (const int status : {301, 303, 307, 308})
        QTest::addRow("%d", status) << status << QByteArray("/else") << QByteArray("/else");
}

void TestFetchRedirects::followsARedirectWithinItsOrigin()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    HttpsServer server(authority().issue());
    location.replace("%1", QByteArray::number(server.port()));
    server.setHandler([&](const HttpRequest& request) -> HttpAnswer {
        if (request.target == "/v1/status")
            return {status, "moved", {{"Location", location}}};
        return {200, "arrived"};
    });
    const LauncherWindow window;
    const auto outcome = startFetch(window, {.url = server.url(u"/v1/status"_s), .caFile = authority().pemPath()});
    QTRY_COMPARE(outcome->ends(), 1);
    QCOMPARE(outcome->failures, QStringList());
    QCOMPARE(outcome->body, QByteArray("arrived"));
    QTEST(server.lastRequest().target, "target");
    QCOMPARE(server.lastRequest().method, QByteArray("GET"));
    QCOMPARE(server.lastRequest().headerNames(), server.requests().constFirst().headerNames());
    QVERIFY(window.access.activeReplies().isEmpty());
}

void TestFetchRedirects::followsFiveRedirectsAndRefusesTheSixth_data()
{
    QTest::addColumn<int>("made");
    QTest::addColumn<int>("redirects");
    QTest::addColumn<QStringList>("failures");
    QTest::newRow("five") << 0 << 5 << QStringList();
    QTest::newRow("six") << 0 << 6 << QStringList(kRedirectRefused);
    QTest::newRow("one after four") << 4 << 1 << QStringList();
    QTest::newRow("one after five") << 5 << 1 << QStringList(kRedirectRefused);
}

void TestFetchRedirects::followsFiveRedirectsAndRefusesTheSixth()
{
    QFETCH(int, made);
    QFETCH(int, redirects);
    QFETCH(QStringList, failures);
    const HttpsServer server(authority().issue(), chainTo(1 + redirects));
    const LauncherWindow window;
    const auto outcome =
        startFetch(window, {.url = server.url(u"/1"_s), .caFile = authority().pemPath(), .redirects = made});
    QTRY_COMPARE(outcome->ends(), 1);
    QCOMPARE(outcome->failures, failures);
    QCOMPARE(server.requests().size(), redirects + (failures.isEmpty() ? 1 : 0));
}

void TestFetchRedirects::refusesCircles()
{
    HttpsServer server(authority().issue());
    server.setHandler([](const HttpRequest& request) -> HttpAnswer {
        return {302, {}, {{"Location", request.target == "/a" ? "/b" : "/a"}}};
    });
    const LauncherWindow window;
    const auto outcome = startFetch(window, {.url = server.url(u"/a"_s), .caFile = authority().pemPath()});
    QTRY_COMPARE(outcome->ends(), 1);
    QCOMPARE(outcome->failures, QStringList(kRedirectRefused));
    QCOMPARE(server.requests().size(), 6);
}

void TestFetchRedirects::refusesOtherPlaces_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("failure");
    const auto row = [](const QByteArray& location, const QString& failure) {
        QTest::newRow(location) << location << failure;
    };
    row("https://127.0.0.1:%other/", kOriginRefused);
    row("https://127.0.0.1/", kOriginRefused);
    row("https://localhost:%own/", kOriginRefused);
    row("https://127.0.0.1.:%own/", kOriginRefused);
    row("//localhost:%own/", kOriginRefused);
    row("https://api.github.com/", kOriginRefused);
    row("http://127.0.0.1:%own/", kMalformed);
    row("http://127.0.0.1:%other/", kMalformed);
    row("https://user@127.0.0.1:%own/", kMalformed);
    row("https://user:secret@127.0.0.1:%own/", kMalformed);
    row("https://127.0.0.1:%own@localhost:%other/", kMalformed);
    row("/else#top", kMalformed);
    row("/else#", kMalformed);
    row("file:///etc/passwd", kMalformed);
    row("data:text/plain,a", kMalformed);
    row("https:///else", kMalformed);
    row("https://127.0.0.1:99999/", kMalformed);
}

void TestFetchRedirects::refusesOtherPlaces()
{
    QFETCH(QByteArray, location);
    const HttpsServer other(authority().issue());
    HttpsServer server(authority().issue());
    location.replace("%own", QByteArray::number(server.port())).replace("%other", QByteArray::number(other.port()));
    server.setHandler([&](const HttpRequest&) -> HttpAnswer { return {302, "moved", {{"Location", location}}}; });
    const LauncherWindow window;
    const auto outcome = startFetch(window, {.url = server.url(u"/v1/status"_s), .caFile = authority().pemPath()});
    QTRY_COMPARE(outcome->ends(), 1);
    QTEST(outcome->failures.value(0), "failure");
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(other.connections(), 0);
}

void TestFetchRedirects::refusesAnswersThatLeadNowhere_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<QByteArray>>("headerLines");
    for (const int status : {300, 301, 302, 303, 304, 307, 308, 399})
        QTest::addRow("%d without Location", status) << status << QList<QByteArray>();
    QTest::newRow("empty Location") << 302 << QList<QByteArray>{"Location:"};
    QTest::newRow("304 with Location") << 304 << QList<QByteArray>{"Location: /else"};
    QTest::newRow("305, to a proxy") << 305 << QList<QByteArray>{"Location: /else"};
    QTest::newRow("399 with Location") << 399 << QList<QByteArray>{"Location: /else"};
}

void TestFetchRedirects::refusesAnswersThatLeadNowhere()
{
    QFETCH(int, status);
    QFETCH(QList<QByteArray>, headerLines);
    headerLines.append("Content-Length: 0");
    const HostileServer server(authority().issue(), {hostile::sent(hostile::head(status, headerLines))});
    const LauncherWindow window;
    const auto outcome = startFetch(window, {.url = server.url(), .caFile = authority().pemPath()});
    QTRY_COMPARE(outcome->ends(), 1);
    QCOMPARE(outcome->failures, QStringList(kRedirectRefused));
    QCOMPARE(server.requests().size(), 1);
}

void TestFetchRedirects::redirectsNothingButAPlainGet_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("auth");
    QTest::newRow("POST") << QByteArray("POST") << QByteArray("{}") << false;
    QTest::newRow("POST without a body") << QByteArray("POST") << QByteArray() << false;
    QTest::newRow("GET with the session") << QByteArray("GET") << QByteArray() << true;
    QTest::newRow("POST with the session") << QByteArray("POST") << QByteArray("{}") << true;
    QTest::newRow("HEAD") << QByteArray("HEAD") << QByteArray() << false;
    QTest::newRow("get in small letters") << QByteArray("get") << QByteArray() << false;
}

void TestFetchRedirects::redirectsNothingButAPlainGet()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(bool, auth);
    HttpsServer server(authority().issue());
    server.setHandler([](const HttpRequest&) -> HttpAnswer { return {302, {}, {{"Location", "/else"}}}; });
    selectProfile(server.origin(), authority().pemPath());
    const LauncherWindow window;
    window.access.logIn(server.origin());
    const auto outcome = startFetch(
        window, {.url = server.url(), .caFile = authority().pemPath(), .method = method, .body = body, .auth = auth});
    QTRY_COMPARE(outcome->ends(), 1);
    QCOMPARE(outcome->failures, QStringList(kRedirectRefused));
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.lastRequest().hasHeader("Authorization"), auth);
}

void TestFetchRedirects::startsTheFileAnewAfterARedirect()
{
    const TempTree tree;
    const HttpsServer server(authority().issue(), chainTo(3));
    const LauncherWindow window;
    const auto outcome = startFetch(
        window, {.url = server.url(u"/1"_s), .caFile = authority().pemPath(), .stagePath = tree.path(u"staged"_s)});
    QTRY_COMPARE(outcome->successes, 1);
    QCOMPARE(tree.read(u"staged"_s), QByteArray("arrived"));
    QCOMPARE(tree.listing(), QStringList(u"staged"_s));
}

void TestFetchRedirects::measuresAllHopsByOneDeadline()
{
    HttpsServer server(authority().issue());
    server.setHandler([](const HttpRequest& request) -> HttpAnswer {
        if (request.target == "/1")
            return held({302, {}, {{"Location", "/2"}}});
        return held({200});
    });
    const LauncherWindow window;
    const auto budget = budgetOf(server.url(), 1000, 2s);
    QElapsedTimer clock;
    clock.start();
    const auto outcome =
        startFetch(window, {.url = server.url(u"/1"_s), .caFile = authority().pemPath(), .budget = budget});
    QTRY_COMPARE(server.heldAnswers(), 1);
    QTest::qWait(300);
    server.release();
    QTRY_COMPARE(server.heldAnswers(), 1);
    QTRY_COMPARE(outcome->ends(), 1);
    QCOMPARE(outcome->failures, QStringList(u"HTTPS operation wall deadline exceeded"_s));
    QVERIFY2(clock.elapsed() >= 1900 && clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
}

// How much of a redirect's body arrives before its hop ends is the network's affair, but what has been read counts.
void TestFetchRedirects::countsAllHopsInOneBudget()
{
    const HttpsServer server(authority().issue(), chainTo(4));
    const LauncherWindow window;
    const auto budget = budgetOf(server.url(), 1000, 1min);
    budget->received = 10;
    const auto outcome =
        startFetch(window, {.url = server.url(u"/1"_s), .caFile = authority().pemPath(), .budget = budget});
    QTRY_COMPARE(outcome->successes, 1);
    QCOMPARE(outcome->body, QByteArray("arrived"));
    QVERIFY(budget->received >= 17);
    QVERIFY(budget->received <= 17 + 3 * 5);
}

void TestFetchRedirects::boundsTheBodyThatARedirectAnnounces()
{
    const auto redirect = [](int bytes) {
        return hostile::sent(
            hostile::head(302, {"Location: /else", "Content-Length: " + QByteArray::number(bytes)})
            + QByteArray(bytes, 'x'));
    };
    const HostileServer within(authority().issue(), {redirect(65536)});
    const HostileServer beyond(authority().issue(), {redirect(65537)});
    const LauncherWindow window;
    const auto followed = startFetch(window, {.url = within.url(), .caFile = authority().pemPath()});
    QTRY_COMPARE(followed->ends(), 1);
    QCOMPARE(followed->failures, QStringList());
    QCOMPARE(followed->body, QByteArray("{}"));
    const auto refused = startFetch(window, {.url = beyond.url(), .caFile = authority().pemPath()});
    QTRY_COMPARE(refused->ends(), 1);
    QCOMPARE(refused->failures, QStringList(u"HTTPS response exceeds configured bound"_s));
    QCOMPARE(beyond.requests().size(), 1);
}

void TestFetchRedirects::endsARedirectWhoseBodyNeverEnds()
{
    const HostileServer server(
        authority().issue(), {hostile::endless(hostile::head(302, {"Location: /else"}), QByteArray(1000, 'x'))});
    const LauncherWindow window;
    const auto outcome = startFetch(window, {.url = server.url(), .caFile = authority().pemPath()});
    QTRY_COMPARE(outcome->ends(), 1);
    QCOMPARE(outcome->failures, QStringList());
    QCOMPARE(outcome->body, QByteArray("{}"));
    QCOMPARE(server.requests().size(), 2);
}

void TestFetchRedirects::refusesARedirectWhoseTrustIsGone()
{
    const TempTree tree;
    HttpsServer server(authority().issue());
    const QString caFile = tree.write(u"ca.pem"_s, authority().certificate().toPem());
    server.setHandler([&](const HttpRequest&) -> HttpAnswer {
        tree.remove(u"ca.pem"_s);
        return {302, {}, {{"Location", "/else"}}};
    });
    const LauncherWindow window;
    const auto outcome = startFetch(window, {.url = server.url(), .caFile = caFile});
    QTRY_COMPARE(outcome->ends(), 1);
    QCOMPARE(outcome->failures, QStringList(u"Cannot read configured CA file"_s));
    QCOMPARE(server.requests().size(), 1);
}

VOK_WINDOW_TEST_MAIN(TestFetchRedirects)
#include "test_fetch_redirects.moc"
