// A test-only library preloaded into the real console (LD_PRELOAD), never linked into it:
// on a local socket named by VANTORELL_E2E_HOOK it answers one JSON request a line with one
// JSON reply a line, so that an end-to-end test can read what the windows show and drive
// them with synthesised input (QTest events through the application, as a user's would go).
//
// Widgets are chosen by a selector: "name" (object name), optionally "class" (inherits),
// "within" (object name of an ancestor), "text" (shown text equal), "index" among the
// matches in depth-first order, "hidden" to include hidden widgets.
// Input is applied after the reply is sent, so that a modal window it opens does not hold
// the answer back. With VANTORELL_E2E_CA naming a PEM file, the console also trusts that
// authority (the test's own mail server), as a test process trusts its own.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

QString shownText(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* edit = qobject_cast<QTextEdit*>(w))
        return edit->toPlainText();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        return edit->toPlainText();
    if (auto* box = qobject_cast<QComboBox*>(w))
        return box->currentText();
    if (auto* group = qobject_cast<QGroupBox*>(w))
        return group->title();
    if (auto* web = qobject_cast<QWebView*>(w))
        return web->page()->mainFrame()->toPlainText();
    if (auto* bar = qobject_cast<QStatusBar*>(w))
        return bar->currentMessage();
    if (w->isWindow())
        return w->windowTitle();
    return QString();
}

void collect(QWidget* w, QList<QWidget*>& out)
{
    out.append(w);
    for (QObject* child : w->children()) {
        // Windows with a parent (menus, dialogs) come from the list of windows.
        if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow())
            collect(cw, out);
    }
}

QList<QWidget*> everyWidget()
{
    QList<QWidget*> all;
    for (QWidget* top : QApplication::topLevelWidgets())
        collect(top, all);
    return all;
}

bool within(QWidget* w, const QString& ancestor)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p->objectName() == ancestor)
            return true;
    }
    return false;
}

QList<QWidget*> select(const QJsonObject& q)
{
    QList<QWidget*> found;
    const QString name = q.value(QStringLiteral("name")).toString();
    const QString cls = q.value(QStringLiteral("class")).toString();
    const QString anc = q.value(QStringLiteral("within")).toString();
    const bool hidden = q.value(QStringLiteral("hidden")).toBool();
    for (QWidget* w : everyWidget()) {
        if (!name.isEmpty() && w->objectName() != name)
            continue;
        if (!cls.isEmpty() && !w->inherits(cls.toLatin1().constData()))
            continue;
        if (!anc.isEmpty() && !within(w, anc))
            continue;
        if (!hidden && !w->isVisible())
            continue;
        if (q.contains(QStringLiteral("text")) && shownText(w) != q.value(QStringLiteral("text")).toString())
            continue;
        found.append(w);
    }
    return found;
}

QWidget* one(const QJsonObject& q)
{
    const QList<QWidget*> found = select(q);
    const int index = q.value(QStringLiteral("index")).toInt(0);
    return index >= 0 && index < found.size() ? found.at(index) : nullptr;
}

QJsonObject describe(QWidget* w)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), w->objectName());
    o.insert(QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className()));
    o.insert(QStringLiteral("text"), shownText(w));
    o.insert(QStringLiteral("title"), w->window()->windowTitle());
    o.insert(QStringLiteral("visible"), w->isVisible());
    o.insert(QStringLiteral("enabled"), w->isEnabled());
    o.insert(QStringLiteral("window"), w->isWindow());
    o.insert(QStringLiteral("active"), w->window()->isActiveWindow());
    o.insert(QStringLiteral("toolTip"), w->toolTip());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        o.insert(QStringLiteral("checked"), button->isChecked());
        // What the button does in its dialog (accept, reject, ...), whatever it is called.
        if (auto* box = qobject_cast<QDialogButtonBox*>(w->parentWidget()))
            o.insert(QStringLiteral("role"), int(box->buttonRole(button)));
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            if (auto* message = qobject_cast<QMessageBox*>(p)) {
                o.insert(QStringLiteral("role"), int(message->buttonRole(button)));
                break;
            }
        }
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        o.insert(QStringLiteral("echoMode"), int(edit->echoMode()));
    if (auto* box = qobject_cast<QComboBox*>(w)) {
        QJsonArray items;
        for (int i = 0; i < box->count(); ++i)
            items.append(box->itemText(i));
        o.insert(QStringLiteral("items"), items);
    }
    QJsonObject properties;
    for (const QByteArray& p : w->dynamicPropertyNames())
        properties.insert(QString::fromLatin1(p), QJsonValue::fromVariant(w->property(p.constData())));
    o.insert(QStringLiteral("properties"), properties);
    const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    o.insert(QStringLiteral("geometry"), QJsonArray{r.x(), r.y(), r.width(), r.height()});
    return o;
}

void rows(const QAbstractItemModel* model, const QModelIndex& parent, int depth, QJsonArray& out)
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        QJsonArray texts;
        for (int c = 0; c < model->columnCount(parent); ++c)
            texts.append(model->index(r, c, parent).data().toString());
        out.append(QJsonObject{{QStringLiteral("depth"), depth}, {QStringLiteral("texts"), texts}});
        rows(model, model->index(r, 0, parent), depth + 1, out);
    }
}

QModelIndex findItem(const QAbstractItemModel* model, const QModelIndex& parent, const QString& text)
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        for (int c = 0; c < model->columnCount(parent); ++c) {
            const QModelIndex index = model->index(r, c, parent);
            if (index.data().toString() == text)
                return index;
        }
        const QModelIndex deeper = findItem(model, model->index(r, 0, parent), text);
        if (deeper.isValid())
            return deeper;
    }
    return QModelIndex();
}

// Later, from the event loop: the reply goes out first.
void later(QWidget* w, std::function<void(QWidget*)> action)
{
    QPointer<QWidget> guard(w);
    QTimer::singleShot(0, qApp, [guard, action] {
        if (guard)
            action(guard);
    });
}

void click(QWidget* target, QPoint at, bool twice)
{
    target->window()->activateWindow();
    QTest::mouseMove(target, at);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
    if (twice)
        QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, at);
}

QJsonObject error(const QString& why)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
}

QList<QWidget*> shownWindows()
{
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->size().isEmpty())
            shown.append(w);
    return shown;
}

// The console's shown windows drawn onto one picture, each over what lies below it: a
// display without a compositor has nothing below a translucent popup and shows it black.
// Ordinary windows first, dialogs over them, popups and tooltips on top.
QImage composedWindows()
{
    QList<QWidget*> shown = shownWindows();
    auto layer = [](const QWidget* w) {
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip)
            return 2;
        return w->isModal() || type == Qt::Dialog ? 1 : 0;
    };
    std::stable_sort(shown.begin(), shown.end(),
                     [&](const QWidget* a, const QWidget* b) { return layer(a) < layer(b); });
    QRect area;
    for (QWidget* w : shown)
        area |= w->frameGeometry();
    QImage picture(area.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    for (QWidget* w : shown) {
        const QPoint at = w->geometry().topLeft() - area.topLeft();
        // A window cut to a shape shows only that shape; what lies below shows beside it.
        painter.setClipping(!w->mask().isEmpty());
        if (!w->mask().isEmpty())
            painter.setClipRegion(w->mask().translated(at));
        painter.drawPixmap(at, w->grab());
    }
    return picture;
}

// Whether a picture of these windows would show them finished: every page shown in them
// loaded, and the picture the same as the one the previous ask took (an event-loop round
// ago, so layouts and repaints then due have run, and nothing is still moving).
bool settled(const QList<QWidget*>& windows, const QImage& picture)
{
    static QImage previous;
    bool loaded = true;
    for (QWidget* window : windows) {
        for (QWebView* web : window->findChildren<QWebView*>()) {
            if (web->isVisible() && web->page()
                                            ->mainFrame()
                                            ->evaluateJavaScript(QStringLiteral("document.readyState"))
                                            .toString() != QLatin1String("complete"))
                loaded = false;
        }
    }
    const bool same = !previous.isNull() && picture == previous;
    previous = picture;
    return loaded && same;
}

QJsonObject handle(const QJsonObject& q)
{
    const QString cmd = q.value(QStringLiteral("cmd")).toString();
    QJsonObject reply{{QStringLiteral("ok"), true}};
    if (cmd == QLatin1String("grabScreen")) {
        reply.insert(QStringLiteral("saved"),
                     composedWindows().save(q.value(QStringLiteral("file")).toString()));
        return reply;
    }
    if (cmd == QLatin1String("screenSettled")) {
        reply.insert(QStringLiteral("settled"), settled(shownWindows(), composedWindows()));
        return reply;
    }
    if (cmd == QLatin1String("find")) {
        QJsonArray found;
        for (QWidget* w : select(q))
            found.append(describe(w));
        reply.insert(QStringLiteral("widgets"), found);
        return reply;
    }
    if (cmd == QLatin1String("texts")) {
        // Every text any widget holds, shown or not, for scans.
        QJsonArray texts;
        for (QWidget* w : everyWidget()) {
            texts.append(shownText(w));
            texts.append(w->windowTitle());
            texts.append(w->toolTip());
            if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
                QJsonArray r;
                if (view->model())
                    rows(view->model(), view->rootIndex(), 0, r);
                for (const QJsonValue& row : r)
                    for (const QJsonValue& t : row.toObject().value(QStringLiteral("texts")).toArray())
                        texts.append(t);
            }
            if (auto* web = qobject_cast<QWebView*>(w))
                texts.append(web->page()->mainFrame()->toHtml());
        }
        reply.insert(QStringLiteral("texts"), texts);
        return reply;
    }
    if (cmd == QLatin1String("menus")) {
        QJsonArray actions;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
                for (QAction* a : menu->actions())
                    actions.append(a->text());
        }
        reply.insert(QStringLiteral("actions"), actions);
        return reply;
    }
    if (cmd == QLatin1String("menu")) {
        // An entry of the open drop-down menu, chosen as a click on it would.
        const QString text = q.value(QStringLiteral("text")).toString();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (!menu || !menu->isVisible())
                continue;
            for (QAction* a : menu->actions()) {
                if (a->text() == text) {
                    later(menu, [a](QWidget* m) {
                        const QPoint at = static_cast<QMenu*>(m)->actionGeometry(a).center();
                        QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, at);
                    });
                    return reply;
                }
            }
        }
        return error(QStringLiteral("no such menu entry"));
    }
    if (cmd == QLatin1String("translate")) {
        // A source text as the installed catalogues give it ("context", "text").
        const QByteArray context = q.value(QStringLiteral("context")).toString().toUtf8();
        const QByteArray text = q.value(QStringLiteral("text")).toString().toUtf8();
        reply.insert(QStringLiteral("text"),
                     QCoreApplication::translate(context.constData(), text.constData()));
        return reply;
    }
    QWidget* w = one(q);
    if (!w)
        return error(QStringLiteral("no such widget"));
    if (cmd == QLatin1String("get"))
        return describe(w);
    if (cmd == QLatin1String("items")) {
        auto* view = qobject_cast<QAbstractItemView*>(w);
        if (!view || !view->model())
            return error(QStringLiteral("not an item view"));
        QJsonArray r;
        rows(view->model(), view->rootIndex(), 0, r);
        reply.insert(QStringLiteral("rows"), r);
        return reply;
    }
    if (cmd == QLatin1String("click")) {
        const bool twice = q.value(QStringLiteral("double")).toBool();
        later(w, [twice](QWidget* target) { click(target, target->rect().center(), twice); });
        return reply;
    }
    if (cmd == QLatin1String("clickItem")) {
        auto* view = qobject_cast<QAbstractItemView*>(w);
        if (!view || !view->model())
            return error(QStringLiteral("not an item view"));
        const QModelIndex index =
            findItem(view->model(), view->rootIndex(), q.value(QStringLiteral("item")).toString());
        if (!index.isValid())
            return error(QStringLiteral("no such item"));
        const bool twice = q.value(QStringLiteral("double")).toBool();
        const QPersistentModelIndex kept(index);
        later(view, [kept, twice](QWidget* target) {
            auto* v = static_cast<QAbstractItemView*>(target);
            if (!kept.isValid())
                return;
            v->scrollTo(kept);
            click(v->viewport(), v->visualRect(kept).center(), twice);
        });
        return reply;
    }
    if (cmd == QLatin1String("type")) {
        const QString text = q.value(QStringLiteral("keys")).toString();
        later(w, [text](QWidget* target) {
            target->window()->activateWindow();
            target->setFocus(Qt::OtherFocusReason);
            QTest::keyClicks(target, text);
        });
        return reply;
    }
    if (cmd == QLatin1String("key")) {
        const QKeySequence sequence = QKeySequence::fromString(q.value(QStringLiteral("key")).toString());
        if (sequence.isEmpty())
            return error(QStringLiteral("no such key"));
        const int combined = sequence[0];
        later(w, [combined](QWidget* target) {
            target->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(target, Qt::Key(combined & ~Qt::KeyboardModifierMask),
                            Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
        });
        return reply;
    }
    if (cmd == QLatin1String("js")) {
        auto* web = qobject_cast<QWebView*>(w);
        if (!web)
            return error(QStringLiteral("not a web view"));
        const QVariant value =
            web->page()->mainFrame()->evaluateJavaScript(q.value(QStringLiteral("script")).toString());
        reply.insert(QStringLiteral("value"), value.toString());
        return reply;
    }
    if (cmd == QLatin1String("clickTab")) {
        // A tab of a tab widget by its text, clicked on the tab bar.
        auto* tabs = qobject_cast<QTabWidget*>(w);
        if (!tabs)
            return error(QStringLiteral("not a tab widget"));
        const QString text = q.value(QStringLiteral("tab")).toString();
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) != text)
                continue;
            QTabBar* bar = tabs->tabBar();
            const QPoint at = bar->tabRect(i).center();
            later(bar, [at](QWidget* target) { click(target, at, false); });
            return reply;
        }
        return error(QStringLiteral("no such tab"));
    }
    if (cmd == QLatin1String("clickElement")) {
        // An element of the page, clicked where it is shown, as the operator would.
        auto* web = qobject_cast<QWebView*>(w);
        if (!web)
            return error(QStringLiteral("not a web view"));
        QWebElement element =
            web->page()->mainFrame()->findFirstElement(q.value(QStringLiteral("selector")).toString());
        if (element.isNull())
            return error(QStringLiteral("no such element"));
        element.evaluateJavaScript(QStringLiteral("this.scrollIntoView(false)"));
        const QPoint at = element.geometry().center() - web->page()->mainFrame()->scrollPosition();
        later(web, [at](QWidget* target) {
            target->window()->activateWindow();
            QTest::mouseMove(target, at);
            QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
        });
        return reply;
    }
    if (cmd == QLatin1String("settled")) {
        QWidget* target = q.value(QStringLiteral("window")).toBool() ? w->window() : w;
        reply.insert(QStringLiteral("settled"), settled({target}, target->grab().toImage()));
        return reply;
    }
    if (cmd == QLatin1String("grab")) {
        QWidget* target = q.value(QStringLiteral("window")).toBool() ? w->window() : w;
        reply.insert(QStringLiteral("saved"),
                     target->grab().save(q.value(QStringLiteral("file")).toString()));
        return reply;
    }
    if (cmd == QLatin1String("close")) {
        later(w, [](QWidget* target) { target->window()->close(); });
        return reply;
    }
    return error(QStringLiteral("unknown command"));
}

void serve(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        const QJsonObject q = QJsonDocument::fromJson(socket->readLine()).object();
        const QJsonObject reply = q.isEmpty() ? error(QStringLiteral("not a JSON object")) : handle(q);
        socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
    }
}

void startHook()
{
    const QString path = qEnvironmentVariable("VANTORELL_E2E_HOOK");
    if (path.isEmpty())
        return;
    auto* server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        qWarning("automation hook: cannot listen on %s", qPrintable(path));
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { serve(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

// A test that runs servers under its own authority (the mail server) names its certificate
// here; the console itself trusts only the system's authorities.
void trustTestAuthority()
{
    const QString path = qEnvironmentVariable("VANTORELL_E2E_CA");
    if (path.isEmpty())
        return;
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(path);
    if (authority.isEmpty()) {
        qWarning("automation hook: no certificate in %s", qPrintable(path));
        return;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authority);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace

// Before the console makes its first socket; the hook itself from the first turn of the
// event loop, once the application object is whole.
static void scheduleHook()
{
    trustTestAuthority();
    QTimer::singleShot(0, QCoreApplication::instance(), startHook);
}
Q_COREAPP_STARTUP_FUNCTION(scheduleHook)
