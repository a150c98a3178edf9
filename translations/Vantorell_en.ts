<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutWindow</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>1.6</source>
        <translation>1.6</translation>
    </message>
    <message>
        <source>You connected to</source>
        <translation>You connected to</translation>
    </message>
    <message>
        <source>Update channel:</source>
        <translation>Update channel:</translation>
    </message>
    <message>
        <source>none</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Your site</source>
        <translation>Your site</translation>
    </message>
</context>
<context>
    <name>BugReportWindow</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Header</source>
        <translation>Header</translation>
    </message>
    <message>
        <source>Problem description</source>
        <translation>Problem description</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Description could not be empty</source>
        <translation>Description could not be empty</translation>
    </message>
</context>
<context>
    <name>ChatControl</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>Choose action</source>
        <translation>Choose action</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Visitor was redirected to you with message: %1</source>
        <translation>Visitor was redirected to you with message: %1</translation>
    </message>
    <message>
        <source>File transferred from visitor:</source>
        <translation>File transferred from visitor:</translation>
    </message>
    <message>
        <source>File transferred to visitor:</source>
        <translation>File transferred to visitor:</translation>
    </message>
    <message>
        <source>Redirection failed</source>
        <translation>Redirection failed</translation>
    </message>
    <message>
        <source>Redirection was successful</source>
        <translation>Redirection was successful</translation>
    </message>
</context>
<context>
    <name>CobrowseView</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Follow</source>
        <translation>Follow</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Highlight</translation>
    </message>
    <message>
        <source>Redirect</source>
        <translation>Redirect</translation>
    </message>
    <message>
        <source>Do you want to redirect visitor?</source>
        <translation>Do you want to redirect visitor?</translation>
    </message>
</context>
<context>
    <name>DiagnosticsWindow</name>
    <message>
        <source>Diagnostics</source>
        <translation>Diagnostics</translation>
    </message>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Xmpp</source>
        <translation>Xmpp</translation>
    </message>
    <message>
        <source>Time;Message</source>
        <translation>Time;Message</translation>
    </message>
</context>
<context>
    <name>FeedAutoUpdater</name>
    <message>
        <source>Update available</source>
        <translation>Update available</translation>
    </message>
    <message>
        <source>Version %1 of Vantorell Desktop is available on %2. You are using version %3.</source>
        <translation>Version %1 of Vantorell Desktop is available on %2. You are using version %3.</translation>
    </message>
</context>
<context>
    <name>FilesHelper</name>
    <message>
        <source>bytes</source>
        <translation>bytes</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>KB</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>GB</translation>
    </message>
    <message>
        <source>TB</source>
        <translation>TB</translation>
    </message>
    <message>
        <source>Save file as</source>
        <translation>Save file as</translation>
    </message>
</context>
<context>
    <name>LanguageSelector</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
</context>
<context>
    <name>MainMenu</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Online help</source>
        <translation>Online help</translation>
    </message>
    <message>
        <source>Bug report</source>
        <translation>Bug report</translation>
    </message>
    <message>
        <source>Online help </source>
        <translation>Online help </translation>
    </message>
</context>
<context>
    <name>MainTab</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Visitors</source>
        <translation>Visitors</translation>
    </message>
    <message>
        <source>Visitors (%1)</source>
        <translation>Visitors (%1)</translation>
    </message>
    <message>
        <source>Visitor called you from phone %1</source>
        <translation>Visitor called you from phone %1</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Vantorell</source>
        <translation>Vantorell</translation>
    </message>
    <message>
        <source>Diagnostics</source>
        <translation>Diagnostics</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Disconnected</translation>
    </message>
</context>
<context>
    <name>MenuButton</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Online helps</source>
        <translation>Online helps</translation>
    </message>
</context>
<context>
    <name>MenuSeparator</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>OnlineStateSelector</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Вторая линия</source>
        <translation>2nd line</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>2nd line</source>
        <translation>2nd line</translation>
    </message>
    <message>
        <source>Away</source>
        <translation>Away</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Change account</source>
        <translation>Change account</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Connecting</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>exception</source>
        <translation>exception</translation>
    </message>
</context>
<context>
    <name>QuickResponsesHelper</name>
    <message>
        <source>Greetings</source>
        <translation>Greetings</translation>
    </message>
    <message>
        <source>How can I help you?</source>
        <translation>How can I help you?</translation>
    </message>
</context>
<context>
    <name>RedirectWindow</name>
    <message>
        <source>Redirect</source>
        <translation>Redirect</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Redirect visitor to operator %1</source>
        <translation>Redirect visitor to operator %1</translation>
    </message>
</context>
<context>
    <name>TabBar</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>&lt;</source>
        <translation>&lt;</translation>
    </message>
    <message>
        <source>&gt;</source>
        <translation>&gt;</translation>
    </message>
</context>
<context>
    <name>TabButton</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>text</source>
        <translation>text</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
<context>
    <name>Visitor</name>
    <message>
        <source>Visitor #</source>
        <translation>Visitor #</translation>
    </message>
</context>
<context>
    <name>VisitorChatView</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Quick responses</source>
        <translation>Quick responses</translation>
    </message>
    <message>
        <source>Seize</source>
        <translation>Seize</translation>
    </message>
    <message>
        <source>Redirect</source>
        <translation>Redirect</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Cobrowse</source>
        <translation>Cobrowse</translation>
    </message>
    <message>
        <source>Visitor was redirected to %1 with message %2</source>
        <translation>Visitor was redirected to %1 with message %2</translation>
    </message>
    <message>
        <source>Visitor is transferred to you</source>
        <translation>Visitor is transferred to you</translation>
    </message>
</context>
<context>
    <name>VisitorHelper</name>
    <message>
        <source>Visitor has gone offline</source>
        <translation>Visitor has gone offline</translation>
    </message>
    <message>
        <source>Visitor is online</source>
        <translation>Visitor is online</translation>
    </message>
</context>
</TS>
