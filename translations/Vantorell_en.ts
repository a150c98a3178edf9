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
    <message>
        <source>No mail server is set for bug reports.</source>
        <translation>No mail server is set for bug reports.</translation>
    </message>
    <message>
        <source>No mail account is set for bug reports.</source>
        <translation>No mail account is set for bug reports.</translation>
    </message>
    <message>
        <source>No recipient is set for bug reports.</source>
        <translation>No recipient is set for bug reports.</translation>
    </message>
    <message>
        <source>Connecting to the mail server...</source>
        <translation>Connecting to the mail server...</translation>
    </message>
    <message>
        <source>The secret service holds no password for the mail account %1.</source>
        <translation>The secret service holds no password for the mail account %1.</translation>
    </message>
    <message>
        <source>The secret service could not be asked for the mail password: %1</source>
        <translation>The secret service could not be asked for the mail password: %1</translation>
    </message>
    <message>
        <source>The secret service did not answer.</source>
        <translation>The secret service did not answer.</translation>
    </message>
    <message>
        <source>Signing in to the mail server...</source>
        <translation>Signing in to the mail server...</translation>
    </message>
    <message>
        <source>Sending the report...</source>
        <translation>Sending the report...</translation>
    </message>
    <message>
        <source>The report has been sent.</source>
        <translation>The report has been sent.</translation>
    </message>
    <message>
        <source>Could not connect to the mail server %1: %2</source>
        <translation>Could not connect to the mail server %1: %2</translation>
    </message>
    <message>
        <source>The certificate of the mail server %1 could not be verified: %2</source>
        <translation>The certificate of the mail server %1 could not be verified: %2</translation>
    </message>
    <message>
        <source>The mail server %1 did not answer with TLS: %2</source>
        <translation>The mail server %1 did not answer with TLS: %2</translation>
    </message>
    <message>
        <source>The mail server %1 did not answer in time.</source>
        <translation>The mail server %1 did not answer in time.</translation>
    </message>
    <message>
        <source>The connection to the mail server %1 was lost: %2</source>
        <translation>The connection to the mail server %1 was lost: %2</translation>
    </message>
    <message>
        <source>The mail server %1 refused the connection: %2</source>
        <translation>The mail server %1 refused the connection: %2</translation>
    </message>
    <message>
        <source>The mail server refused the sign-in: %1</source>
        <translation>The mail server refused the sign-in: %1</translation>
    </message>
    <message>
        <source>The mail server refused the report: %1</source>
        <translation>The mail server refused the report: %1</translation>
    </message>
    <message>
        <source>The account or the recipient of bug reports is not a valid address.</source>
        <translation>The account or the recipient of bug reports is not a valid address.</translation>
    </message>
    <message>
        <source>The report was not sent. %1</source>
        <translation>The report was not sent. %1</translation>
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
    <message>
        <source>Message was not delivered: %1</source>
        <translation>Message was not delivered: %1</translation>
    </message>
    <message>
        <source>Not enough free space to download %1</source>
        <translation>Not enough free space to download %1</translation>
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
    <message>
        <source>The file %1 was not downloaded automatically: too many files or too much data in a short time. Click the file to save it.</source>
        <translation>The file %1 was not downloaded automatically: too many files or too much data in a short time. Click the file to save it.</translation>
    </message>
    <message>
        <source>The file %1 could not be downloaded: the file server did not give it.</source>
        <translation>The file %1 could not be downloaded: the file server did not give it.</translation>
    </message>
    <message>
        <source>The file %1 could not be downloaded: the file server sent it on to an address that is not safe.</source>
        <translation>The file %1 could not be downloaded: the file server sent it on to an address that is not safe.</translation>
    </message>
    <message>
        <source>The file %1 was not downloaded automatically: it brought more data than a visitor may send in a short time. Click the file to save it.</source>
        <translation>The file %1 was not downloaded automatically: it brought more data than a visitor may send in a short time. Click the file to save it.</translation>
    </message>
    <message>
        <source>The file %1 could not be downloaded: it could not be written.</source>
        <translation>The file %1 could not be downloaded: it could not be written.</translation>
    </message>
    <message>
        <source>The file %1 could not be downloaded: the file server could not be reached.</source>
        <translation>The file %1 could not be downloaded: the file server could not be reached.</translation>
    </message>
    <message>
        <source>The file %1 could not be saved to %2.</source>
        <translation>The file %1 could not be saved to %2.</translation>
    </message>
    <message>
        <source>The file %1 was not downloaded automatically: it is larger than the file server said. Click the file to save it.</source>
        <translation>The file %1 was not downloaded automatically: it is larger than the file server said. Click the file to save it.</translation>
    </message>
    <message>
        <source>The file %1 could not be downloaded: the file server was too slow.</source>
        <translation>The file %1 could not be downloaded: the file server was too slow.</translation>
    </message>
    <message>
        <source>The file %1 was saved to %2.</source>
        <translation>The file %1 was saved to %2.</translation>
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
    <name>LoginControl</name>
    <message>
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>@</source>
        <translation>@</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Automatically login</source>
        <translation>Automatically login</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>status text</source>
        <translation>status text</translation>
    </message>
    <message>
        <source>Logged in.</source>
        <translation>Logged in.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>Conflict</source>
        <translation>Conflict</translation>
    </message>
    <message>
        <source>Invalid charachters in jid</source>
        <translation>Invalid charachters in jid</translation>
    </message>
    <message>
        <source>Invalid login or password</source>
        <translation>Invalid login or password</translation>
    </message>
    <message>
        <source>Remote server not found</source>
        <translation>Remote server not found</translation>
    </message>
    <message>
        <source>Remote server timeout</source>
        <translation>Remote server timeout</translation>
    </message>
    <message>
        <source>Service unavailable</source>
        <translation>Service unavailable</translation>
    </message>
    <message>
        <source>Unknown error: </source>
        <translation>Unknown error: </translation>
    </message>
    <message>
        <source>The remote host closed the connection</source>
        <translation>The remote host closed the connection</translation>
    </message>
    <message>
        <source>Host not found</source>
        <translation>Host not found</translation>
    </message>
    <message>
        <source>Network error: </source>
        <translation>Network error: </translation>
    </message>
</context>
<context>
    <name>LoginWindow</name>
    <message>
        <source>Login</source>
        <translation>Login</translation>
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
    <message>
        <source>File: %1</source>
        <translation>File: %1</translation>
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
    <message>
        <source>Disconnected: the server said &quot;%1&quot;</source>
        <translation>Disconnected: the server said &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Signed in elsewhere: this session was closed by a sign-in from another place</source>
        <translation>Signed in elsewhere: this session was closed by a sign-in from another place</translation>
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
    <name>NotificationCenter</name>
    <message>
        <source>New messages</source>
        <translation>New messages</translation>
    </message>
    <message numerus="yes">
        <source>%n new message(s)</source>
        <translation>
            <numerusform>%n new message</numerusform>
            <numerusform>%n new messages</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>from %n visitor(s)</source>
        <translation>
            <numerusform>from %n visitor</numerusform>
            <numerusform>from %n visitors</numerusform>
        </translation>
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
    <name>QuickResponsesEditor</name>
    <message>
        <source>Quick responses</source>
        <translation>Quick responses</translation>
    </message>
    <message>
        <source>My quick responses</source>
        <translation>My quick responses</translation>
    </message>
    <message>
        <source>Quick responses of other&apos;s operators</source>
        <translation>Quick responses of other&apos;s operators</translation>
    </message>
    <message>
        <source>Add new quick response</source>
        <translation>Add new quick response</translation>
    </message>
    <message>
        <source>Create tag</source>
        <translation>Create tag</translation>
    </message>
    <message>
        <source>New Tag</source>
        <translation>New Tag</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>Do you really want to delete this tag?</source>
        <translation>Do you really want to delete this tag?</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Import has been successfully finished, %1 responses imported</source>
        <translation>Import has been successfully finished, %1 responses imported</translation>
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
    <name>QuickResponsesImport</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Operators:</source>
        <translation>Operators:</translation>
    </message>
    <message>
        <source>Quick responses of selected operator:</source>
        <translation>Quick responses of selected operator:</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Import of quick responses
will automatically create new categories</source>
        <translation>Import of quick responses
will automatically create new categories</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
</context>
<context>
    <name>QuickResponsesImportRow</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>QuickResponsesMenu</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>QuickResponsesMenuItem</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>QuickResponsesMenuPopup</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>QuickResponsesRow</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Enter text of the quick response</source>
        <translation>Enter text of the quick response</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>Do you really want to delete this quick response?</source>
        <translation>Do you really want to delete this quick response?</translation>
    </message>
</context>
<context>
    <name>QuickResponsesTag</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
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
    <name>SettingsWindow</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Visitors</source>
        <translation>Visitors</translation>
    </message>
    <message>
        <source>Basic</source>
        <translation>Basic</translation>
    </message>
    <message>
        <source>Minimize application instead of closing</source>
        <translation>Minimize application instead of closing</translation>
    </message>
    <message>
        <source>Enable sounds</source>
        <translation>Enable sounds</translation>
    </message>
    <message>
        <source>Always show notifications and play sound</source>
        <translation>Always show notifications and play sound</translation>
    </message>
    <message>
        <source>Change status to</source>
        <translation>Change status to</translation>
    </message>
    <message>
        <source>after </source>
        <translation>after </translation>
    </message>
    <message>
        <source>999</source>
        <translation>999</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>minutes of idle</source>
        <translation>minutes of idle</translation>
    </message>
    <message>
        <source>Downloads folder:</source>
        <translation>Downloads folder:</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>Custom fields</source>
        <translation>Custom fields</translation>
    </message>
    <message>
        <source>Save settings</source>
        <translation>Save settings</translation>
    </message>
    <message>
        <source>Away</source>
        <translation>Away</translation>
    </message>
    <message>
        <source>2nd line</source>
        <translation>2nd line</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Incorrect folder</source>
        <translation>Incorrect folder</translation>
    </message>
    <message>
        <source>Choose folder for storing files</source>
        <translation>Choose folder for storing files</translation>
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
    <message>
        <source>Not sent: the visitor&apos;s address is not known</source>
        <translation>Not sent: the visitor&apos;s address is not known</translation>
    </message>
    <message>
        <source>Not redirected: the chat with the visitor has ended</source>
        <translation>Not redirected: the chat with the visitor has ended</translation>
    </message>
    <message>
        <source>The seize was refused</source>
        <translation>The seize was refused</translation>
    </message>
</context>
<context>
    <name>VisitorDetailsView</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Visits</source>
        <translation>Visits</translation>
    </message>
    <message>
        <source>Viewed pages</source>
        <translation>Viewed pages</translation>
    </message>
    <message>
        <source>Time on site</source>
        <translation>Time on site</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>Country</translation>
    </message>
    <message>
        <source>City</source>
        <translation>City</translation>
    </message>
    <message>
        <source>undefined</source>
        <translation>undefined</translation>
    </message>
    <message>
        <source>Organization</source>
        <translation>Organization</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Current url</source>
        <translation>Current url</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Chat status</source>
        <translation>Chat status</translation>
    </message>
    <message>
        <source>Invite status</source>
        <translation>Invite status</translation>
    </message>
    <message>
        <source>Current operator</source>
        <translation>Current operator</translation>
    </message>
    <message>
        <source>Operating system</source>
        <translation>Operating system</translation>
    </message>
    <message>
        <source>Browser</source>
        <translation>Browser</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Trigger</translation>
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
<context>
    <name>VisitorListView</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Name;Id;Visits;Pages;Time on site;Сity;Os;Browser;Ip;Current operator;Current url</source>
        <translation>Name;Id;Visits;Pages;Time on site;Сity;Os;Browser;Ip;Current operator;Current url</translation>
    </message>
    <message>
        <source>Chat</source>
        <translation>Chat</translation>
    </message>
    <message>
        <source>Browsing</source>
        <translation>Browsing</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Busy</translation>
    </message>
    <message>
        <source>Chat - %1</source>
        <translation>Chat - %1</translation>
    </message>
    <message>
        <source>Browsing - %1</source>
        <translation>Browsing - %1</translation>
    </message>
    <message>
        <source>Busy - %1</source>
        <translation>Busy - %1</translation>
    </message>
    <message>
        <source>The list is not current: connecting</source>
        <translation>The list is not current: connecting</translation>
    </message>
    <message>
        <source>The list is not current: disconnected</source>
        <translation>The list is not current: disconnected</translation>
    </message>
</context>
</TS>
