/*
 * Builds the top menu strip and opens its windows. Settings, bug report and about each open as a
 * fresh application-modal window, and online help opens a web view of the front end's help page.
 * The row's widgets are created without a parent and handed to the layout, which reparents them to
 * this menu. A language change retranslates the form's own texts.
 */
#include "Desktop/Frame/MainMenu.h"

#include "ui_MainMenu.h"

#include "Base/Endpoints.h"
#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Desktop/Dialogs/BugReportWindow.h"
#include "Desktop/Dialogs/SettingsWindow.h"
#include "Desktop/Frame/AboutWindow.h"
#include "Desktop/Frame/LanguageSelector.h"
#include "Desktop/Frame/MenuButton.h"
#include "Desktop/Frame/MenuSeparator.h"
#include "Desktop/Frame/OnlineStateSelector.h"

#include <QUrl>
#include <QWebSettings>
#include <QWebView>

namespace {
// The form windows open over everything until closed; a new one at every click.
void showApplicationModal(QWidget* window, const QString& title)
{
    // Qt::Dialog makes the parentless widget a top-level dialog window; modality is set before
    // show so that the window opens modal.
    window->setWindowFlags(Qt::Dialog);
    window->setWindowModality(Qt::ApplicationModal);
    window->setWindowTitle(title);
    window->show();
}
} // namespace

MainMenu::MainMenu(QWidget* parent) : QWidget(parent), ui(new Ui_MainMenu)
{
    ui->setupUi(this);
    connect(Core::ui(), &UIHelper::languageChanged, this, &MainMenu::languageChanged);

    QHBoxLayout* row = ui->horizontalLayout;
    row->addWidget(new OnlineStateSelector(nullptr));
    row->addWidget(new MenuSeparator(nullptr));
    row->addWidget(MenuButton::button(QPixmap(QStringLiteral(":/Images/MainMenu/colored/settings.png")),
                                      tr("Settings"), this, &MainMenu::settings));
    row->addWidget(new LanguageSelector(nullptr));
    row->addWidget(MenuButton::button(QPixmap(QStringLiteral(":/Images/MainMenu/colored/bugreport.png")),
                                      tr("Report"), this, &MainMenu::bugreport));
    row->addWidget(MenuButton::button(QPixmap(QStringLiteral(":/Images/MainMenu/colored/about.png")),
                                      tr("About"), this, &MainMenu::about));
    row->addWidget(new MenuSeparator(nullptr));
    row->addWidget(MenuButton::button(QPixmap(QStringLiteral(":/Images/MainMenu/colored/onlinehelp.png")),
                                      tr("Online help"), this, &MainMenu::onlinehelp));
    row->addWidget(new MenuSeparator(nullptr));
}

MainMenu::~MainMenu()
{
    delete ui;
}

QString MainMenu::helpPath()
{
    // Appended directly to the front end's base address, so a base ending in a slash would give a
    // path with two slashes.
    return QStringLiteral("/chat/index.html?c=qvlp&standalone&desktop&qt");
}

void MainMenu::settings()
{
    // Each click builds a new window; the settings window writes its values back when it is
    // destroyed on close.
    showApplicationModal(new SettingsWindow(nullptr), tr("Settings"));
}

void MainMenu::bugreport()
{
    showApplicationModal(new BugReportWindow(nullptr), tr("Bug report"));
}

void MainMenu::about()
{
    showApplicationModal(new AboutWindow(nullptr), tr("About"));
}

void MainMenu::onlinehelp()
{
    // Kept hidden when closed, like any window not set to delete itself.
    auto* view = new QWebView(nullptr);
    view->setWindowFlags(Qt::Dialog);
    view->resize(300, 400);
    view->settings()->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);
    view->settings()->setAttribute(QWebSettings::LocalStorageEnabled, true);
    view->setWindowTitle(tr("Online help "));
    // The front end's own scheme (https unless it is pointed at a plain loopback stand-in):
    // a page fetched in the clear could be changed on the way.
    view->load(QUrl(Endpoints::webFrontEnd() + helpPath()));
    view->show();
}

void MainMenu::recreateMenu() {}

void MainMenu::languageChanged()
{
    // Only the texts set in the form are retranslated; the button captions passed through tr() in
    // the constructor keep the language they were built in.
    ui->retranslateUi(this);
}
