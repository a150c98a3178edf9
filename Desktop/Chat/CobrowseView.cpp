#include "Desktop/Chat/CobrowseView.h"

#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Desktop/Chat/CobrowseObject.h"
#include "Desktop/Chat/WebPage.h"
#include "Network/Endpoints.h"
#include "Network/Network.h"
#include "Network/Notifications/CobrowseNotification.h"
#include "Network/Notifications/MouseNotification.h"
#include "Network/Visitor.h"
#include "ui_CobrowseView.h"

#include <QDebug>
#include <QDesktopServices>
#include <QIcon>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QWebFrame>
#include <QWebSettings>

namespace {

const QString pagePath = QStringLiteral("/desktop3/index.html");

QUrl pageUrl(const QString& scheme)
{
    QUrl url(Endpoints::webFrontEnd());
    url.setScheme(scheme);
    url.setPath(pagePath);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace

CobrowseView::CobrowseView(QWidget* parent) : QWidget(parent), ui(new Ui_CobrowseView)
{
    ui->setupUi(this);
    // The web page comes with the first visitor: most chat tabs never co-browse, and a page
    // costs as much as the transcript's.
    connect(ui->web, &QWebView::loadFinished, this, &CobrowseView::loadFinished);
    Network* network = Core::network();
    connect(network, &Network::mouseReceived, this, &CobrowseView::mouseReceived);
    connect(network, &Network::cobrowseReceived, this, &CobrowseView::cobrowseReceived);
}

CobrowseView::~CobrowseView()
{
    // The view stops loading as it goes: no slot of a view half destroyed may hear of it.
    const QList<QObject*> parts = findChildren<QObject*>();
    for (QObject* part : parts)
        disconnect(part, nullptr, this, nullptr);
    if (cobrowseObject)
        disconnect(cobrowseObject, nullptr, this, nullptr);
    delete ui->web;
    delete ui;
    delete cobrowseObject;
}

QWebView* CobrowseView::webView() const
{
    return ui->web;
}

QUrl CobrowseView::safeUrl()
{
    return pageUrl(QStringLiteral("https"));
}

QUrl CobrowseView::normalUrl()
{
    return pageUrl(QStringLiteral("http"));
}

QString CobrowseView::scriptString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            // Other control characters, the two line terminators of the script language, and
            // the markup brackets (harmless here, but the statement lands in the debug log).
            if (u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029 || u == '<' || u == '>')
                out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

bool CobrowseView::isMouseBody(const QString& body)
{
    static const QRegularExpression numbers(
        QStringLiteral("^\\s*-?\\d+(\\.\\d+)?(\\s*,\\s*-?\\d+(\\.\\d+)?)*\\s*$"));
    return numbers.match(body).hasMatch();
}

QVariant CobrowseView::execute(QString statement)
{
    qDebug() << "SCRIPT: " << statement;
    // The statements carry the visitor's data: only for the service's own page.
    if (!webPage || !webPage->mainFrame() || !webPage->showsHome())
        return QString();
    return webPage->mainFrame()->evaluateJavaScript(statement);
}

void CobrowseView::makePage()
{
    webPage = new WebPage(ui->web);
    ui->web->setPage(webPage);
    connect(webPage, &WebPage::linkOutside, this, &CobrowseView::openOutside);
    // Certificate errors are only noted: the request fails, the page is not shown.
    connect(webPage->networkAccessManager(), &QNetworkAccessManager::sslErrors, this, &CobrowseView::sslErrors);
    QWebSettings* s = webPage->settings();
    s->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);
    s->setAttribute(QWebSettings::LocalStorageEnabled, true);
    connect(webPage->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
            &CobrowseView::javaScriptWindowObjectCleared);
}

void CobrowseView::setVisitor(Visitor* inVisitor)
{
    if (!inVisitor || inVisitor == visitor)
        return;
    if (!webPage)
        makePage();
    if (visitor)
        disconnect(visitor, nullptr, this, nullptr);
    visitor = inVisitor;
    delete cobrowseObject;
    cobrowseObject = new CobrowseObject(visitor);
    // The service's page is the one loaded now, wherever the web front end points later.
    webPage->setHome({safeUrl(), normalUrl()});
    offerBridge();

    connect(cobrowseObject, &CobrowseObject::onInformation, this, &CobrowseView::onInformation);
    connect(cobrowseObject, &CobrowseObject::onConfirmRedirect, this, &CobrowseView::onConfirmRedirect,
            Qt::QueuedConnection); // the question box must not run inside the page's script call
    connect(cobrowseObject, &CobrowseObject::onStateChanged, this, &CobrowseView::onStateChanged);
    connect(cobrowseObject, &CobrowseObject::onLoadStyleSheet, this, &CobrowseView::onLoadStyleSheet);
    connect(ui->cmdFollow, &QPushButton::clicked, this, &CobrowseView::clickFollow, Qt::UniqueConnection);
    connect(ui->cmdHighlight, &QPushButton::clicked, this, &CobrowseView::clickHighlight,
            Qt::UniqueConnection);
    connect(ui->cmdRedirect, &QPushButton::clicked, this, &CobrowseView::clickRedirect, Qt::UniqueConnection);
    connect(visitor, &Visitor::modified, this, &CobrowseView::visitorModified);

    ui->web->load(visitor->currentUrl.startsWith(QLatin1String("https")) ? safeUrl() : normalUrl());
}

void CobrowseView::stop()
{
    if (!visitor)
        return;
    execute(QStringLiteral("qvDesktop.stop();"));
    disconnect(visitor, nullptr, this, nullptr);
    visitor = nullptr;
}

void CobrowseView::loadFinished(bool ok)
{
    if (!ok || !visitor || !cobrowseObject)
        return;
    execute(QStringLiteral("qvDesktop.WTF = 'Qt';"));
    execute(QStringLiteral("qvDesktop.vid = '") + scriptString(visitor->vid()) + QStringLiteral("';"));
    execute(QStringLiteral("qvDesktop.language = '") + scriptString(Core::ui()->language()) +
            QStringLiteral("';"));
    execute(QStringLiteral("qvDesktop.currentUrl = '") + scriptString(visitor->currentUrl) +
            QStringLiteral("';"));
}

void CobrowseView::javaScriptWindowObjectCleared()
{
    offerBridge();
}

void CobrowseView::offerBridge()
{
    // Any document may come into the view (a redirect, the page's own script): only the
    // service's own may send messages as the operator and write into the transcript.
    if (cobrowseObject && webPage->showsHome())
        webPage->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("qvDesktop"), cobrowseObject);
}

void CobrowseView::openOutside(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        QDesktopServices::openUrl(url);
    else
        qWarning() << "co-browsing page: link not opened" << url.toString();
}

void CobrowseView::cobrowseReceived(CobrowseNotification* message)
{
    if (!visitor || !message || message->vid != visitor->id)
        return;
    execute(QStringLiteral("qvDesktop.messageReceived('") +
            QString::fromLatin1(message->data.toUtf8().toBase64()) + QStringLiteral("')"));
}

void CobrowseView::mouseReceived(MouseNotification* message)
{
    if (!visitor || !message || message->vid != visitor->id)
        return;
    if (!isMouseBody(message->data)) {
        qDebug() << "mouse data dropped" << message->data;
        return;
    }
    execute(QStringLiteral("qvDesktop.moveMouse(") + message->data + QStringLiteral(")"));
}

void CobrowseView::onStateChanged(bool following, bool highlighting, bool canRedirect)
{
    ui->cmdFollow->setIcon(QIcon(following ? QStringLiteral(":/Images/Cobrowse/arrow_checked.png")
                                           : QStringLiteral(":/Images/Cobrowse/arrow_default.png")));
    ui->cmdHighlight->setIcon(QIcon(highlighting
                                        ? QStringLiteral(":/Images/Cobrowse/highlight_checked.png")
                                        : QStringLiteral(":/Images/Cobrowse/highlight_default.png")));
    ui->cmdRedirect->setEnabled(canRedirect);
}

void CobrowseView::onInformation(QString message)
{
    qDebug() << "pushInformation " << message;
    emit pushInformation(message);
}

void CobrowseView::onConfirmRedirect()
{
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, tr("Redirect"), tr("Do you want to redirect visitor?"), QMessageBox::Yes | QMessageBox::No);
    execute(QStringLiteral("qvDesktop.redirectResult(") +
            (answer == QMessageBox::Yes ? QStringLiteral("true") : QStringLiteral("false")) +
            QStringLiteral(")"));
}

void CobrowseView::onLoadStyleSheet(QString url)
{
    qDebug() << "load stylesheet" << url;
}

void CobrowseView::clickFollow()
{
    execute(QStringLiteral("qvDesktop.follow()"));
}

void CobrowseView::clickHighlight()
{
    execute(QStringLiteral("qvDesktop.highlight()"));
}

void CobrowseView::clickRedirect()
{
    execute(QStringLiteral("qvDesktop.redirect()"));
}

void CobrowseView::visitorModified()
{
    if (!visitor || visitor->currentUrl == lastUrl)
        return;
    lastUrl = visitor->currentUrl;
    execute(QStringLiteral("qvDesktop.currentUrl='") + scriptString(lastUrl) + QStringLiteral("'"));
}

void CobrowseView::sslErrors(QNetworkReply* reply, QList<QSslError> errors)
{
    for (const QSslError& error : errors)
        qWarning() << "co-browsing page: certificate error" << (reply ? reply->url().toString() : QString())
                   << error.errorString();
}
