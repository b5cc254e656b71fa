#include "support/failure_of.h"
#include "transport/transfer.h"
#include "transport/url_policy.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace vok;
using namespace vok::test_support;

class TestUrlPolicy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void acceptsHttpsUrls_data();
    void acceptsHttpsUrls();
    void refusesEverythingElse_data();
    void refusesEverythingElse();
    void acceptsOriginsAsAuthEndpoint_data();
    void acceptsOriginsAsAuthEndpoint();
    void refusesMoreThanAnOriginAsAuthEndpoint_data();
    void refusesMoreThanAnOriginAsAuthEndpoint();
    void allowsOnlyTheOriginOfTheFirstRequest_data();
    void allowsOnlyTheOriginOfTheFirstRequest();
    void allowsOnlyReleaseHostsWhereTheBudgetSaysSo_data();
    void allowsOnlyReleaseHostsWhereTheBudgetSaysSo();
    void measuresByTheOriginUnlessToldOtherwise();
};

namespace
{

const QString kMalformed = u"HTTPS URL with host and no credentials/fragment required"_s;
const QString kNoOrigin = u"Auth endpoint must be an HTTPS origin (no path/query)"_s;

void addMalformedUrls()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    const auto row = [](const char* name, const QString& text) { QTest::newRow(name) << text << kMalformed; };
    row("nothing", QString());
    row("no scheme", u"server.example"_s);
    row("no scheme, with a port", u"server.example:7443"_s);
    row("relative to a scheme", u"//server.example/"_s);
    row("http", u"http://server.example/"_s);
    row("HTTP in capitals", u"HTTP://server.example/"_s);
    row("scheme that begins with https", u"httpss://server.example/"_s);
    row("file", u"file:///etc/passwd"_s);
    row("no host", u"https:"_s);
    row("empty host", u"https:///path"_s);
    row("only a port", u"https://:7443/"_s);
    row("user", u"https://user@server.example/"_s);
    row("user and password", u"https://user:secret@server.example/"_s);
    row("password alone", u"https://:secret@server.example/"_s);
    row("host in front of the real one", u"https://server.example:7443@elsewhere.example/"_s);
    row("fragment", u"https://server.example/#top"_s);
    row("bare #", u"https://server.example/#"_s);
    row("bare # after a query", u"https://server.example/?a=b#"_s);
    row("blank in the host", u"https://ser ver.example/"_s);
    row("line end in the host", u"https://server.example\r\nX: y/"_s);
    row("slash in the host, encoded", u"https://server.example%2felsewhere/"_s);
    row("port 65536", u"https://server.example:65536/"_s);
    row("port that is no number", u"https://server.example:https/"_s);
    row("negative port", u"https://server.example:-1/"_s);
    row("address without its end", u"https://[::1/"_s);
}

} // namespace

void TestUrlPolicy::acceptsHttpsUrls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("host alone") << u"https://server.example"_s << u"server.example"_s << -1;
    QTest::newRow("port") << u"https://server.example:7443"_s << u"server.example"_s << 7443;
    QTest::newRow("port 65535") << u"https://server.example:65535/"_s << u"server.example"_s << 65535;
    QTest::newRow("path and query") << u"https://server.example/a/b?c=d"_s << u"server.example"_s << -1;
    QTest::newRow("scheme and host in capitals") << u"HTTPS://Server.EXAMPLE/A"_s << u"server.example"_s << -1;
    QTest::newRow("blank in the path") << u"https://server.example/a b"_s << u"server.example"_s << -1;
    QTest::newRow("# in the path, encoded") << u"https://server.example/%23"_s << u"server.example"_s << -1;
    QTest::newRow("@ in the path") << u"https://server.example/user@elsewhere"_s << u"server.example"_s << -1;
    QTest::newRow("IPv4 address") << u"https://127.0.0.1:7443/"_s << u"127.0.0.1"_s << 7443;
    QTest::newRow("IPv6 address") << u"https://[::1]:7443/"_s << u"::1"_s << 7443;
    QTest::newRow("host encoded letter by letter") << u"https://s%65rver.example/"_s << u"server.example"_s << -1;
    QTest::newRow("Turkish host") << u"https://dünya.example/"_s << u"xn--dnya-0ra.example"_s << -1;
    QTest::newRow("nobody in front of the host") << u"https://@server.example/"_s << u"server.example"_s << -1;
}

void TestUrlPolicy::acceptsHttpsUrls()
{
    QFETCH(QString, text);
    const QUrl url = parseHttpsUrl(text);
    QCOMPARE(url, QUrl(text, QUrl::TolerantMode));
    QCOMPARE(url.scheme(), u"https"_s);
    QTEST(url.host(QUrl::FullyDecoded), "host");
    QTEST(url.port(), "port");
}

void TestUrlPolicy::refusesEverythingElse_data()
{
    addMalformedUrls();
}

void TestUrlPolicy::refusesEverythingElse()
{
    QFETCH(QString, text);
    QTEST(failureOf<std::runtime_error>([&] { parseHttpsUrl(text); }), "refusal");
}

void TestUrlPolicy::acceptsOriginsAsAuthEndpoint_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no path") << u"https://server.example:7443"_s;
    QTest::newRow("root path") << u"https://server.example:7443/"_s;
    QTest::newRow("no port") << u"https://server.example"_s;
    QTest::newRow("address") << u"https://[::1]:7443"_s;
}

void TestUrlPolicy::acceptsOriginsAsAuthEndpoint()
{
    QFETCH(QString, text);
    QCOMPARE(parseAuthOrigin(text), QUrl(text));
}

void TestUrlPolicy::refusesMoreThanAnOriginAsAuthEndpoint_data()
{
    addMalformedUrls();
    const auto row = [](const char* name, const QString& text) { QTest::newRow(name) << text << kNoOrigin; };
    row("path", u"https://server.example/v1"_s);
    row("two slashes", u"https://server.example//"_s);
    row("encoded slash", u"https://server.example/%2f"_s);
    row("dot", u"https://server.example/."_s);
    row("blank", u"https://server.example/ "_s);
    row("query", u"https://server.example/?a=b"_s);
    row("empty query", u"https://server.example?"_s);
    row("path and query", u"https://server.example/v1?a"_s);
}

void TestUrlPolicy::refusesMoreThanAnOriginAsAuthEndpoint()
{
    QFETCH(QString, text);
    QTEST(failureOf<std::runtime_error>([&] { parseAuthOrigin(text); }), "refusal");
}

void TestUrlPolicy::allowsOnlyTheOriginOfTheFirstRequest_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("isAllowed");
    const QString origin = u"https://server.example:7443/v1/status"_s;
    QTest::newRow("same URL") << origin << origin << true;
    QTest::newRow("other path") << origin << u"https://server.example:7443/else?a"_s << true;
    QTest::newRow("host in capitals") << origin << u"https://SERVER.example:7443/"_s << true;
    QTest::newRow("no port") << origin << u"https://server.example/"_s << false;
    QTest::newRow("other port") << origin << u"https://server.example:7444/"_s << false;
    QTest::newRow("http") << origin << u"http://server.example:7443/"_s << false;
    QTest::newRow("other host") << origin << u"https://elsewhere.example:7443/"_s << false;
    QTest::newRow("host below") << origin << u"https://a.server.example:7443/"_s << false;
    QTest::newRow("host with a final dot") << origin << u"https://server.example.:7443/"_s << false;
    QTest::newRow("name for the address") << u"https://127.0.0.1/"_s << u"https://localhost/"_s << false;
    QTest::newRow("none and 443") << u"https://server.example/"_s << u"https://server.example:443/"_s << true;
    QTest::newRow("443 and none") << u"https://server.example:443/"_s << u"https://server.example/"_s << true;
    QTest::newRow("none and 7443") << u"https://server.example/"_s << u"https://server.example:7443/"_s << false;
    QTest::newRow("release host") << origin << u"https://api.github.com/"_s << false;
}

void TestUrlPolicy::allowsOnlyTheOriginOfTheFirstRequest()
{
    QFETCH(QString, origin);
    QFETCH(QString, url);
    TransferBudget budget;
    budget.origin = QUrl(origin);
    QTEST(originAllowed(budget, QUrl(url)), "isAllowed");
}

void TestUrlPolicy::allowsOnlyReleaseHostsWhereTheBudgetSaysSo_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("isAllowed");
    const auto row = [](const char* url, bool isAllowed) {
        QTest::newRow(url) << QString::fromLatin1(url) << isAllowed;
    };
    row("https://api.github.com/repos", true);
    row("https://api.github.com:443/", true);
    row("https://API.GITHUB.COM/", true);
    row("https://api.github.com:8443/", false);
    row("https://a.api.github.com/", false);
    row("https://github.com/", true);
    row("https://github.com:8443/", false);
    row("https://www.github.com/", false);
    row("https://notgithub.com/", false);
    row("https://github.com.elsewhere.example/", false);
    row("https://objects.githubusercontent.com/a?b", true);
    row("https://a.b.githubusercontent.com:443/", true);
    row("https://objects.githubusercontent.com:8443/", false);
    row("https://githubusercontent.com/", false);
    row("https://notgithubusercontent.com/", false);
    row("https://objects.githubusercontent.com.elsewhere.example/", false);
    row("https://objects.githubusercontent.com./", false);
    row("https://server.example:7443/v1/status", false);
}

void TestUrlPolicy::allowsOnlyReleaseHostsWhereTheBudgetSaysSo()
{
    QFETCH(QString, url);
    TransferBudget budget;
    budget.allowReleaseHosts = true;
    budget.origin = QUrl(u"https://server.example:7443/v1/status"_s);
    QTEST(originAllowed(budget, QUrl(url)), "isAllowed");
}

void TestUrlPolicy::measuresByTheOriginUnlessToldOtherwise()
{
    QVERIFY(!TransferBudget().allowReleaseHosts);
}

QTEST_GUILESS_MAIN(TestUrlPolicy)
#include "test_url_policy.moc"
