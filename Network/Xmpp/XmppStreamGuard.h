#pragma once

#include <QXmppClientExtension.h>

// The first of the client's extensions: it sees every element the server sends before the
// library or any other extension parses it, and keeps out what must not get that far.
//   - Elements nested deeper than maxDepth: the library's parse recurses once per level, so a
//     deep enough stanza exhausts the network thread's stack. Refused, logged, session kept.
//   - Messages whose body is longer than maxBodyLength: far beyond any real message, and
//     every later copy (record, log, signals) would cost as much again. Refused, logged.
//   - Stream features without STARTTLS while TLS is required: the stream was stripped of its
//     security (or never had it); tlsRefused() is emitted and nothing goes out, the
//     password above all.
//   - Offers of the old login without SASL (jabber:iq:auth): the console never asks for it,
//     and the library would answer any such offer with the password, on any stream. Refused
//     always; on a stream that needs TLS and has none it ends the sign-in as above.
//   - Stream errors: their condition, and the server's own words on it, are told
//     (streamErrorReceived) before the library, which names only conflict and
//     not-authorized and drops the words, reads the element; the library goes on as usual.
//   - Stream management is not offered to the library: its resumption sends a malformed
//     request after a reconnection, which servers answer with a stream error.
//
// Must be inserted before every other extension:
//     client->insertExtension(0, new XmppStreamGuard);
class XmppStreamGuard : public QXmppClientExtension
{
    Q_OBJECT

public:
    static constexpr int maxDepth = 100;
    static constexpr int maxBodyLength = 4 * 1024 * 1024;
    // The server's words on a stream error are shown in the status bar: a line, not a page.
    static constexpr int maxServerTextLength = 200;

    XmppStreamGuard();

    // Whether the stream must be encrypted before anything is said on it.
    void setTlsRequired(bool required) { tlsRequired = required; }

    bool handleStanza(const QDomElement& element) override;

    // The depth of element's subtree, element itself counting 1, without recursion; stops
    // counting past limit.
    static int depth(const QDomElement& element, int limit);

    // The text of a stream error's <text> child as one plain line: character data only, no
    // control characters, whitespace collapsed, at most maxServerTextLength characters.
    static QString serverText(const QDomElement& text);

    // What a refusal of a stanza nested deeper than maxDepth names.
    static QString tooDeep();
    // The log line of a refusal: what was refused, and the element's name, sender and id.
    static QString refusalLine(const QString& what, const QString& name, const QString& from,
                               const QString& id);

signals:
    void tlsRefused();
    // The server ends the stream with this condition ("system-shutdown", "conflict", ...;
    // "undefined-condition" when it names none), and with its own words on it (serverText;
    // empty when it gave none).
    void streamErrorReceived(const QString& condition, const QString& text);

private:
    // TLS is required and the stream is not encrypted (yet).
    bool unencryptedWhereTlsRequired();

    bool tlsRequired = false;
};
