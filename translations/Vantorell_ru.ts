<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>DiagnosticsWindow</name>
    <message>
        <source>Diagnostics</source>
        <translation>Диагностика</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Общее</translation>
    </message>
    <message>
        <source>Xmpp</source>
        <translation>Xmpp</translation>
    </message>
    <message>
        <source>Time;Message</source>
        <translation>Время;Сообщение</translation>
    </message>
</context>
<context>
    <name>FeedAutoUpdater</name>
    <message>
        <source>Update available</source>
        <translation>Доступно обновление</translation>
    </message>
    <message>
        <source>Version %1 of Vantorell Desktop is available on %2. You are using version %3.</source>
        <translation>Версия %1 Vantorell Desktop доступна на %2. У вас установлена версия %3.</translation>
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
        <translation>Диагностика</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Подключено</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Подключение</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Отключено</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>exception</source>
        <translation>исключение</translation>
    </message>
</context>
</TS>
