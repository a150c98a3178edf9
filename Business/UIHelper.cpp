/*
 * Installs the interface language by removing the translators it installed before, picking the
 * first language folder that exists and loading the toolkit and application catalogues from it.
 * Plays the incoming sound only when the setting allows it. Ends the event loop with code 0 to
 * quit, or with code 1 after emitting restrating.
 */
#include "Business/UIHelper.h"

#include "Business/Platform/SoundPlayer.h"
#include "Network/AppPaths.h"
#include "Network/Settings.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QTranslator>

#include <utility>

UIHelper::UIHelper(QObject* parent) : QObject(parent)
{
    // Emitting update runs the event loop's pending events before the emit returns.
    connect(this, &UIHelper::update, this, &UIHelper::onUpdate);
}

bool UIHelper::isActive()
{
    // Any active window, popup or modal widget counts.
    return QApplication::activeWindow() || QApplication::activePopupWidget() ||
           QApplication::activeModalWidget();
}

void UIHelper::playSound()
{
    if (!Settings::enableSounds.value())
        return;
    // The byte array must outlive the play call, which receives its raw pointer.
    const QByteArray path = AppPaths::incomingSound().toLocal8Bit();
    SoundPlayer().play(path.constData());
}

void UIHelper::installLanguage()
{
    qDebug() << "install language";
    // The language is read from the settings each time; setLanguage stores it there first.
    currentLanguage = Settings::language.value();
    qDebug() << "install language" << currentLanguage;

    for (QTranslator* t : qAsConst(translators))
        QCoreApplication::removeTranslator(t);
    translators.clear();

    // The first folder that exists, in the order AppPaths gives.
    const QStringList candidates = AppPaths::languageDirectories();
    const char* const missing[] = {"does not exists", "does not exists2", "does not exists3",
                                   "does not exists4", "does not exists5"};
    // Used when no candidate folder exists.
    QString directory = QStringLiteral(":/languages/Languages");
    for (int i = 0; i < candidates.size(); ++i) {
        if (QDir(candidates.at(i)).exists()) {
            directory = candidates.at(i);
            break;
        }
        // qMin keeps the index inside the five messages.
        qDebug() << missing[qMin(i, 4)] << candidates.at(i);
    }

    // A file that is not found leaves its translator empty; it is installed all the same.
    const std::pair<QString, QString> catalogues[] = {
        {QStringLiteral("qt_"), AppPaths::toolkitCatalogueDirectory(directory, currentLanguage)},
        {QStringLiteral("Vantorell_"), directory}};
    // Qt searches the most recently installed translator first, so the application catalogue wins
    // over the toolkit's.
    for (const auto& [prefix, folder] : catalogues) {
        auto* translator = new QTranslator(this);
        (void)translator->load(prefix + currentLanguage, folder);
        QCoreApplication::installTranslator(translator);
        translators.append(translator);
    }
}

QString UIHelper::language()
{
    return currentLanguage;
}

void UIHelper::flash() {}

void UIHelper::stopFlash() {}

void UIHelper::setWindowId(WId id)
{
    winId = id;
}

void UIHelper::exit()
{
    // Exit code 0; restart uses 1.
    QCoreApplication::exit(0);
}

void UIHelper::setLanguage(QString language, bool restart)
{
    // The same language changes nothing and does not restart.
    if (language == currentLanguage)
        return;
    currentLanguage = language;
    Settings::language.setValue(language);
    installLanguage();
    emit languageChanged();
    if (restart) {
        emit restrating();
        // The same exit code 1 as restart().
        QCoreApplication::exit(1);
    }
}

void UIHelper::setLanguage(QString language)
{
    setLanguage(language, true);
}

void UIHelper::restart()
{
    emit restrating();
    QCoreApplication::exit(1);
}

void UIHelper::onUpdate()
{
    QCoreApplication::processEvents();
}
