#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// One prepared answer from the operator's library of quick responses, with its tags.
class QuickResponse : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text NOTIFY modified)
    Q_PROPERTY(QString id MEMBER id NOTIFY modified)
    Q_PROPERTY(QStringList tags MEMBER tags NOTIFY modified)

public:
    explicit QuickResponse(QObject* parent = nullptr) : QObject(parent) {}

    QString text;
    // One-line form of the text for menus; follows the text through updateShortText().
    QString shortText;
    QString id;
    QStringList tags;

    // The menu form of a text: long texts keep their start and end around "...", and
    // line feeds are dropped so that the entry stays on one line.
    static QString shortTextOf(const QString& text);
    // Derives shortText from the current text.
    void updateShortText() { shortText = shortTextOf(text); }

signals:
    void modified();
};
