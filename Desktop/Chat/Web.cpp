#include "Desktop/Chat/Web.h"

#include <QWebSettings>

Web::Web(QWidget* parent) : QWebView(parent)
{
    QWebSettings* s = settings();
    s->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);
    s->setAttribute(QWebSettings::LocalStorageEnabled, true);
    s->setAttribute(QWebSettings::WebAudioEnabled, true);
    s->setAttribute(QWebSettings::PluginsEnabled, true);
}
