#include "Desktop/Chat/CobrowseView.h"

#include "Base/Endpoints.h"
#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Desktop/Chat/CobrowseObject.h"
#include "Desktop/Chat/LazyForm.h"
#include "Desktop/Chat/WebPage.h"
#include "Desktop/LogCategories.h"
#include "Desktop/Visitors/VisitorRoles.h"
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
#include <QWebSecurityOrigin>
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

CobrowseView::CobrowseView(QWidget* parent) : QWidget(parent)
{
    Network* network = Core::network();
    connect(network, &Network::mouseReceived, this, &CobrowseView::mouseReceived);
    connect(network, &Network::cobrowseReceived, this, &CobrowseView::cobrowseReceived);
}

void CobrowseView::build()
{
    if (ui)
        return;
    ui = new Ui_CobrowseView;
    buildForm(ui, this);
    using VisitorRoles::icon;
    ui->cmdFollow->setIcon(icon(QStringLiteral(":/Images/Cobrowse/arrow_checked.png")));
    ui->cmdHighlight->setIcon(icon(QStringLiteral(":/Images/Cobrowse/highlight_checked.png")));
    ui->cmdRedirect->setIcon(icon(QStringLiteral(":/Images/Cobrowse/redirect_default.png")));
    // The web page comes with the first visitor: a page costs as much as the transcript's.
    connect(ui->web, &QWebView::loadFinished, this, &CobrowseView::loadFinished);
}

void CobrowseView::showEvent(QShowEvent* event)
{
    build();
    QWidget::showEvent(event);
}

CobrowseView::~CobrowseView()
{
    // The view stops loading as it goes: no slot of a view half destroyed may hear of it.
    const QList<QObject*> parts = findChildren<QObject*>();
    for (QObject* part : parts)
        disconnect(part, nullptr, this, nullptr);
    if (cobrowseObject)
        disconnect(cobrowseObject->events(), nullptr, this, nullptr);
    if (ui)
        delete ui->web;
    delete ui;
    delete cobrowseObject.data();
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
    qCDebug(lcChat) << "SCRIPT: " << statement;
    // The statements carry the visitor's data: only for the service's own page.
    if (!webPage || !webPage->mainFrame() || !showsServicePage())
        return QString();
    return webPage->mainFrame()->evaluateJavaScript(statement);
}

void CobrowseView::makePage()
{
    build();
    webPage = new WebPage(ui->web);
    ui->web->setPage(webPage);
    connect(webPage, &WebPage::linkOutside, this, &CobrowseView::openOutside);
    webPage->setServicePage([this] { return showsServicePage(); });
    // Certificate errors are only noted: the request fails, the page is not shown.
    connect(webPage->networkAccessManager(), &QNetworkAccessManager::sslErrors, this,
            &CobrowseView::sslErrors);
    QWebSettings* s = webPage->settings();
    s->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);
    s->setAttribute(QWebSettings::LocalStorageEnabled, true);
    connect(webPage->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
            &CobrowseView::javaScriptWindowObjectCleared);
    connect(webPage->mainFrame(), &QWebFrame::loadStarted, this, [this] { certificateErrors = false; });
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
    delete cobrowseObject.data();
    cobrowseObject = new CobrowseObject(visitor);
    // The service's page is the one loaded now, wherever the web front end points later.
    // From elsewhere than this machine only the https page: its http twin may be anybody's
    // on the way. It shows a visitor's plain site in a frame, and its main frame is held to
    // https (see WebPage).
    const bool localFrontEnd = Endpoints::isLocalWebFrontEnd();
    if (localFrontEnd)
        webPage->setHome({safeUrl(), normalUrl()});
    else
        webPage->setHome({safeUrl()});
    webPage->setSecureMainFrame(!localFrontEnd);
    offerBridge();

    const CobrowseEvents* events = cobrowseObject->events();
    connect(events, &CobrowseEvents::onInformation, this, &CobrowseView::onInformation);
    connect(events, &CobrowseEvents::onConfirmRedirect, this, &CobrowseView::onConfirmRedirect,
            Qt::QueuedConnection); // the question box must not run inside the page's script call
    connect(events, &CobrowseEvents::onStateChanged, this, &CobrowseView::onStateChanged);
    connect(events, &CobrowseEvents::onLoadStyleSheet, this, &CobrowseView::onLoadStyleSheet);
    connect(ui->cmdFollow, &QPushButton::clicked, this, &CobrowseView::clickFollow, Qt::UniqueConnection);
    connect(ui->cmdHighlight, &QPushButton::clicked, this, &CobrowseView::clickHighlight,
            Qt::UniqueConnection);
    connect(ui->cmdRedirect, &QPushButton::clicked, this, &CobrowseView::clickRedirect, Qt::UniqueConnection);
    connect(visitor, &Visitor::modified, this, &CobrowseView::visitorModified);

    const bool secure = !localFrontEnd || visitor->currentUrl.startsWith(QLatin1String("https"));
    ui->web->load(secure ? safeUrl() : normalUrl());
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
    if (!cobrowseObject || !showsServicePage())
        return;
    webPage->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("qvDesktop"), cobrowseObject);
}

bool CobrowseView::showsServicePage()
{
    // A certificate error on the way to the service's origin leaves the document unverified,
    // even where something let the request go on.
    return webPage->showsHome() && !certificateErrors;
}

void CobrowseView::openOutside(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        QDesktopServices::openUrl(url);
    else
        qCWarning(lcChat) << "co-browsing page: link not opened" << url.toString();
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
        qCDebug(lcChat) << "mouse data dropped" << message->data;
        return;
    }
    execute(QStringLiteral("qvDesktop.moveMouse(") + message->data + QStringLiteral(")"));
}

void CobrowseView::onStateChanged(bool following, bool highlighting, bool canRedirect)
{
    using VisitorRoles::icon;
    ui->cmdFollow->setIcon(icon(following ? QStringLiteral(":/Images/Cobrowse/arrow_checked.png")
                                          : QStringLiteral(":/Images/Cobrowse/arrow_default.png")));
    ui->cmdHighlight->setIcon(icon(highlighting ? QStringLiteral(":/Images/Cobrowse/highlight_checked.png")
                                                : QStringLiteral(":/Images/Cobrowse/highlight_default.png")));
    ui->cmdRedirect->setEnabled(canRedirect);
}

void CobrowseView::onInformation(QString message)
{
    qCDebug(lcChat) << "pushInformation " << message;
    emit pushInformation(message);
}

void CobrowseView::onConfirmRedirect()
{
    // The page may ask again while the box is open (its calls queue up behind it).
    if (askingRedirect)
        return;
    askingRedirect = true;
    const QPointer<CobrowseView> guard(this);
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, tr("Redirect"), tr("Do you want to redirect visitor?"), QMessageBox::Yes | QMessageBox::No);
    if (!guard)
        return; // the tab closed under the box
    askingRedirect = false;
    execute(QStringLiteral("qvDesktop.redirectResult(") +
            (answer == QMessageBox::Yes ? QStringLiteral("true") : QStringLiteral("false")) +
            QStringLiteral(")"));
}

void CobrowseView::onLoadStyleSheet(QString url)
{
    qCDebug(lcChat) << "load stylesheet" << url;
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
    if (reply && webPage->isHome(reply->url()))
        certificateErrors = true;
    for (const QSslError& error : errors)
        qCWarning(lcChat) << "co-browsing page: certificate error"
                          << (reply ? reply->url().toString() : QString()) << error.errorString();
}
